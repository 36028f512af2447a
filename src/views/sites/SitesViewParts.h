#pragma once

#include "config/DesignSystem.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QList>
#include <QWidget>

#include <functional>

class KitLabel;
class QFrame;
class QToolButton;

// The Sites screen's parts: its filled strips, the row whose buttons drop their labels when narrow, and the
// selection bar. SitesView builds the screen from them and follows its models.
namespace SitesViewParts {

// A strip filled with a named colour, read at paint time so it follows the appearance.
class Fill : public QWidget
{
public:
    explicit Fill(DesignSystem::Color color, qreal radius = 0, QWidget *parent = nullptr);
    // A fixed colour instead of a named one.
    void setFixedColor(const QColor &color) { m_fixed = color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DesignSystem::Color m_color;
    QColor m_fixed;
    qreal m_radius;
};

// The selection bar's row: its buttons keep their labels while the labelled row fits the width it is given
// and show their icons alone (the labels as tool tips) when it does not. The form follows from the width
// alone, measured the same whichever form is shown, so placing the row never feeds back into it.
class CompactingRow : public QHBoxLayout
{
public:
    using QHBoxLayout::QHBoxLayout;
    void setCompacting(QList<QToolButton *> buttons) { m_buttons = std::move(buttons); }
    const QList<QToolButton *> &compacting() const { return m_buttons; }

    void setGeometry(const QRect &rect) override;

private:
    int labelledWidth() const;
    // The button's width with its label beside its icon, as the tool button measures that form.
    static int labelledWidth(QToolButton *button);
    void setStyle(Qt::ToolButtonStyle style);

    QList<QToolButton *> m_buttons;
};

// The selection bar. Its minimum is the compact form's whatever is shown, so the screen never takes the
// sidebar's room.
class SelectionBar : public Fill
{
public:
    using Fill::Fill;
    QSize minimumSizeHint() const override;
};

QFrame *divider(Qt::Orientation orientation = Qt::Horizontal, int length = 0);
KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal);
// A text button in `color`, read again when the appearance switches.
QToolButton *plainButton(const QString &symbol, const QString &label, std::function<QColor()> color, int iconSize = 11);
std::function<QColor()> named(DesignSystem::Color color);

} // namespace SitesViewParts
