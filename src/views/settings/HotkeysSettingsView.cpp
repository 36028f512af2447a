/*
 * Builds the read-only hotkeys page from one static table. The constructor walks the sections in
 * order, gives each a title and a rounded card, and has a helper turn each table entry into a row
 * of text on the left and painted key caps on the right. A fixed help block about the desktop's
 * own shortcut settings follows the last card. Nothing here binds a key: the table is display
 * text, so an entry and the code that handles its key have to be changed together.
 */
#include "views/settings/HotkeysSettingsView.h"

#include "config/DesignSystem.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

// One key cap: monospaced 11 medium on the control background, outlined, with a small shadow.
class KeyCap : public QWidget
{
public:
    // The fixed size policy holds the cap to its sizeHint(), so the row's spare width goes to the
    // stretch beside it. The font is set on the widget because both sizeHint() and paintEvent()
    // read it back through font(); measuring and drawing must use the same one or the text would
    // not fit its cap.
    KeyCap(const QString &key, QWidget *parent) : QWidget(parent), m_key(key)
    {
        setFont(DesignSystem::monospacedSystemFont(11, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("keyCap"));
        setAccessibleName(key);
    }
    // The word “Custom” gets 8 pixels on either side, other keys 6. The test compares the key's
    // text, so renaming that entry in sections() also changes its padding.
    int horizontalInset() const { return m_key == QLatin1String("Custom") ? 8 : 6; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The width never drops below the cap's height, which keeps a narrow key such as “1” from
        // becoming a sliver. With a font height of 14 and a text width of 7, the text needs 7 + 12
        // = 19, the minimum is 14 + 6 = 20, so the cap is 20 wide. The extra 1 in the height is
        // room for the shadow.
        return {std::max(fm.horizontalAdvance(m_key) + 2 * horizontalInset(), fm.height() + 6), fm.height() + 6 + 1};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offset centres the thin outline on a pixel row instead of straddling two.
        // The height gives up 2 so the shadow, drawn one pixel lower, still fits: in a widget 21
        // high the cap spans 0.5 to 19.5 and the shadow 1.5 to 20.5.
        const QRectF cap = QRectF(0.5, 0.5, width() - 1, height() - 2);
        QPainterPath shadow;
        shadow.addRoundedRect(cap.translated(0, 1), 5, 5);
        // The shadow goes first, so the cap's fill covers it except for the strip that sticks out
        // underneath.
        p.fillPath(shadow, QColor(0, 0, 0, 20));
        QPainterPath path;
        path.addRoundedRect(cap, 5, 5);
        p.fillPath(path, DesignSystem::color(C::controlBackground));
        // The outline is drawn after the fill, which would otherwise cover the inner half of the
        // line. Dark mode passes a larger factor for the separator colour, 2.0 against 1.5.
        p.setPen(QPen(DesignSystem::color(C::separator, DesignSystem::isDark() ? 2.0 : 1.5), 0.75));
        p.drawPath(path);
        p.setPen(DesignSystem::color(C::primaryLabel));
        p.setFont(font());
        p.drawText(cap, Qt::AlignCenter, m_key);
    }

private:
    QString m_key;
};

// A line one pixel high that starts `indent` pixels from the left and runs to the right edge. The
// default of 16 matches the left margin of the rows, so the line begins under their text: in a row
// 400 wide it covers x = 16 to 400.
class RowDivider : public QWidget
{
public:
    explicit RowDivider(QWidget *parent, int indent = 16) : QWidget(parent), m_indent(indent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(m_indent, 0, width() - m_indent, 1), DesignSystem::color(C::separator));
    }

private:
    int m_indent;
};

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, C role, QWidget *parent)
{
    auto *l = new KitLabel(text, parent);
    l->setSystemFont(size, weight);
    l->setRole(role);
    return l;
}

// Builds one table entry as a widget with two layers: an inner line carrying the margins, and a
// divider below it. The margins sit on the inner layout and not on the box, so that the divider
// can still reach the card's right edge.
QWidget *shortcutRow(const ShortcutRow &row, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(row.label, 13, QFont::Medium, C::primaryLabel, box));
    texts->addWidget(label(row.description, 11, QFont::Normal, C::secondaryLabel, box));
    line->addLayout(texts);
    // The stretch takes the spare width, which pushes the caps to the right edge whatever the
    // length of the texts.
    line->addStretch(1);
    auto *caps = new QHBoxLayout;
    caps->setSpacing(4);
    // Caps follow the order of the key list, so Ctrl, Shift, C reads left to right as typed. They
    // are separated by spacing alone, with no plus sign between them.
    for (const QString &key : row.keys)
        caps->addWidget(new KeyCap(key, box));
    line->addLayout(caps);
    column->addLayout(line);
    column->addWidget(new RowDivider(box)); // every row, the last one included
    return box;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// returned reference. The order here is the order on the page, for sections as well as for rows.
