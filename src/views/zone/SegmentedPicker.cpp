/*
 * Builds a row of checkable buttons in an exclusive group, where a button's id is its position in
 * the title list. A click travels from the group to `picked`, while the stored index changes only
 * through setCurrentIndex, so an owner that ignores the signal keeps the old selection. The look
 * comes from one style sheet, rebuilt whenever the accent or the user preferences change.
 */
#include "views/zone/SegmentedPicker.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The style sheet selects on this property to round only the outer corners. With three
        // titles the values are first, middle, last.
        button->setProperty("segment", i == 0 ? "first" : (i == titles.size() - 1 ? "last" : "middle"));
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    // The group has already checked the clicked button when this runs, so the old one is checked
    // again before `picked` goes out. An owner that calls setCurrentIndex from its slot therefore
    // has the last word.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // The owner decides: until it sets the index, the old segment stays selected.
        if (auto *b = m_group->button(m_current))
            b->setChecked(true);
        else if (auto *clicked = m_group->button(id))
            clicked->setChecked(false);
        emit picked(id);
    });
    // Must be set before restyle(), which writes m_accent into the style sheet.
    m_accent = DesignSystem::Brand::accent();
    restyle();
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, &SegmentedPicker::restyle);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    m_current = index;
    // setChecked does not raise the group's idClicked, so `picked` stays silent.
    if (auto *b = m_group->button(index))
        b->setChecked(true);
}

void SegmentedPicker::setAccentColor(const QColor &color)
{
    m_accent = color;
    restyle();
}

void SegmentedPicker::pick(int index)
{
    // click() takes the same path as the mouse, so a disabled segment or an unknown index emits
    // nothing.
    if (auto *b = m_group->button(index))
        b->click();
}

void SegmentedPicker::restyle()
{
    using C = DesignSystem::Color;
    const QColor base = DesignSystem::color(C::controlBackground);
    const QColor border = DesignSystem::color(C::separator);
    const QColor text = DesignSystem::color(C::primaryLabel);
    const QFont font = UserPreferencesService::shared().getFont(12);
    // Middle and last segments drop their left border so that neighbours share one line instead of
    // drawing two. HexArgb keeps the alpha of translucent colours.
    const QString css = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 12px; margin: 0; }"
        "QPushButton[segment=\"first\"] { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
        "QPushButton[segment=\"last\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
        "QPushButton[segment=\"middle\"] { border-left: none; }"
        "QPushButton[segment=\"last\"] { border-left: none; }"
        "QPushButton:checked { background: %4; color: white; border-color: %4; }"
        "QPushButton:disabled { color: %5; }")
        .arg(base.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb),
             m_accent.name(QColor::HexArgb), DesignSystem::color(C::tertiaryLabel).name(QColor::HexArgb));
    setStyleSheet(css);
    for (auto *b : m_group->buttons())
        b->setFont(font);
}
