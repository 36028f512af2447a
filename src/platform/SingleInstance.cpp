#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that exists, is a real folder (not a link), belongs to us and only we can enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        QLocalServer::removeServer(m_socketPath);
}

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).filePath(QStringLiteral("larkspan.sock"));

    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("larkspan-%1").arg(getuid()));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder))
        return {}; // someone else's folder, or not private: refuse rather than share a socket
    return QDir(folder).filePath(QStringLiteral("instance.sock"));
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty())
        return false;
    if (m_server)
        return true;

    // The lock decides who runs: binding alone cannot, because listening replaces an existing socket file.
    auto lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;

    QLocalServer::removeServer(m_socketPath); // a socket file left by a crashed copy
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server = server.release();
    m_lock = std::move(lock);
    return true;
}

bool SingleInstance::forward(const QString &message, int timeoutMs)
{
    if (m_socketPath.isEmpty())
        return false;
    QByteArray payload = message.toUtf8().left(maxMessageBytes - 1);
    payload.append('\n');
    // The running copy may have just taken the lock and not be listening yet: retry for a moment.
    QLocalSocket socket;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        socket.abort();
        QThread::msleep(50);
    }
    if (socket.write(payload) != payload.size())
        return false;
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    // The running copy closes the connection once it has the whole line.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [this, guard, buffer] {
            if (!guard)
                return;
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0 && buffer->size() < maxMessageBytes && guard->state() == QLocalSocket::ConnectedState)
                return; // wait for the rest
            const QByteArray line = end >= 0 ? buffer->left(end) : buffer->left(maxMessageBytes);
            buffer->clear();
            guard->disconnect(this);
            guard->disconnectFromServer();
            emit messageReceived(QString::fromUtf8(line).trimmed());
        };
        connect(socket, &QLocalSocket::readyRead, this, [guard, buffer, finish] {
            if (!guard)
                return;
            buffer->append(guard->readAll());
            finish();
        });
        // Drop a peer that connects and never finishes its line.
        QTimer::singleShot(5000, socket, [guard] {
            if (guard)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0) {
            buffer->append(socket->readAll());
            finish();
        }
    }
}
