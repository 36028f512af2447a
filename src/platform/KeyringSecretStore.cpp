#include "platform/KeyringSecretStore.h"

#include <QCoroSignal>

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

// Job::start() only queues the work, so connecting after it cannot miss the finished signal.
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeyringSecretStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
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
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_return Result{int(job->error()), job->errorString()};
    co_return Result{};
}

QCoro::Task<SecretStore::Result> KeyringSecretStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Result{int(job->error()), job->errorString()};
    co_return Result{};
}