// Ctrl+W shows how the two sides are separate: its entry is only text, while the shortcut that
// closes the settings sheet is created in the SettingsView constructor.
const QList<HotkeysSettingsView::Section> &HotkeysSettingsView::sections()
{
    static const QList<Section> list = {
        {QStringLiteral("Navigation"),
         {
             {{QStringLiteral("Ctrl"), QStringLiteral("1")}, QStringLiteral("Dashboard"), QStringLiteral("Go to Dashboard view")},
             {{QStringLiteral("Ctrl"), QStringLiteral("2")}, QStringLiteral("Sites / Zones"), QStringLiteral("Go to Sites list")},
             {{QStringLiteral("Ctrl"), QStringLiteral("3")}, QStringLiteral("Sub Domains"), QStringLiteral("Go to Sub Domain view")},
             {{QStringLiteral("Ctrl"), QStringLiteral("4")}, QStringLiteral("History"), QStringLiteral("Go to DNS history")},
             {{QStringLiteral("Ctrl"), QStringLiteral("5")}, QStringLiteral("Automation"), QStringLiteral("Go to Automation")},
             {{QStringLiteral("Ctrl"), QStringLiteral("6")}, QStringLiteral("Workers KV"), QStringLiteral("Go to Workers KV")},
             {{QStringLiteral("Ctrl"), QStringLiteral("7")}, QStringLiteral("R2 Storage"), QStringLiteral("Go to R2 Storage")},
             {{QStringLiteral("Ctrl"), QStringLiteral("8")}, QStringLiteral("Zero Trust Tunnels"),
              QStringLiteral("Go to Zero Trust Tunnels")},
             {{QStringLiteral("Ctrl"), QStringLiteral("9")}, QStringLiteral("Workers"), QStringLiteral("Go to Workers")},
             {{QStringLiteral("Ctrl"), QStringLiteral("0")}, QStringLiteral("Pages"), QStringLiteral("Go to Pages")},
         }},
        {QStringLiteral("Data"),
         {
             {{QStringLiteral("Ctrl"), QStringLiteral("R")}, QStringLiteral("Refresh"), QStringLiteral("Reload zones / current data")},
             {{QStringLiteral("Ctrl"), QStringLiteral("F")}, QStringLiteral("Search"),
              QStringLiteral("Focus the search field (Sites view)")},
             {{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("C")}, QStringLiteral("Copy Zone ID"),
              QStringLiteral("Copy selected zone ID to clipboard")},
         }},
        {QStringLiteral("App"),
         {
             {{QStringLiteral("Ctrl"), QStringLiteral(",")}, QStringLiteral("Settings"), QStringLiteral("Open Settings")},
             {{QStringLiteral("Ctrl"), QStringLiteral("W")}, QStringLiteral("Close panel"),
              QStringLiteral("Dismiss Settings / sheets")},
             {{QStringLiteral("Esc")}, QStringLiteral("Cancel"), QStringLiteral("Cancel / dismiss sheet (Escape)")},
         }},
        {QStringLiteral("Global (system-wide)"),
         {
             {{QStringLiteral("Custom")}, QStringLiteral("Open Larkspan"),
              QStringLiteral("Set in your desktop's Settings → Keyboard → Custom Shortcuts → Larkspan")},
         }},
    };
    return list;
}

// Lays the page out from the outside in: a scroll area filling this widget, a page inside it, then
// the header, the section cards and the help block.
HotkeysSettingsView::HotkeysSettingsView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The page takes the width of the viewport, which is what lets wrapped text find its line
    // breaks. With the horizontal bar switched off, a page of its own width could be cut off with
    // no way to reach the rest.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Created without a parent, because setWidget() at the end hands it to the scroll area, which
    // then owns it.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(settingsPageHeader(QStringLiteral("keyboard"), C::orange, QStringLiteral("Hotkeys"),
                                 QStringLiteral("Keyboard shortcuts active in Larkspan"), page));
    // Indent 0 makes this line span the full width, unlike the dividers between rows.
    column->addWidget(new RowDivider(page, 0));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(20);
    for (const Section &section : sections()) {
        auto *box = new QWidget(page);
        auto *sectionColumn = new QVBoxLayout(box);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(0);
        QLabel *title = sectionHeader(section.title, box);
        // The 16 on the left lines the title up with the row texts in the card below, which have
        // the same inset.
        title->setContentsMargins(16, 0, 16, 8);
        sectionColumn->addWidget(title);
        auto *card = new RoundedPanel(box);
        card->setRadius(12);
        card->setFill(C::controlBackground);
        card->setBorder(C::separator, 1.0, 0.5);
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const ShortcutRow &row : section.rows)
            rows->addWidget(shortcutRow(row, card));
        sectionColumn->addWidget(card);
        body->addWidget(box);
    }
    // How to bind a key that opens the app from anywhere: the desktop does it, not the app.
    auto *info = new QWidget(page);
    info->setObjectName(QStringLiteral("globalShortcutInfo"));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(8);
    auto *infoTitleRow = new QHBoxLayout;
    infoTitleRow->setSpacing(4);
    infoTitleRow->addWidget(new SymbolView(QStringLiteral("info.circle"), 12, C::secondaryLabel, info));
    infoTitleRow->addWidget(label(QStringLiteral("How to set a global open shortcut"), 12, QFont::DemiBold,
                                  C::secondaryLabel, info));
    infoTitleRow->addStretch(1);
    infoColumn->addLayout(infoTitleRow);
    KitLabel *steps = label(QStringLiteral("1. Open your desktop's Settings → Keyboard → Keyboard Shortcuts\n"
                                         "2. Select “Custom Shortcuts” → click +\n"
                                         "3. Name it “Larkspan”, set the command to “larkspan” and assign your key."),
                          12, QFont::Normal, C::secondaryLabel, info);
    // Wrapping breaks lines too long for a narrow sheet; the line breaks in the text still
    // separate the three steps.
    steps->setWrapping(true);
    infoColumn->addWidget(steps);
    body->addWidget(info);
    column->addLayout(body);
    // Takes up the leftover height when the viewport is taller than the content, so the cards stay
    // at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(page);
}
