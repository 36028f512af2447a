#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QTimer;
class QWebSocket;

// The live log of one Worker tail: one WebSocket per connect, offering the subprotocols "trace-v1" and the
// token. Each message becomes one line; lines belong to the object and survive reconnects. Only the current
// socket may change the state: a replaced or closed socket's late events are ignored.
//
// Bounded whatever the server sends: the socket refuses a message above maxMessageBytes (and ends the
// stream, saying so), a line is cut at maxLineLength with a mark of what was left out, and at most
// maxLines lines are held, whatever kind of message they came from.
class WorkerTailConnection : public QObject
{
    Q_OBJECT
public:
    // A new tail is starting: the end of the last one is no longer what the screen should say.
    void clearConnectionError() { setConnectionError(std::nullopt); }
    // Lines held; every message counts, an event or not.
    static constexpr int maxLines = 500;
    // The largest message the socket takes. An event of ordinary Worker logs is a few KiB: this leaves
    // room for hundreds of times that, and a message this size is parsed and cut in milliseconds.
    static constexpr qint64 maxMessageBytes = 1024 * 1024;
    // The longest line shown; the rest of it is left out with a mark that says how much.
    static constexpr int maxLineLength = 10000;
    // Why the stream ended when a message was above maxMessageBytes.
    static constexpr const char *tooLargeText = "A log message was too large to show (more than 1 MiB).";
    // How long the handshake may take; after it, silence is normal.
    static constexpr int handshakeTimeoutMs = 60000;

    explicit WorkerTailConnection(QObject *parent = nullptr);
    ~WorkerTailConnection() override;

    const QStringList &logLines() const { return m_logLines; }
    bool isConnected() const { return m_isConnected; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }

    void connect(const QUrl &url, const QString &token);
    void disconnect();
    void clearLogLines();

    // One event text to one line: the line, or nothing when the text is not a JSON object (then it is
    // shown as it came).
    static std::optional<QString> formatEvent(const QString &text);
    // Appends the message's line (cut to maxLineLength), keeping the last maxLines.
    void appendFormattedLine(const QString &text);
    // The line as shown: at most maxLineLength characters, then " … (N more characters not shown)".
    static QString cutLine(QString line);

    // Tests shorten the handshake limit.
    void setHandshakeTimeoutForTesting(int ms) { m_handshakeTimeoutMs = ms; }

signals:
    // The lines were replaced as a whole (cleared).
    void logLinesChanged();
    // One line was added at the end after `droppedFromFront` of the oldest were removed.
    void lineAppended(qsizetype droppedFromFront);
    void isConnectedChanged();
    void connectionErrorChanged();

private:
    void fail(QWebSocket *socket, const QString &reason);
    void setConnected(bool connected);
    void setConnectionError(std::optional<QString> error);

    QStringList m_logLines;
    bool m_isConnected = false;
    std::optional<QString> m_connectionError;
    QPointer<QWebSocket> m_socket;
    QPointer<QTimer> m_handshakeTimer;
    int m_handshakeTimeoutMs = handshakeTimeoutMs;
};
