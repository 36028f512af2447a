#pragma once

#include "config/DesignSystem.h"

#include <QColor>
#include <QString>

class KitLabel;
class QLabel;
class QToolButton;
class QWidget;

// Small pieces the automation screens share.
namespace AutomationStyle {

// A symbol button on a small rounded square tinted with `tint` (the symbol in `tint` too).
QToolButton *tintedIconButton(const QString &symbol, const QColor &tint, const QString &help, QWidget *parent = nullptr);
// Refreshes the tint of a button made above (enabled: `tint`; disabled: secondary at 30 %).
void setIconButtonTint(QToolButton *button, const QString &symbol, const QColor &tint);
// A hint line: caption size, secondary colour, wrapping.
KitLabel *hintLabel(const QString &text, QWidget *parent = nullptr);
// Small bold text on a capsule tinted with `color`.
QLabel *badge(const QString &text, const QColor &color, QWidget *parent = nullptr);
// A box tinted with `color` at `opacity` holding `content`.
QWidget *tintedBox(QWidget *content, const QColor &color, qreal opacity, QWidget *parent = nullptr);

} // namespace AutomationStyle
