/*
 * Decides whether an upload whose answer never came did reach the bucket. begin() records the
 * time, path and state of the file, add() counts bytes while they go out, and heldBy() later
 * compares the stored object with that record. An etag that is an MD5 is compared with a digest
 * read from the file on a pool thread; otherwise size and time decide. begin() has to run before
 * the file is read, since its snapshot is what the digest is checked against.
 */
#include "models/R2UploadSent.h"

#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <QCoroSignal>

#include <sys/stat.h>

#include <memory>

namespace {

using Digest = std::optional<QByteArray>;

// The file's MD5 when it is still as `sent` describes it, before and after every byte is read; nothing
// when it is not, cannot be read, or `stop` is set meanwhile.
Digest digestOf(const QString &path, const R2UploadSent::FileState &sent, Crypto::Md5 &md5, const std::atomic_bool &stop)
{
    QFile file(path);
    // The file is opened again by path, so the state, which includes device and inode, also
    // reveals another file that has taken its place.
    if (!file.open(QIODevice::ReadOnly) || R2UploadSent::stateOf(file) != sent)
        return std::nullopt;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    try {
        for (;;) {
            // Checked once per block of 1 MiB, so a stop takes effect between reads and does not
            // interrupt one in progress.
            if (stop)
                return std::nullopt;
            const qint64 n = file.read(block.data(), block.size());
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            md5.add(block.constData(), n);
        }
        // The byte count catches a read that ended short or long, and the second state check
        // catches a write made while the blocks were being read.
        if (md5.bytes() != sent.size || R2UploadSent::stateOf(file) != sent)
            return std::nullopt;
        return md5.hex();
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

// digestOf on a worker thread, waited for at most R2UploadSent::digestTimeLimit; a quit stops it.
QCoro::Task<Digest> digestBeside(QString path, R2UploadSent::FileState sent, std::unique_ptr<Crypto::Md5> md5)
{
    if (path.isEmpty() || sent.size < 0)
        co_return std::nullopt;
    // The flag, promise and digest are shared with the worker because it may still be running when
    // this coroutine has given up at the time limit; the path and state are copied for the same
    // reason.
    auto stop = std::make_shared<std::atomic_bool>(false);
    auto promise = std::make_shared<QPromise<Digest>>();
    QFutureWatcher<Digest> watcher;
    watcher.setFuture(promise->future());
    // Context object of the connection: when the coroutine's frame goes, the connection goes with
    // it.
    QObject quitting;
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &quitting, [stop] { *stop = true; });
    std::shared_ptr<Crypto::Md5> digest = std::move(md5);
    QThreadPool::globalInstance()->start([promise, stop, path, sent, digest] {
        promise->start();
        promise->addResult(digestOf(path, sent, *digest, *stop));
        promise->finish();
    });
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, std::chrono::milliseconds(R2UploadSent::digestTimeLimit));
    *stop = true; // past the limit, the worker ends at its next block
    if (!watcher.isFinished() || watcher.future().resultCount() == 0)
        co_return std::nullopt;
    co_return watcher.future().result();
}

} // namespace

R2UploadSent::FileState R2UploadSent::stateOf(const QFile &file)
{
    struct stat status = {};
    if (file.handle() < 0 || ::fstat(file.handle(), &status) != 0)
        return {};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2,000,000,005.
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {qint64(status.st_size), ns(status.st_mtim), ns(status.st_ctim), quint64(status.st_dev),
            quint64(status.st_ino)};
}

void R2UploadSent::begin(QDateTime now, const QFile &file)
{
    m_began = std::move(now);
    m_path = file.fileName();
    m_file = stateOf(file);
}

QCoro::Task<std::optional<QByteArray>> R2UploadSent::fileMd5() const
{
    std::unique_ptr<Crypto::Md5> md5;
    try {
        md5 = std::make_unique<Crypto::Md5>();
    } catch (const CryptoError &) {
        co_return std::nullopt;
    }
    co_return co_await digestBeside(m_path, m_file, std::move(md5));
}

std::optional<QByteArray> R2UploadSent::md5OfEtag(const QString &etag)
{
    // The anchors reject anything after the 32 digits, so a multipart etag ending in "-3" gives
    // nothing. The result is lowered because heldBy() compares it byte for byte with the
    // lower-case digest.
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

QCoro::Task<std::optional<bool>> R2UploadSent::heldBy(R2Object object) const
{
    const std::optional<QByteArray> stored = object.etag ? md5OfEtag(*object.etag) : std::nullopt;
    if (!stored)
        co_return heldBySizeAndTime(object);
    // Built here and not in the worker, so that a failure to create the digest is told apart from
    // a file that cannot be vouched for: the first falls back to size and time, the second leaves
    // the verdict unknown.
    std::unique_ptr<Crypto::Md5> md5;
    try {
        md5 = std::make_unique<Crypto::Md5>();
    } catch (const CryptoError &) {
        co_return heldBySizeAndTime(object); // without OpenSSL the upload is judged as a multipart one
    }
    const Digest sent = co_await digestBeside(m_path, m_file, std::move(md5));
    if (!sent)
        co_return std::nullopt;
    co_return *sent == *stored;
}

bool R2UploadSent::heldBySizeAndTime(const R2Object &object) const
{
    // An absent size never equals the count, so missing data of any kind answers false here, not
    // unknown.
    if (object.size != m_bytes.load() || !object.lastModified || !m_began.isValid())
        return false;
    const QDateTime modified = lastModifiedTime(*object.lastModified);
    // Drops the milliseconds: an upload begun at 12:00:05.700 and stamped 12:00:05 by the API
    // would otherwise seem older than its own start.
    const QDateTime beganSecond = m_began.addMSecs(-m_began.time().msec());
    return modified.isValid() && modified >= beganSecond;
}
