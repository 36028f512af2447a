#include "models/R2UploadSent.h"

#include <QRegularExpression>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The hashing thread and its queue.
struct R2UploadSent::Hashing
{
    Crypto::Md5 md5;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue; // guarded, with the fields below
    qint64 queued = 0;            // bytes in the queue and in the piece being hashed
    bool failed = false;
    bool stop = false;
    std::thread thread;

    Hashing() : thread([this] { run(); }) {}
    ~Hashing()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop)
                return;
            const QByteArray piece = std::move(queue.front());
            queue.pop_front();
            const bool skip = failed;
            lock.unlock();
            bool ok = true;
            if (!skip) {
                try {
                    md5.add(piece);
                } catch (const CryptoError &) {
                    ok = false;
                }
            }
            lock.lock();
            failed = failed || !ok; // a digest with a gap in it would judge wrongly
            queued -= piece.size();
            changed.notify_all();
        }
    }

    void add(const QByteArray &piece)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return queued == 0 || queued + piece.size() <= hashQueueCap; });
        queue.push_back(piece);
        queued += piece.size();
        changed.notify_all();
    }

    std::optional<QByteArray> hex()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return queued == 0; });
        if (failed)
            return std::nullopt;
        try {
            return md5.hex();
        } catch (const CryptoError &) {
            return std::nullopt;
        }
    }
};

R2UploadSent::R2UploadSent()
{
    // Without OpenSSL the upload still goes; it is then judged by size and time.
    try {
        m_hashing = std::make_unique<Hashing>();
    } catch (const CryptoError &) {
    }
}

R2UploadSent::~R2UploadSent() = default;

void R2UploadSent::add(const QByteArray &piece)
{
    m_bytes += piece.size();
    if (m_hashing)
        m_hashing->add(piece);
}

std::optional<QByteArray> R2UploadSent::md5Hex() const
{
    if (!m_hashing)
        return std::nullopt;
    return m_hashing->hex();
}

std::optional<QByteArray> R2UploadSent::md5OfEtag(const QString &etag)
{
    static const QRegularExpression md5(QStringLiteral("^(?:W/)?\"?([0-9A-Fa-f]{32})\"?$"));
    const QRegularExpressionMatch match = md5.match(etag.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1().toLower();
}

QDateTime R2UploadSent::lastModifiedTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date}) {
        const QDateTime time = QDateTime::fromString(trimmed, format);
        if (time.isValid())
            return time;
    }
    return {};
}

bool R2UploadSent::heldBy(const R2Object &object) const
{
    const std::optional<QByteArray> sent = md5Hex();
    const std::optional<QByteArray> stored = object.etag ? md5OfEtag(*object.etag) : std::nullopt;
    if (sent && stored)
        return *sent == *stored;
    if (object.size != m_bytes || !object.lastModified || !m_began.isValid())
        return false;
    const QDateTime modified = lastModifiedTime(*object.lastModified);
    const QDateTime beganSecond = m_began.addMSecs(-m_began.time().msec());
    return modified.isValid() && modified >= beganSecond;
}
