/*
 * Makes the small tinted widgets used across the automation screens: icon buttons, hints, badges
 * and boxes. Colours that depend on the appearance are not written once; each is set inside a
 * callback given to followAppearance(), which asks for the current colour whenever it runs. A
 * widget made without a parent belongs to the caller until a layout or a parent takes it.
 */
#include "views/automation/AutomationStyle.h"

#include "platform/Symbols.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace AutomationStyle {

namespace {

// Writes a colour in style sheet form with its alpha as a fraction, since QColor::name() would
// drop the alpha by default. Opaque black becomes "rgba(0, 0, 0, 1)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

QToolButton *tintedIconButton(const QString &symbol, const QColor &tint, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(help);
    // The help text doubles as the accessible name, as the button has no text.
    // AutomationRulesView::rebuild() finds a control again by that name, so buttons within one
    // rule card need different help texts.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    // A 14 pixel symbol in a 28 pixel square leaves 7 pixels of tinted background on each side.
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(14, 14));
    setIconButtonTint(button, symbol, tint);
    return button;
}

void setIconButtonTint(QToolButton *button, const QString &symbol, const QColor &tint)
{
    // The enabled state is read when the callback runs, and nothing here listens for a change of
    // it. Code that enables or disables the button has to call this function again to get the
    // matching look.
    followAppearance(button, "iconTint", [button, symbol, tint = followingColor(tint)] {
        const QColor shown = button->isEnabled() ? tint() : DesignSystem::color(DesignSystem::Color::secondaryLabel, 0.3);
        button->setIcon(Symbols::tinted(symbol, shown, 14));
        // No focus look: the keyboard's ring marks the button, a click leaves nothing behind.
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }"
                                             "QToolButton:hover { background: %2; }")
                                  .arg(rgba(DesignSystem::withOpacity(shown, 0.1)), rgba(DesignSystem::withOpacity(shown, 0.2))));
    });
}

KitLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, parent);
    label->setRole(DesignSystem::Color::secondaryLabel);
    label->setPreferenceFont(11);
    label->setWrapping(true);
    return label;
}

QLabel *badge(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = DesignSystem::systemFont(10, QFont::Bold);
    label->setFont(font);
    // Text and background come from the same colour, read afresh on each run, so the two stay
    // matched when the appearance changes.
    followAppearance(label, [label, color = followingColor(color)] {
        const QColor shown = color();
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 7px; }")
                                 .arg(rgba(shown), rgba(DesignSystem::withOpacity(shown, 0.15))));
    });
    return label;
}

QWidget *tintedBox(QWidget *content, const QColor &color, qreal opacity, QWidget *parent)
{
    auto *box = new RoundedPanel(parent);
    box->setRadius(8);
    followAppearance(box, [box, color = followingColor(color), opacity] {
        box->setFillColor(DesignSystem::withOpacity(color(), opacity));
    });
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    // Adding the content to the layout makes it a child of the box, so it is destroyed together
    // with the box.
    layout->addWidget(content);
    return box;
}

} // namespace AutomationStyle
