/*
 * Shows how much of the API rate limit is used up. A one-second timer drives the page: refresh()
 * copies the client's current rate limit and derives the seconds to the reset, then rebuild()
 * replaces the body widget with one made from those two values. The static display() turns the raw
 * numbers into strings, a percentage and a warning flag without touching a widget, so the layout
 * code takes its choices from that struct. The body is thrown away on each tick, so a pointer to a
 * widget inside it must not be kept.
 */
#include "views/settings/APIUsageSettingsView.h"

#include "config/DesignSystem.h"
#include "networking/CloudflareAPIClient.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"
#include "views/settings/SettingsKit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

// A thin rounded bar from 0 to 100.
class UsageBar : public QWidget
{
public:
    // The value is used as given, both in the accessible name and as a width factor. Callers must
    // pass 0 to 100, which display() ensures by clamping.
    UsageBar(int value, QColor tint, QWidget *parent) : QWidget(parent), m_value(value), m_tint(std::move(tint))
    {
        setObjectName(QStringLiteral("usageBar"));
        setFixedHeight(6);
        setAccessibleName(QStringLiteral("Used %1%").arg(value));
    }
    int value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::color(C::separator));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        // The track is painted first and the fill over it. At a width of 200 and a value of 29 the
        // fill is 58 wide; at 0 it is skipped, so the bare track shows.
        if (m_value > 0) {
            p.setBrush(m_tint);
            p.drawRoundedRect(QRectF(0, 0, width() * m_value / 100.0, height()), 3, 3);
        }
    }

private:
    int m_value;
    QColor m_tint;
};

} // namespace

// A missing limit and a missing reset value both give nullopt, while a reset time already past
// gives 0. display() leaves out the reset line in either case.
std::optional<qint64> APIUsageSettingsView::secondsUntilReset(const std::optional<RateLimitInfo> &rateLimit)
{
    if (!rateLimit || !rateLimit->resetInSeconds)
        return std::nullopt;
    return std::max<qint64>(0, *rateLimit->resetInSeconds);
}

APIUsageSettingsView::Display APIUsageSettingsView::display(const std::optional<RateLimitInfo> &rateLimit,
                                                            std::optional<qint64> secondsUntilReset)
{
    Display out;
    // One known number is enough to leave the empty state, but the "x of y" text and the bar need
    // both. With just one of them, remaining stays unset and rebuild() skips that row.
    if (!rateLimit || (!rateLimit->remaining && !rateLimit->quota))
        return out;
    out.empty = false;
    if (rateLimit->remaining && rateLimit->quota) {
        const qint64 remaining = *rateLimit->remaining;
        const qint64 quota = *rateLimit->quota;
        out.remaining = (quota == 1 ? QStringLiteral("%1 of %2 call") : QStringLiteral("%1 of %2 calls")).arg(remaining).arg(quota);
        // A quota of zero or less would make the division meaningless, so the percentage stays 0
        // and the warning stays off while the text is still shown.
        if (quota >= 1) {
            // 128-bit difference: quota − remaining overflows 64 bits for extreme values.
            const __int128 used = static_cast<__int128>(quota) - remaining;
            // With 850 of 1200 left, 350 are used and the share is 29.17, cut to 29. More left
            // than the quota gives a negative share and ends at 0; a negative remainder gives over
            // 100 and ends at 100. Clamping comes before the cast to int, so an extreme share
            // never reaches the conversion.
            const long double share = static_cast<long double>(used) / static_cast<long double>(quota) * 100.0L;
            out.usedPercent = share <= 0 ? 0 : share >= 100 ? 100 : static_cast<int>(share);
            // The test is on the exact ratio, not on the truncated percentage: 240 of 1200 is
            // exactly a fifth and does not warn, 239 does.
            out.warning = static_cast<long double>(remaining) / static_cast<long double>(quota) < 0.2L;
        }
    }
    if (secondsUntilReset && *secondsUntilReset >= 1)
        out.resetsIn = QStringLiteral("%1s").arg(*secondsUntilReset);
    return out;
}

APIUsageSettingsView::APIUsageSettingsView(QWidget *parent)
    : QWidget(parent), m_rateLimit(CloudflareAPIClient::currentRateLimit()), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("apiUsageSettings"));
    // The column is the layout of the scrolled content, so its parent widget is the right parent
    // for what is added. Header and divider take positions 0 and 1 and the stretch follows;
    // rebuild() relies on this order.
    m_column = SettingsKit::scrollColumn(this);
    QWidget *content = m_column->parentWidget();
    m_column->addWidget(settingsPageHeader(QStringLiteral("gauge.with.dots.needle.67percent"), C::teal,
                                           QStringLiteral("API Usage"),
                                           QStringLiteral("Cloudflare API rate limit for this account"), content));
    m_column->addWidget(new SettingsKit::Divider(content));
    m_column->addStretch(1);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &APIUsageSettingsView::refresh);
    m_timer->start();
    rebuild();
}

