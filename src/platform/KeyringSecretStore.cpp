#include "platform/KeyringSecretStore.h"

#include "platform/Cancellation.h"


#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString &service, const QString &account)
{
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never write the secret to a plain file
    job->setKey(account);
    return job;
}

constexpr int endedStatus = -1;
constexpr const char *endedText = "The app is quitting.";

// Job::start() only queues the work, so connecting after it cannot miss the finished signal. False when
// `end` ended the wait first.
QCoro::Task<bool> run(QKeychain::Job *job, std::shared_ptr<Cancellation> end)
{
    if (end->isCancelled())
        co_return false;
    const auto either = Cancellation::make();
    QObject::connect(job, &QKeychain::Job::finished, either.get(), &Cancellation::cancel);
    QObject::connect(end.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
    job->start();
    co_await Ended(either);
    co_return !end->isCancelled();
}
} // namespace

QCoro::Task<std::optional<QByteArray>> KeyringSecretStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    const bool answered = co_await run(job.get(), m_end);
    if (!answered)
        throw SecretStoreUnavailable(endedStatus, QString::fromLatin1(endedText));
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreUnavailable(int(job->error()), job->errorString());
    co_return job->binaryData();
}

QCoro::Task<SecretStore::Result> KeyringSecretStore::write(QString service, QString account, QByteArray data)
{
    // The Secret Service replaces an item with the same attributes in place, so a failed write leaves the
    // earlier item untouched.
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(data);
    const bool answered = co_await run(job.get(), m_end);
    if (!answered)
        co_return Result{endedStatus, QString::fromLatin1(endedText)};
    if (job->error() != QKeychain::NoError)
        co_return Result{int(job->error()), job->errorString()};
    co_return Result{};
}

QCoro::Task<SecretStore::Result> KeyringSecretStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    const bool answered = co_await run(job.get(), m_end);
    if (!answered)
        co_return Result{endedStatus, QString::fromLatin1(endedText)};
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Result{int(job->error()), job->errorString()};
    co_return Result{};
}

void KeyringSecretStore::endWaits()
{
    const auto end = m_end; // waiters resume inside cancel()
    end->cancel();
}
