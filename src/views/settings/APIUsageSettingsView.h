#pragma once

#include "models/RateLimitInfo.h"

#include <QString>
#include <QWidget>

#include <optional>

class QTimer;
class QVBoxLayout;

// The API usage page: the rate-limit window as the last API response reported it, re-read every second.
class APIUsageSettingsView : public QWidget
{
    Q_OBJECT
public:
    // What the page shows for one rate limit; computed without overflow for any 64-bit values.
    struct Display
    {
        bool empty = true;
        std::optional<QString> remaining; // "850 of 1200 calls"
        int usedPercent = 0;              // the bar, 0...100
        bool warning = false;             // under a fifth left: orange
        std::optional<QString> resetsIn;  // "42s"
    };
    static Display display(const std::optional<RateLimitInfo> &rateLimit, std::optional<qint64> secondsUntilReset);
    // The seconds until the window resets, never below 0 (none without a reset value).
    static std::optional<qint64> secondsUntilReset(const std::optional<RateLimitInfo> &rateLimit);

    explicit APIUsageSettingsView(QWidget *parent = nullptr);

    // One tick: copies the client's current rate limit and redraws.
    void refresh();

private:
    void rebuild();

    std::optional<RateLimitInfo> m_rateLimit;
    std::optional<qint64> m_secondsUntilReset;
    QTimer *m_timer;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};
