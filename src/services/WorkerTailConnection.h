#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

class QTimer;
class QWebSocket;

// The live log of one Worker tail: one WebSocket per connect, offering the subprotocols "trace-v1" and the
// token. Each message becomes one line; lines belong to the object and survive reconnects. Only the current
// socket may change the state: a replaced or closed socket's late events are ignored.
//
// Bounded whatever the server sends: the socket refuses a message above maxMessageBytes (and ends the
// stream, saying so), a line is cut at maxLineLength with a mark of what was left out, and at most
// maxLines lines are held, whatever kind of message they came from. A flood cannot hold the window: at most
// readPerTurn bytes are taken from the socket per turn of the event loop, and the messages of a turn come
// out as one append, in the order they came; those passed over (beyond maxLines, or long ones while others are
// formatted) are counted in one line where they stood ("N events not shown"). Answers to pings that the server
// does not read end the stream once more than maxUnansweredBytes of them wait beyond what the latest reads made,
// whatever carries the socket (TLS, a proxy's tunnel, both): a server that reads its answers is never ended.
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
    // The most taken from the socket in one turn of the event loop (its read buffer): what a turn parses,
    // answers and shows is bounded, so input is handled between turns however fast the server sends.
    static constexpr qint64 readPerTurn = 64 * 1024;
    // What may wait to be written back (the socket answers each ping) beyond the answers of the latest few
    // reads, which leave on a later turn, before the stream is ended: a server that pings and never reads
    // would otherwise grow it without end. Nothing else is written.
    static constexpr qint64 maxUnansweredBytes = 64 * 1024;
    static constexpr const char *unansweredText = "The log stream sent pings faster than it read the answers.";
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
    // A message as the socket hands it: shown at the end of this turn of the event loop with the turn's others
    // in one append; of more than maxLines, the oldest are passed over and counted in one line where they stood.
    // A message longer than a line is formatted off this thread: it and those after it are shown once its line is
    // made; one more meanwhile (beyond formattingAtOnce) is passed over and counted where it came.
    void take(const QString &text);
    // Appends the message's line (cut to maxLineLength) at once, keeping the last maxLines.
    void appendFormattedLine(const QString &text);
    // The line that stands for messages taken in a flood and never shown.
    static QString notShownLine(qint64 count);
    // Every message taken so far, shown or not.
    qint64 messagesTaken() const { return m_messagesTaken; }
    // The line as shown: at most maxLineLength characters, then " … (N more characters not shown)".
    static QString cutLine(QString line);

    // Tests shorten the handshake limit.
    void setHandshakeTimeoutForTesting(int ms) { m_handshakeTimeoutMs = ms; }

signals:
    // The lines were replaced as a whole (cleared).
    void logLinesChanged();
    // `added` lines came at the end after `droppedFromFront` of the oldest were removed.
    void linesAppended(qsizetype droppedFromFront, qsizetype added);
    void isConnectedChanged();
    void connectionErrorChanged();

private:
    void fail(QWebSocket *socket, const QString &reason);
    void showTaken();
    void setConnected(bool connected);
    void setConnectionError(std::optional<QString> error);

    QStringList m_logLines;
    // A long message's line, made off this thread: parsing a message near the bound takes longer than a turn
    // may. The worker writes `line`, then sets `done`.
    struct Formatting
    {
        QString line;
        std::atomic<bool> done{false};
    };
    // What was taken and is not shown yet, in the order it came: a message (raw, or already a line when it
    // was long), or, where messages were passed over, how many (passedOver > 0: no message of its own).
    struct Taken
    {
        QString text;
        bool isLine = false;
        std::shared_ptr<Formatting> formatting; // a long message's line on its way
        qint64 passedOver = 0;
    };
    // Long messages formatted at once at most: one more while they are is passed over (and counted).
    static constexpr int formattingAtOnce = 2;
    void passOver();
    // Keeps what waits within maxLines entries: the oldest messages go, counted where they stood.
    void trimTaken();
    std::deque<Taken> m_taken;
    bool m_showPosted = false;
    std::shared_ptr<std::atomic<int>> m_formatting = std::make_shared<std::atomic<int>>(0);
    QTimer *m_formattedPoll = nullptr; // looks for formatted lines while some are on their way
    qint64 m_messagesTaken = 0;
    // The count lines among the lines, oldest first: each line's number (counted over every line ever shown,
    // so that lines leaving at the front change none) and its count.
    struct CountLine
    {
        qint64 number;
        qint64 count;
    };
    std::deque<CountLine> m_countLines;
    qint64 m_firstLineNumber = 0; // the number of m_logLines.first()
    bool m_isConnected = false;
    std::optional<QString> m_connectionError;
    QPointer<QWebSocket> m_socket;
    QPointer<QTimer> m_handshakeTimer;
    int m_handshakeTimeoutMs = handshakeTimeoutMs;
};
