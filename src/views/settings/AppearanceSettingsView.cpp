/*
 * Lets the user choose colour scheme, tint, font family and font size. Data runs in a loop: a
 * control's handler saves to the shared preferences, the service's changed signal calls sync(),
 * and sync() sets the controls from what is stored. The reset button joins the same loop after a
 * confirmation. The pickers and the combo box pass their index as an enum value, so the order of
 * their entries is part of the contract.
 */
#include "views/settings/AppearanceSettingsView.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SettingsPageHeader.h"
#include "views/settings/SettingsKit.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

struct PaletteEntry
{
    ColorPalette palette;
    const char *label;
    C color;
};

// The order here is the order of the swatches on the page. Each entry names its own palette value,
// so rows can be moved without changing what is saved. The first two share a colour and differ in
// label and stored value.
const PaletteEntry palettes[] = {
    {ColorPalette::system, "System Default", C::blue}, {ColorPalette::blue, "Blue", C::blue},
    {ColorPalette::purple, "Purple", C::purple},       {ColorPalette::green, "Green", C::green},
    {ColorPalette::orange, "Orange", C::orange},       {ColorPalette::pink, "Pink", C::pink},
    {ColorPalette::indigo, "Indigo", C::indigo},       {ColorPalette::teal, "Teal", C::teal},
    {ColorPalette::red, "Red", C::red},
};

