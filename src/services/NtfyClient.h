#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class Cancellation;
class Clock;
class QNetworkAccessManager;

// The ntfy client's error; it never leaves the client.
class NtfyError : public std::runtime_error
{
public:
    static NtfyError invalidURL() { return NtfyError("Invalid ntfy server/topic URL"); }
    static NtfyError badResponse(int status)
    {
        return NtfyError("ntfy server returned HTTP " + std::to_string(status));
    }
    static NtfyError lineTooLong() { return NtfyError("ntfy stream line too long"); }
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    using std::runtime_error::runtime_error;
};

// Follows one topic on one ntfy server: keeps the JSON stream <server>/<topic>/json open, hands every
// message text to onMessage, reports the connection through onConnectedChange, and reconnects after every
// end or failure (2 s after a normal end; after failures 2, 4, 8 ... up to 60 s).
class NtfyClient : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds firstBackoff{2000};
        std::chrono::milliseconds maxBackoff{60000};
        std::chrono::milliseconds inactivity{90000}; // longest gap allowed between arriving data
    };
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    // Nothing when the server or the topic is blank once trimmed, or the topic is "." or "..".
    static std::unique_ptr<NtfyClient> create(const QString &server, const QString &topic, const Clock &clock,
                                              Timing timing);
    static std::unique_ptr<NtfyClient> create(const QString &server, const QString &topic);
    ~NtfyClient() override;

    // Trimmed server + "|" + trimmed topic.
    QString subscriptionKey() const { return m_subscriptionKey; }
    // <server without one trailing "/">/<topic, percent-encoded as one path segment>/json; nothing when
    // unusable (a topic of "." or ".." included).
    std::optional<QUrl> buildURL() const;
    // The publish address (without "/json"): the same rules.
    static std::optional<QUrl> topicURL(const QString &trimmedServer, const QString &trimmedTopic);

    std::function<void(const QString &)> onMessage;
    std::function<void(bool)> onConnectedChange;

    void start();
    void stop();
    bool isRunning() const { return m_shouldRun; }

    // Acts on one line of the stream (exposed for tests).
    void handle(const QByteArray &line);
    // Stream loops of all clients that have not ended yet; stop() ends a client's loop inside the call.
    static int runningLoops();

private:
    NtfyClient(QString server, QString topic, const Clock &clock, Timing timing);
    static QCoro::Task<> runLoop(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel);
    static QCoro::Task<> connectAndListen(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel);
    void reportConnected(bool connected);

    QString m_server;
    QString m_topic;
    QString m_subscriptionKey;
    const Clock *m_clock;
    Timing m_timing;
    bool m_shouldRun = false;
    std::shared_ptr<Cancellation> m_cancel;
};
