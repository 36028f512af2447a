#pragma once

#include <QDateTime>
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
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    using std::runtime_error::runtime_error;
};

// Follows one topic on one ntfy server: keeps the JSON stream <server>/<topic>/json open, hands every
// message text to onMessage, reports the connection through onConnectedChange, and reconnects after every
// end or failure (2 s after a normal end; after failures 2, 4, 8 ... up to 60 s).
//
// Bounded whatever the server sends, as fast as it sends it: the reply buffers at most readBufferBytes (the
// socket is read no further until it is taken), a turn of the event loop takes at most readPerTurn bytes and
// handles at most linesPerTurn lines before it gives the loop back, and what waits for a newline is at most
// maxLineBytes. A longer line is dropped, counted, and told through onLinesDropped once the stream pauses or
// ends (at most once a minute while it does not). Anyone who knows a topic may publish to it.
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
    static constexpr qsizetype readPerTurn = 64 * 1024;
    static constexpr int linesPerTurn = 64;
    static constexpr qint64 readBufferBytes = 256 * 1024;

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
    // How many lines longer than maxLineBytes were dropped since it was last called.
    std::function<void(int)> onLinesDropped;

    void start();
    void stop();
    bool isRunning() const { return m_shouldRun; }

    // Acts on one line of the stream (exposed for tests).
    void handle(const QByteArray &line);
    // Stream loops of all clients that have not ended yet; stop() ends a client's loop inside the call.
    static int runningLoops();
    // Tests: the most bytes held waiting for a newline, and the most lines handled in one turn, so far.
    qsizetype mostBytesHeld() const { return m_mostBytesHeld; }
    int mostLinesInATurn() const { return m_mostLinesInATurn; }

private:
    NtfyClient(QString server, QString topic, const Clock &clock, Timing timing);
    static QCoro::Task<> runLoop(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel);
    static QCoro::Task<> connectAndListen(QPointer<NtfyClient> self, std::shared_ptr<Cancellation> cancel);
    void reportConnected(bool connected);
    // Says the lines dropped since the last word, if any.
    void reportDropped();

    QString m_server;
    QString m_topic;
    QString m_subscriptionKey;
    const Clock *m_clock;
    Timing m_timing;
    bool m_shouldRun = false;
    std::shared_ptr<Cancellation> m_cancel;
    int m_dropped = 0;
    QDateTime m_droppedToldAt;
    qsizetype m_mostBytesHeld = 0;
    int m_mostLinesInATurn = 0;
};
