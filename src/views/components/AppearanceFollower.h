#pragma once

#include <functional>

class QWidget;

// Runs `apply` now and again each time the application takes an appearance (light or dark), for as long as
// `widget` lives: for colours a widget is given once (a palette entry, a style sheet, a tinted icon)
// rather than reads when it paints.
void followAppearance(QWidget *widget, std::function<void()> apply);

// Applies every widget's style sheet again. Qt's style sheet style gives a widget under a sheet (and what it
// holds: its scroll bars, its viewport) the application palette of the moment the sheet was applied, and
// that palette stays; applied again, the sheet gives them the palette now in force. LarkspanApp runs it
// each time the application takes an appearance.
void reapplyStyleSheets();