// A 26 pt circle in the palette's colour; the current one carries a white ring and a checkmark and is
// drawn a little larger.
class Swatch : public QAbstractButton
{
public:
    Swatch(const PaletteEntry &entry, QWidget *parent) : QAbstractButton(parent), m_entry(entry)
    {
        setObjectName(QStringLiteral("swatch_") + QString::fromLatin1(entry.label));
        setToolTip(QString::fromLatin1(entry.label));
        setAccessibleName(QString::fromLatin1(entry.label));
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }
    // Hides QWidget::palette(), which returns a QPalette. Through a QWidget pointer the other
    // function would be called, so sync() casts to Swatch first.
    ColorPalette palette() const { return m_entry.palette; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = DesignSystem::color(m_entry.color);
        // The checked circle is 29.9 wide and must fit the 32 by 32 widget: its top lies at 0.55,
        // and the shadow, moved down by 1, ends at 31.45. A larger factor or a bigger shadow
        // offset would soon be cut off at the edge.
        const qreal d = isChecked() ? 26 * 1.15 : 26;
        const QRectF circle((width() - d) / 2, (height() - d) / 2 - 0.5, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(fill, 0.4));
        p.drawEllipse(circle.translated(0, 1));
        p.setBrush(fill);
        p.drawEllipse(circle);
        if (isChecked()) {
            p.setPen(QPen(Qt::white, 2.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half of the 2.5 pen width, so the outer edge of the ring meets the edge
            // of the circle instead of spilling over it.
            p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
            QPainterPath tick;
            const QPointF c = circle.center();
            tick.moveTo(c + QPointF(-4, 0));
            tick.lineTo(c + QPointF(-1, 3));
            tick.lineTo(c + QPointF(4.5, -3));
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
        if (KeyboardFocusRing::hasKeyboardFocus(this)) {
            p.setPen(QPen(DesignSystem::color(C::secondaryLabel, 0.7), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    // Clicking a checkable button normally toggles it. The empty override stops that, so the
    // checkmark moves just when sync() calls setChecked(), and clicking the current swatch cannot
    // clear it.
    void nextCheckState() override {}

private:
    PaletteEntry m_entry;
};

// Gives each entry of the family list a sample of its own face. Values without a case of their own
// end at the system font.
QFont fontForFamily(FontFamily family, qreal size)
{
    switch (family) {
    case FontFamily::monospaced: return DesignSystem::monospacedSystemFont(size);
    case FontFamily::serif: {
        QFont f(QStringLiteral("serif"));
        // The hint steers font matching towards a serif face if the family name finds nothing.
        f.setStyleHint(QFont::Serif);
        f.setPixelSize(qRound(size));
        return f;
    }
    case FontFamily::rounded: {
        QFont f = DesignSystem::systemFont(size);
        // The families are tried in order, with the system font's own family last, so the entry
        // still has a usable font where neither rounded face is installed.
        f.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Comfortaa"), f.family()});
        return f;
    }
    case FontFamily::system: break;
    }
    return DesignSystem::systemFont(size);
}

// Returns the whole block and hands out the card's row layout through rowsOut, which must not be
// null. An empty title gives a card without a heading, as the reset block uses. Callers get the
// card itself back with rowsOut's parentWidget().
QWidget *section(const QString &title, QWidget *parent, QVBoxLayout **rowsOut)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!title.isEmpty())
        column->addWidget(SettingsKit::label(title, 13, QFont::DemiBold, C::primaryLabel, box));
    auto *card = SettingsKit::card(box);
    column->addWidget(card);
    *rowsOut = static_cast<QVBoxLayout *>(card->layout());
    return box;
}

QWidget *labelledRow(const QString &title, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    line->addWidget(SettingsKit::label(title, 13, QFont::Normal, C::primaryLabel, row));
    line->addStretch(1);
    // The row takes ownership of the control, so callers create it without a parent. The title
    // also becomes the control's accessible name, because the visible label is a separate widget.
    control->setParent(row);
    control->setAccessibleName(title);
    line->addWidget(control);
    return row;
}

} // namespace

AppearanceSettingsView::AppearanceSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appearanceSettings"));
    auto &prefs = UserPreferencesService::shared();
    QVBoxLayout *column = SettingsKit::scrollColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(settingsPageHeader(QStringLiteral("wand.and.stars"), C::purple, QStringLiteral("Appearance"),
                                         QStringLiteral("Customize colors, fonts, and display"), content));
    column->addWidget(new SettingsKit::Divider(content));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 24);
    body->setSpacing(20);

    // Theme
    QVBoxLayout *rows = nullptr;
    body->addWidget(section(QStringLiteral("Theme"), content, &rows));
    QWidget *card = rows->parentWidget();
    // The index is cast to ColorSchemePreference on saving, and sync() casts back, so the entries
    // must stand in the order of the enum's values.
    m_scheme = new SegmentedPicker({QStringLiteral("System Default"), QStringLiteral("Light Mode"), QStringLiteral("Dark Mode")});
    m_scheme->setObjectName(QStringLiteral("colorSchemePicker"));
    connect(m_scheme, &SegmentedPicker::picked, this, [](int index) {
        UserPreferencesService::shared().saveColorScheme(static_cast<ColorSchemePreference>(index));
    });
    rows->addWidget(labelledRow(QStringLiteral("Appearance"), m_scheme, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    auto *swatches = new QWidget;
    auto *swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(6);
    for (const PaletteEntry &entry : palettes) {
        auto *swatch = new Swatch(entry, swatches);
        const ColorPalette palette = entry.palette;
        // The handler just saves. It does not check the swatch, which is left to sync().
        connect(swatch, &QAbstractButton::clicked, this,
                [palette] { UserPreferencesService::shared().saveColorPalette(palette); });
        swatchRow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    rows->addWidget(labelledRow(QStringLiteral("Tint Color"), swatches, card));

    // Typography
    body->addWidget(section(QStringLiteral("Typography"), content, &rows));
    card = rows->parentWidget();
    m_family = new QComboBox;
    m_family->setObjectName(QStringLiteral("fontFamilyPicker"));
    const QStringList families = {QStringLiteral("System"), QStringLiteral("Rounded"), QStringLiteral("Monospaced"),
                                  QStringLiteral("Serif")};
    // The position in this list is the FontFamily value: entry 1, "Rounded", is drawn with
    // fontForFamily() for value 1 and saves value 1 when chosen. Reordering the names would
    // mislabel stored choices.
    for (int i = 0; i < families.size(); ++i) {
        m_family->addItem(families[i]);
        m_family->setItemData(i, fontForFamily(static_cast<FontFamily>(i), 14), Qt::FontRole);
    }
    // activated is sent for a choice by the user and not for setCurrentIndex(), so sync() can set
    // the box without saving again.
    connect(m_family, &QComboBox::activated, this,
            [](int index) { UserPreferencesService::shared().saveFontFamily(static_cast<FontFamily>(index)); });
    rows->addWidget(labelledRow(QStringLiteral("Font Family"), m_family, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    m_size = new SegmentedPicker({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"),
                                  QStringLiteral("Extra Large")});
    m_size->setObjectName(QStringLiteral("fontSizePicker"));
    connect(m_size, &SegmentedPicker::picked, this,
            [](int index) { UserPreferencesService::shared().saveFontSize(static_cast<FontSize>(index)); });
    rows->addWidget(labelledRow(QStringLiteral("Font Size"), m_size, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    // sync() does not touch this label; its font is set up once, through setPreferenceFont().
    m_preview = new KitLabel(QStringLiteral("Manage DNS • The quick brown fox"));
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setRole(C::secondaryLabel);
    m_preview->setPreferenceFont(14);
    rows->addWidget(labelledRow(QStringLiteral("Preview"), m_preview, card));

    // Reset
    body->addWidget(section({}, content, &rows));
    card = rows->parentWidget();
    auto *reset = new SecondaryButton(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("resetAppearance"));
    QVBoxLayout *texts = nullptr;
    QWidget *resetRow = SettingsKit::row(QStringLiteral("Reset to Defaults"),
                                         QStringLiteral("Restore system appearance, default font, and tint color"), reset,
                                         card, &texts);
    rows->addWidget(resetRow);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        // The box is opened with open(), which returns at once, so it lives on the heap and
        // deletes itself on closing. The reset therefore hangs on the confirm button's signal and
        // not on a return value.
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset Appearance"),
                                    QStringLiteral("This will restore the system font, default appearance, and remove "
                                                   "any custom tint color."),
                                    QMessageBox::NoButton, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        QPushButton *confirm = box->addButton(QStringLiteral("Reset to Defaults"), QMessageBox::DestructiveRole);
        // Cancel answers both Enter and Escape, so a hasty key press does not discard the
        // settings.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        connect(confirm, &QPushButton::clicked, box, [] { UserPreferencesService::shared().resetToDefaults(); });
        box->open();
    });

    column->addLayout(body);
    column->addStretch(1);
    // Connected after the controls exist, because sync() uses them without null checks. The direct
    // call that follows gives them their first values.
    connect(&prefs, &UserPreferencesService::changed, this, &AppearanceSettingsView::sync);
    sync();
}

// Copies the stored preferences into the controls. It also runs for changes made elsewhere, since
// it listens to the service and not to this page's own handlers.
void AppearanceSettingsView::sync()
{
    auto &prefs = UserPreferencesService::shared();
    m_scheme->setCurrentIndex(static_cast<int>(prefs.colorScheme()));
    m_scheme->setAccentColor(prefs.getPrimaryColor());
    m_size->setCurrentIndex(static_cast<int>(prefs.fontSize()));
    m_size->setAccentColor(prefs.getPrimaryColor());
    m_family->setCurrentIndex(static_cast<int>(prefs.fontFamily()));
    // The swatches are not an exclusive button group, so each one is set here: going from blue to
    // purple unchecks the first and checks the second.
    for (QWidget *w : std::as_const(m_swatches)) {
        auto *swatch = static_cast<Swatch *>(w);
        swatch->setChecked(swatch->palette() == prefs.colorPalette());
        // setChecked() returns early if the state is unchanged; update() asks for a repaint in
        // either case.
        swatch->update();
    }
}
