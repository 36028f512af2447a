/*
 * Builds a fixed information page once, in the constructor: an accent strip on top, a scrolling
 * middle part and a bottom bar with the Close button. The static functions supply the feature
 * list, the build line and the notices, and the constructor lays them out. Links open outside the
 * application through QDesktopServices. Closing is left to whoever listens to closeRequested, as
 * the view does not close itself.
 */
#include "views/updates/AboutView.h"

#include "config/AppConfig.h"
#include "config/BuildInfo.h"
#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/BrandIconView.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SymbolView.h"

#include <QAbstractButton>
#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

// A link button of the About sheet: symbol and title on a rounded fill with an outline.
class LinkTile : public QAbstractButton
{
public:
    // The address is kept by the click handler, which holds its own copy, and not in a member. It
    // also appears as the tooltip, so the user can see where the link goes before clicking.
    LinkTile(const QString &title, const QString &symbol, bool accent, QUrl url, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_accent(accent)
    {
        setText(title);
        setAccessibleName(title);
        setToolTip(url.toString());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    }

protected:
    // Draws the whole button, so keyboard focus has to be shown here as well: the outline gets
    // stronger and grows from 1 to 1.5 pixels. Colours and font are read at each paint, not
    // stored.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = DesignSystem::Brand::accent();
        const QColor fill = m_accent ? DesignSystem::withOpacity(accent, 0.10) : DesignSystem::color(C::controlBackground);
        const QColor line = m_accent ? DesignSystem::withOpacity(accent, KeyboardFocusRing::hasKeyboardFocus(this) ? 0.6 : 0.25)
                                     : DesignSystem::color(C::separator, KeyboardFocusRing::hasKeyboardFocus(this) ? 3.0 : 1.0);
        const QColor label = m_accent ? accent : DesignSystem::color(C::secondaryLabel);
        QPainterPath path;
        // The half pixel inset puts a 1 pixel outline on whole pixels and keeps it inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, fill);
        p.setPen(QPen(line, KeyboardFocusRing::hasKeyboardFocus(this) ? 1.5 : 1));
        p.drawPath(path);
        const QFont font = UserPreferencesService::shared().getSemiboldFont(14);
        // Measured with the font that is drawn below; another font would put symbol and title off
        // centre.
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // Symbol, gap and title are centred as one block. With a title 61 pixels wide in a tile of
        // 200, the total is 80 and x is 60: the symbol covers 60 to 73 and the title starts at 79,
        // which is x + 19.
        const int total = 13 + 6 + textWidth;
        const int x = (width() - total) / 2;
        // Rendered for the screen's pixel ratio and then drawn into a 13 by 13 logical square,
        // with the whole pixmap as source, so its size on the page does not depend on the scaling.
        const QPixmap symbol = Symbols::pixmap(m_symbol, 13, label, devicePixelRatioF());
        p.drawPixmap(QRectF(x, (height() - 13) / 2.0, 13, 13), symbol, QRectF(symbol.rect()));
        p.setPen(label);
        p.setFont(font);
        // Two pixels wider than measured, as slack against cutting off the last letter.
        p.drawText(QRect(x + 19, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    bool m_accent;
};

// Label helper for this page. Colour role and opacity go together, so dimmer lines such as the
// build number use the same role with a lower opacity.
KitLabel *prefLabel(const QString &text, qreal size, QFont::Weight weight, C role, qreal opacity, QWidget *parent)
{
    auto *l = new KitLabel(text, parent);
    l->setPreferenceFont(size, weight);
    l->setRole(role, opacity);
    return l;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Each entry is a symbol name followed by its text, and the order here is the order on the page.
const QList<AboutView::Feature> &AboutView::features()
{
    static const QList<Feature> list = {
        {QStringLiteral("globe.americas.fill"), QStringLiteral("Manage all your Cloudflare DNS zones")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Bulk DNS record import & export")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("Zone analytics with time-range filters")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("SSL/TLS encryption modes, HSTS & certificate management")},
        {QStringLiteral("cylinder.split.1x2"), QStringLiteral("Workers KV, R2, Tunnels, Workers & Pages")},
        {QStringLiteral("person.2.fill"), QStringLiteral("Multi-account support")},
    };
    return list;
}

// Gives a line only when the build number adds something to the version. Build "42" with version
// "1.0" gives "Build 42"; a missing or empty number, or "1.0" with "1.0", gives nothing. The
// comparison is plain text, so "1.0.0" with "1.0" still counts as different.
std::optional<QString> AboutView::buildLine(const std::optional<QString> &buildNumber, const QString &version)
{
    if (!buildNumber || buildNumber->isEmpty() || *buildNumber == version)
        return std::nullopt;
    return QStringLiteral("Build ") + *buildNumber;
}

// Takes the year from the local clock at the time of the call. The constructor asks once, so a
// page left open over New Year keeps the old year.
QString AboutView::rightsNotice()
{
    return QStringLiteral("© %1 The Larkspan Authors").arg(QDate::currentDate().year());
}

QString AboutView::nonAffiliationNotice()
{
    return QStringLiteral("Larkspan is an independent app and is not affiliated with, endorsed by, or sponsored by "
                          "Cloudflare, Inc. Cloudflare is a trademark of Cloudflare, Inc.");
}

AboutView::AboutView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *strip = new RoundedPanel(this);
    strip->setRadius(0);
    strip->setFillColor(DesignSystem::Brand::accent());
    strip->setFixedHeight(4);
    outer->addWidget(strip);

    // Everything between the strip and the bottom bar scrolls.
    auto *scroll = new QScrollArea(this);
    // Lets the page follow the width of the scroll area, so the wrapping labels break to fit. That
    // suits the horizontal scroll bar being switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("aboutContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(page);
    // The stretch gives spare height to the scroll area, while the strip and the bottom bar keep
    // theirs.
    outer->addWidget(scroll, 1);
    // Widgets created with self belong to the scrolled page; those created with this stay outside
    // it and remain in place.
    QWidget *const self = page;

    // Header
    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 24, 0, 20);
    header->setSpacing(16);
    header->addWidget(new BrandIconView(84, 22, self), 0, Qt::AlignHCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(prefLabel(QStringLiteral("Larkspan"), 24, QFont::Bold, C::primaryLabel, 1.0, self), 0, Qt::AlignHCenter);
    names->addWidget(prefLabel(QStringLiteral("Version ") + AppConfig::appVersion(), 14, QFont::Normal, C::secondaryLabel,
                               1.0, self),
                     0, Qt::AlignHCenter);
    // Without a build line no label is added at all, so no empty row or extra spacing is left
    // under the version.
    if (const auto build = buildLine(BuildInfo::buildNumber(), AppConfig::appVersion())) {
        auto *line = prefLabel(*build, 12, QFont::Normal, C::secondaryLabel, 0.6, self);
        line->setObjectName(QStringLiteral("buildLine"));
        names->addWidget(line, 0, Qt::AlignHCenter);
    }
    header->addLayout(names);
    auto *tagline = prefLabel(QStringLiteral("A native Linux app for managing Cloudflare DNS zones, built for professionals "
                                             "who want speed and clarity."),
                              14, QFont::Normal, C::secondaryLabel, 1.0, self);
    tagline->setWrapping(true);
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setContentsMargins(24, 0, 24, 0);
    // Added without an alignment, unlike the lines above, so the label takes the full width and
    // can wrap inside it. The side margins sit on the label because the header layout has none.
    header->addWidget(tagline);
    column->addLayout(header);

    auto *divider = new RoundedPanel(self);
    divider->setRadius(0);
    divider->setFill(C::separator);
    divider->setFixedHeight(1);
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(20, 0, 20, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    // Features
    auto *featureColumn = new QVBoxLayout;
    featureColumn->setContentsMargins(20, 16, 20, 0);
    featureColumn->setSpacing(12);
    featureColumn->addWidget(sectionHeader(QStringLiteral("Features"), self));
    auto *card = new RoundedPanel(self);
    card->setObjectName(QStringLiteral("featureList"));
    card->setRadius(12);
    card->setFill(C::controlBackground);
    card->setBorder(C::separator, 1.0, 0.5);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto &list = features();
    for (int i = 0; i < list.size(); ++i) {
        auto *row = new RoundedPanel(card);
        row->setRadius(0);
        // Rows 0, 2 and 4 get a tint, while the others show the card behind them.
        if (i % 2 == 0)
            row->setFill(C::controlBackground, 0.5);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto *tile = new RoundedPanel(row);
        tile->setRadius(7);
        tile->setFillColor(DesignSystem::Brand::accent());
        tile->setFixedSize(28, 28);
        auto *tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        // The white is a fixed colour and not a role, because the tile behind it has the accent
        // colour.
        tileLayout->addWidget(new SymbolView(list[i].icon, 12, QColor(Qt::white), tile), 0, Qt::AlignCenter);
        line->addWidget(tile);
        auto *text = prefLabel(list[i].text, 14, QFont::Normal, C::primaryLabel, 1.0, row);
        text->setWrapping(true);
        line->addWidget(text, 1);
        rows->addWidget(row);
        // Rules go between rows, not after the last one: six features give five rules.
        if (i + 1 < list.size()) {
            auto *rule = new RoundedPanel(card);
            rule->setRadius(0);
            rule->setFill(C::separator);
            rule->setFixedHeight(1);
            auto *ruleRow = new QHBoxLayout;
            // Indents the rule past the icon tile. The text starts at 16 + 28 + 12 = 56, and the
            // rule begins 4 pixels further in.
            ruleRow->setContentsMargins(60, 0, 0, 0);
            ruleRow->addWidget(rule);
            rows->addLayout(ruleRow);
        }
    }
    featureColumn->addWidget(card);
    column->addLayout(featureColumn);

    // Links
    auto *links = new QHBoxLayout;
    links->setContentsMargins(20, 20, 20, 0);
    links->setSpacing(12);
    // Both tiles have an expanding width and share the row. The accent flag makes the website
    // stand out, while support is a mailto address that opens in the desktop's mail program.
    links->addWidget(new LinkTile(QStringLiteral("Website"), QStringLiteral("safari"), true,
                                  QUrl(BuildInfo::websiteURL()), self));
    links->addWidget(new LinkTile(QStringLiteral("Support"), QStringLiteral("envelope"), false,
                                  QUrl(QStringLiteral("mailto:") + BuildInfo::supportEmail()), self));
    column->addLayout(links);

    // Notices
    auto *notices = new QVBoxLayout;
    notices->setContentsMargins(20, 16, 20, 24);
    notices->setSpacing(4);
    auto *rights = prefLabel(rightsNotice(), 12, QFont::Normal, C::secondaryLabel, 0.6, self);
    rights->setObjectName(QStringLiteral("rightsNotice"));
    notices->addWidget(rights, 0, Qt::AlignHCenter);
    auto *notice = prefLabel(nonAffiliationNotice(), 10, QFont::Normal, C::secondaryLabel, 0.5, self);
    notice->setWrapping(true);
    notice->setAlignment(Qt::AlignCenter);
    notices->addWidget(notice);
    column->addLayout(notices);

    // Child of the view and not of the page, so the line above the bottom bar does not scroll
    // away.
    auto *rule = new RoundedPanel(this);
    rule->setRadius(0);
    rule->setFill(C::separator);
    rule->setFixedHeight(1);
    outer->addWidget(rule);

    // Bottom bar
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 16, 0, 16);
    // Equal stretches on both sides keep the button in the middle at any width.
    bar->addStretch(1);
    auto *close = new PrimaryButton(QStringLiteral("Close"), {}, this);
    close->setObjectName(QStringLiteral("closeAbout"));
    close->setDefault(true);
    // Passes the click on as a signal, so the owner decides how the page is dismissed.
    connect(close, &QAbstractButton::clicked, this, &AboutView::closeRequested);
    bar->addWidget(close);
    bar->addStretch(1);
    outer->addLayout(bar);
}