void APIUsageSettingsView::refresh()
{
    m_rateLimit = CloudflareAPIClient::currentRateLimit();
    m_secondsUntilReset = secondsUntilReset(m_rateLimit);
    rebuild();
}

void APIUsageSettingsView::rebuild()
{
    QWidget *content = m_column->parentWidget();
    // Deleting the old body takes its labels, card and bar with it. This happens at once, not
    // through deleteLater(), so the old and new bodies never stand in the column together.
    if (m_body) {
        m_column->removeWidget(m_body);
        delete m_body;
    }
    const Display shown = display(m_rateLimit, m_secondsUntilReset);
    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    if (shown.empty) {
        m_body->setObjectName(QStringLiteral("usageEmpty"));
        m_body->setMinimumHeight(220);
        body->setSpacing(12);
        body->addStretch(1);
        auto *symbol = new SymbolView(QStringLiteral("gauge.with.dots.needle.67percent"), 28, C::secondaryLabel, m_body);
        symbol->setRole(C::secondaryLabel, 0.6);
        body->addWidget(symbol, 0, Qt::AlignHCenter);
        body->addWidget(SettingsKit::label(QStringLiteral("No usage data yet"), 13, QFont::Medium, C::secondaryLabel, m_body),
                        0, Qt::AlignHCenter);
        auto *note = SettingsKit::label(QStringLiteral("This appears after the app makes its first Cloudflare API call."),
                                        12, QFont::Normal, C::secondaryLabel, m_body);
        note->setWrapping(true);
        note->setAlignment(Qt::AlignCenter);
        note->setMaximumWidth(280);
        body->addWidget(note, 0, Qt::AlignHCenter);
        body->addStretch(1);
    } else {
        m_body->setObjectName(QStringLiteral("usageForm"));
        body->setContentsMargins(24, 20, 24, 20);
        body->setSpacing(8);
        body->addWidget(SettingsKit::label(QStringLiteral("Current Window"), 13, QFont::DemiBold, C::primaryLabel, m_body));
        auto *card = SettingsKit::card(m_body);
        // The cast is unchecked and relies on SettingsKit::card() giving its card a vertical box
        // layout.
        auto *rows = static_cast<QVBoxLayout *>(card->layout());
        // The user's primary colour is read on each rebuild, so a changed tint reaches the bar
        // with the next tick.
        const QColor tint = shown.warning ? DesignSystem::color(C::orange) : UserPreferencesService::shared().getPrimaryColor();
        if (shown.remaining) {
            auto *value = new KitLabel(*shown.remaining, card);
            value->setObjectName(QStringLiteral("remainingValue"));
            value->setSystemFont(13);
            value->setRole(shown.warning ? C::orange : C::secondaryLabel);
            QVBoxLayout *texts = nullptr;
            // The row hands back its text column through the last argument, which puts the bar
            // under the "Remaining" title instead of beside the value.
            QWidget *row = SettingsKit::row(QStringLiteral("Remaining"), {}, value, card, &texts);
            auto *bar = new UsageBar(shown.usedPercent, tint, row);
            texts->addSpacing(6);
            texts->addWidget(bar);
            rows->addWidget(row);
        }
        // The divider belongs between two rows, so it is added just when the remaining row stands
        // above this one.
        if (shown.resetsIn) {
            if (shown.remaining)
                rows->addWidget(new SettingsKit::Divider(card, 16));
            auto *value = new KitLabel(*shown.resetsIn, card);
            value->setObjectName(QStringLiteral("resetsInValue"));
            value->setSystemFont(13);
            value->setRole(C::secondaryLabel);
            rows->addWidget(SettingsKit::row(QStringLiteral("Resets In"), {}, value, card));
        }
        body->addWidget(card);
        auto *footer = SettingsKit::label(
            QStringLiteral("Cloudflare limits API tokens to a fixed number of calls per time window. This is tracked from "
                           "the most recent request the app made, and it updates as you use the app."),
            11, QFont::Normal, C::secondaryLabel, m_body);
        footer->setWrapping(true);
        body->addWidget(footer);
    }
    // Position 2 lies between the divider and the stretch. Widgets added above the body in the
    // constructor would require a new index here.
    m_column->insertWidget(2, m_body);
}
