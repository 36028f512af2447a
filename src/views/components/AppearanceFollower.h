#pragma once

#include "config/DesignSystem.h"

#include <QColor>
#include <QPalette>

#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;
class QString;
class QWidget;

// Runs `apply` now and again each time the application takes an appearance (light or dark), for as long as
// `widget` lives: for colours a widget is given once (a palette entry, a style sheet, a tinted icon)
// rather than reads when it paints.
void followAppearance(QWidget *widget, std::function<void()> apply);

// The same for a look given again as the widget's state changes (a tint that greys while disabled): a later
// call with the same `key` replaces the earlier one rather than adding to it.
void followAppearance(QWidget *widget, const char *key, std::function<void()> apply);

// A palette role of the widget in a named colour (at an opacity), set now and again on each switch.
void followPaletteColor(QWidget *widget, QPalette::ColorRole role, DesignSystem::Color color, qreal opacity = 1.0);

// The named colour, at an opacity, that reads as `color` in the current appearance: one whose alpha is the
// same first (primary and secondary text differ only in it), else the first of the same hue.
std::optional<std::pair<DesignSystem::Color, qreal>> namedColorOf(const QColor &color);

// A colour given once (to a button, say), as it reads in the appearance in force when asked: the accent
// while it is the accent, the same named colour of DesignSystem's table at the same opacity, else itself.
std::function<QColor()> followingColor(const QColor &given);

// A symbol tinted `tint` on a label or a button, drawn again on each switch (the tint followed as
// followingColor does); a later call replaces it.
void setFollowingSymbol(QLabel *label, const QString &symbol, int size, const QColor &tint);
void setFollowingIcon(QAbstractButton *button, const QString &symbol, const QColor &tint, int size = 16);

// Applies every widget's style sheet again. Qt's style sheet style gives a widget under a sheet (and what it
// holds: its scroll bars, its viewport) the application palette of the moment the sheet was applied, and
// that palette stays; applied again, the sheet gives them the palette now in force. LarkspanApp runs it
// each time the application takes an appearance.
void reapplyStyleSheets();
