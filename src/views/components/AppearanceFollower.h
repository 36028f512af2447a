#pragma once

#include <functional>

class QWidget;

// Runs `apply` now and again each time the application takes an appearance (light or dark), for as long as
// `widget` lives: for colours a widget is given once (a palette entry, a style sheet, a tinted icon)
// rather than reads when it paints.
void followAppearance(QWidget *widget, std::function<void()> apply);
