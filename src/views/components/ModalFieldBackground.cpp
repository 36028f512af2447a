/*
 * Styles a line edit through a closure handed to followAppearance, which builds the whole style
 * sheet from the current design colours and the focus colour each time it runs.
 */
#include "views/components/ModalFieldBackground.h"

#include "config/DesignSystem.h"
#include "views/components/AppearanceFollower.h"

#include <QLineEdit>

void modalFieldBackground(QLineEdit *field, const QColor &focusColor)
{
    using C = DesignSystem::Color;
    // The focused outline is one pixel wider: the padding gives that pixel back so the text stays put.
    followAppearance(field, "fieldBackground", [field, focus = followingColor(focusColor)] {
        // Border plus padding comes to the same in both states: 1 + 12 = 2 + 11 = 13 px sideways,
        // 1 + 8 = 2 + 7 = 9 px vertically. HexArgb keeps the alpha that a plain name() would drop.
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                            " padding: 8px 12px; }"
                                            "QLineEdit:focus { border: 2px solid %4; padding: 7px 11px; }")
                                 .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                      DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                      DesignSystem::color(C::separator).name(QColor::HexArgb),
                                      focus().name(QColor::HexArgb)));
    });
}
