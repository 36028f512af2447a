#pragma once

#include <QFont>

class QWidget;

// Gives `widget` the app's font at `size` (scaled by the user's font size) now and again whenever the user's
// font changes, for as long as the widget lives; a later call replaces the earlier one. For widgets that are
// not KitLabels (a search field, say), which otherwise keep the size they were built with.
void setPreferenceFont(QWidget *widget, qreal size, QFont::Weight weight = QFont::Normal);
