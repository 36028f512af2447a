#include "platform/MemorySecretStore.h"

#include <QCoroTimer>
#include <QTimer>

QCoro::Task<> MemorySecretStore::pause()
{
    if (m_delay.count() <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(m_delay);
    co_await timer;
}

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString service, QString account)
{
    ++m_reads;
    co_await pause();
    if (m_readFailure)
        throw SecretStoreUnavailable(m_readFailure->first, m_readFailure->second);
    co_return get(service, account);
}

QCoro::Task<SecretStore::Result> MemorySecretStore::write(QString service, QString account, QByteArray data)
{
    ++m_writes;
    co_await pause();
    if (m_writeFailure != 0)
        co_return Result{m_writeFailure, QStringLiteral("write refused")};
    m_items.insert({service, account}, data);
    co_return Result{};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::remove(QString service, QString account)
{
    ++m_removes;
    co_await pause();
    m_items.remove({service, account});
    co_return Result{};
}

void MemorySecretStore::put(const QString &service, const QString &account, const QByteArray &data)
{
    m_items.insert({service, account}, data);
}

std::optional<QByteArray> MemorySecretStore::get(const QString &service, const QString &account) const
{
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}
