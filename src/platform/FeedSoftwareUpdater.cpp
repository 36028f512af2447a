/*
 * Fetches a JSON release list, picks the newest version above the running one and tells the user
 * or the delegate about it. start() must come first: until then manual checks are refused and the
 * timer is not started. Manual, scheduled and reset checks all go through check(), which allows
 * one request at a time, and end in finish(), which clears that state, starts the timer again if
 * automatic checks are on, and reports. The feed address and the allowed channels are asked of the
 * delegate anew at each use, so without a delegate no check runs.
 */
#include "platform/FeedSoftwareUpdater.h"

#include "platform/Defaults.h"
#include "platform/LoopbackHost.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <stdexcept>

namespace {

constexpr std::chrono::milliseconds dailyInterval = std::chrono::hours(24);
constexpr std::chrono::milliseconds resetDelay = std::chrono::seconds(1);

QList<int> parts(const QString &version)
{
    QList<int> out;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // A part that is not a whole number of zero or more becomes -1, also when it overflows an
        // int: "1.2-beta" gives [1, -1]. newestRelease() skips a release whose version holds such
        // a part.
        out.append(ok && value >= 0 ? value : -1);
    }
    // Trailing zeros go, so "1.2.0" and "1.2" both give [1, 2]. The first part always stays, so
    // "0" gives [0].
    while (out.size() > 1 && out.last() == 0)
        out.removeLast();
    return out;
}

} // namespace

FeedSoftwareUpdater::FeedSoftwareUpdater(Defaults &defaults, QString currentVersion, QObject *parent)
    : SoftwareUpdater(parent),
      m_defaults(defaults),
      m_currentVersion(std::move(currentVersion)),
      m_hasFocus([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }),
      m_timer(new QTimer(this))
{
    // Single-shot, since finish() starts the next wait: the interval runs from the end of one
    // check, however long the request took.
    m_timer->setSingleShot(true);
    m_timer->setInterval(dailyInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { check(false); });
}

FeedSoftwareUpdater::~FeedSoftwareUpdater() = default;

void FeedSoftwareUpdater::setCheckInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

std::optional<QUrl> FeedSoftwareUpdater::feedURL() const
{
    if (!delegate())
        return std::nullopt;
    const auto text = delegate()->feedURLString();
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

void FeedSoftwareUpdater::start()
{
    if (m_started)
        return;
    m_started = true;
    emit changed();
    if (feedURL() && automaticallyChecksForUpdates())
        check(false);
}

bool FeedSoftwareUpdater::canCheckForUpdates() const
{
    return m_started && !m_checking && feedURL().has_value();
}

bool FeedSoftwareUpdater::automaticallyChecksForUpdates() const
{
    return m_defaults.boolValue(automaticChecksKey, true);
}

void FeedSoftwareUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    // With no stored key the getter already answers true, so the contains() test lets a first
    // explicit true be saved instead of being dropped as no change.
    if (m_defaults.contains(automaticChecksKey) && automaticallyChecksForUpdates() == value)
        return;
    m_defaults.setValue(automaticChecksKey, value);
    if (value)
        scheduleNext();
    else
        m_timer->stop();
    emit changed();
}

void FeedSoftwareUpdater::checkForUpdates()
{
    if (canCheckForUpdates())
        check(true);
}

void FeedSoftwareUpdater::resetUpdateCycleAfterShortDelay()
{
    if (!m_started || !feedURL() || !automaticallyChecksForUpdates())
        return;
    // Stopped so that the regular timer cannot fire during the delay as well; finish() starts it
    // again after the check.
    m_timer->stop();
    QTimer::singleShot(resetDelay, this, [this] {
        if (!m_checking)
            check(false);
    });
}

void FeedSoftwareUpdater::scheduleNext()
{
    if (m_started && feedURL() && automaticallyChecksForUpdates())
        m_timer->start();
}

bool FeedSoftwareUpdater::isNewer(const QString &a, const QString &b)
{
    const QList<int> x = parts(a);
    const QList<int> y = parts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // Missing parts count as 0, and parts compare as numbers: "1.10" beats "1.9" because 10 >
        // 9, where text order would say the opposite.
        const int l = i < x.size() ? x[i] : 0;
        const int r = i < y.size() ? y[i] : 0;
        if (l != r)
            return l > r;
    }
    return false;
}

