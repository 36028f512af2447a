#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// Keeps one running copy of the app per user. The first copy listens on a socket only its user can reach;
// a later copy hands it its argument (a larkspan:// URL, or nothing to just raise the window) and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `socketPath` defaults to defaultSocketPath().
    explicit SingleInstance(QString socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy unless one answers already. Returns false when another copy is running
    // (then use forward()) or when no socket could be set up.
    bool listen();
    // Sends the message to the running copy; true when it was delivered.
    bool forward(const QString &message, int timeoutMs = 3000);

    QString socketPath() const { return m_socketPath; }

    // Under $XDG_RUNTIME_DIR (private to the user), else a 0700 folder of our own under the temp folder.
    // Empty when no private folder can be had.
    static QString defaultSocketPath();

    static constexpr int maxMessageBytes = 8192;

signals:
    // A later copy's argument; empty means "raise the window".
    void messageReceived(const QString &message);

private:
    void onNewConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    // Held by the running copy for its lifetime; a lock left by a crashed copy is taken over.
    std::unique_ptr<QLockFile> m_lock;
};
