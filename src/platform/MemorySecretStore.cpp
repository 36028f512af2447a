/*
 * Keeps secrets in a hash keyed by service and account, and lets a caller steer when and how
 * operations answer. Reads, writes and removals count the call, wait in pause(), and only then
 * look at the failure settings or the items. pause() waits first for a hold, then for the delay;
 * m_end cuts both short and, as nothing here replaces it, also ends operations begun later.
 */
#include "platform/MemorySecretStore.h"

#include "platform/Cancellation.h"

#include <QTimer>

void MemorySecretStore::holdAnswers()
{
    m_hold = Cancellation::make();
}

void MemorySecretStore::releaseAnswers()
{
    // The member is emptied before cancel(), as waiters resume inside it and must not find the old
    // hold still set.
    if (const auto hold = std::exchange(m_hold, nullptr))
        hold->cancel();
}

QCoro::Task<bool> MemorySecretStore::pause()
{
    if (m_end && m_end->isCancelled())
        co_return false;
    if (m_hold) {
        if (!m_end)
            m_end = Cancellation::make();
        const auto end = m_end;
        const auto either = Cancellation::make();
        QObject::connect(m_hold.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
        QObject::connect(end.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
        co_await Ended(either);
        // Either signal ends the wait, so the end is asked here to tell a release from endWaits().
        if (end->isCancelled())
            co_return false;
    }
    if (m_delay.count() <= 0)
        co_return true;
    if (!m_end)
        m_end = Cancellation::make();
    const auto end = m_end;
    const auto either = Cancellation::make();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, either.get(), &Cancellation::cancel);
    QObject::connect(end.get(), &Cancellation::cancelled, either.get(), &Cancellation::cancel);
    timer.start(m_delay);
    co_await Ended(either);
    co_return !end->isCancelled();
}

void MemorySecretStore::endWaits()
{
    // Made even when nothing is waiting, so that the next operation finds it cancelled and fails
    // at once.
    if (!m_end)
        m_end = Cancellation::make();
    const auto end = m_end;
    end->cancel();
}

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString service, QString account)
{
    // Counted before the wait, so a read that is held, ended or made to fail counts too.
    ++m_reads;
    const bool answered = co_await pause();
    if (!answered)
        throw SecretStoreUnavailable(-1, QStringLiteral("ended"));
    if (m_readFailure)
        throw SecretStoreUnavailable(m_readFailure->first, m_readFailure->second);
    co_return get(service, account);
}

QCoro::Task<SecretStore::Result> MemorySecretStore::write(QString service, QString account, QByteArray data)
{
    ++m_writes;
    const bool answered = co_await pause();
    if (!answered)
        co_return Result{-1, QStringLiteral("ended")};
    // Checked before the insert, so a refused write leaves the earlier item as it was.
    if (m_writeFailure != 0)
        co_return Result{m_writeFailure, QStringLiteral("write refused")};
    m_items.insert({service, account}, data);
    co_return Result{};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::remove(QString service, QString account)
{
    ++m_removes;
    const bool answered = co_await pause();
    if (!answered)
        co_return Result{-1, QStringLiteral("ended")};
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
