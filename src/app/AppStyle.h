#pragma once

class QStyle;

// The app's widget style: Fusion, with the few standard icons that a start-up creates but rarely shows
// (the menu bar's overflow button) loaded when first drawn. Reading one of Fusion's bundled images loads
// every image-format plugin, which the first window should not wait for.
QStyle *createAppStyle();