std::optional<QString> FeedSoftwareUpdater::newestRelease(const QByteArray &feed, const QSet<QString> &channels,
                                                          const QString &current)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(feed, &error);
    // A feed without a releases array is an error, not an empty list that would read as "up to
    // date". The reply handler in check() catches the throw and passes its text to finish().
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QLatin1String("releases")).isArray())
        throw std::runtime_error("The update feed is not a release list.");
    std::optional<QString> best;
    for (const QJsonValue &value : doc.object().value(QLatin1String("releases")).toArray()) {
        const QJsonObject release = value.toObject();
        const QString version = release.value(QLatin1String("version")).toString().trimmed();
        if (version.isEmpty() || parts(version).contains(-1))
            continue;
        // A release whose channel is missing, empty or not text is open to everyone; a named
        // channel must be in the allowed set.
        const QJsonValue channel = release.value(QLatin1String("channel"));
        if (channel.isString() && !channel.toString().isEmpty() && !channels.contains(channel.toString()))
            continue;
        if (!isNewer(version, current))
            continue;
        if (!best || isNewer(version, *best))
            best = version;
    }
    return best;
}

void FeedSoftwareUpdater::check(bool userInitiated)
{
    const auto url = feedURL();
    if (!url || m_checking)
        return;
    m_checking = true;
    m_timer->stop();
    emit changed();

    QNetworkRequest request(*url);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Made on the first check: most builds have no feed, and a network manager is not free to set up.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(request);
    // Shared by both handlers below. It is set before abort(), which ends the reply with a
    // cancellation error, so the finished handler tests it ahead of error() to report the size
    // instead.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (received > maxFeedBytes || total > maxFeedBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, userInitiated] {
        reply->deleteLater();
        const QSet<QString> channels = delegate() ? delegate()->allowedChannels() : QSet<QString>();
        if (*tooLarge) {
            finish(userInitiated, std::nullopt, QStringLiteral("The update feed is larger than 64 KiB."));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(userInitiated, std::nullopt, reply->errorString());
            return;
        }
        // One byte past the limit is asked for, so a body of exactly maxFeedBytes passes and a
        // longer one is caught even if no progress report showed it.
        const QByteArray body = reply->read(maxFeedBytes + 1);
        if (body.size() > maxFeedBytes) {
            finish(userInitiated, std::nullopt, QStringLiteral("The update feed is larger than 64 KiB."));
            return;
        }
        try {
            finish(userInitiated, newestRelease(body, channels, m_currentVersion), {});
        } catch (const std::exception &error) {
            finish(userInitiated, std::nullopt, QString::fromUtf8(error.what()));
        }
    });
}

void FeedSoftwareUpdater::finish(bool userInitiated, const std::optional<QString> &version, const QString &error)
{
    // Cleared before changed() goes out, so that a listener asking canCheckForUpdates() no longer
    // sees a check in progress.
    m_checking = false;
    m_lastCheck = QDateTime::currentDateTime();
    scheduleNext();
    emit changed();
    if (delegate())
        delegate()->didFinishUpdateCycle();

    const QString title = QStringLiteral("Software Update");
    if (!error.isEmpty()) {
        // A scheduled check that fails bothers nobody; the next one tries again.
        if (userInitiated)
            emit messageForUser(title, QStringLiteral("Couldn't check for updates: %1").arg(error));
        return;
    }
    if (!version) {
        if (userInitiated)
            emit messageForUser(title, QStringLiteral("Larkspan %1 is up to date.").arg(m_currentVersion));
        return;
    }
    const QString found = QStringLiteral("Larkspan %1 is available. Install it with your system's package manager.").arg(*version);
    // A manual check always shows what it found. A scheduled one does if the delegate has no
    // gentle reminders or, told whether the app has focus, agrees to it; without a delegate it
    // stays silent.
    bool showItself = userInitiated;
    if (!userInitiated && delegate())
        showItself = !delegate()->supportsGentleScheduledUpdateReminders()
                     || delegate()->shouldHandleShowingScheduledUpdate(m_hasFocus && m_hasFocus());
    if (delegate())
        delegate()->willHandleShowingUpdate(showItself, *version);
    if (showItself) {
        emit messageForUser(title, found);
        if (delegate())
            delegate()->willFinishUpdateSession();
    }
}
