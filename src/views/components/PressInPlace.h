#pragma once

class QAbstractItemView;

// A press on an item view acts on the item under the pointer where it stands. The view would scroll a
// partly shown item into view a moment after the press, moving it (and what the next click hits) under
// the pointer; with this the press scrolls nothing. The keyboard's moves still scroll to the item.
void keepItemsInPlaceOnPress(QAbstractItemView *view);
