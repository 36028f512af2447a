#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>

#include <chrono>
#include <memory>

class Cancellation;

// An in-memory secret store for tests: counts calls, can answer late and can refuse writes.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Result> remove(QString service, QString account) override;
    // Ends operations waiting out their delay: reads throw, writes and deletes fail.
    void endWaits() override;

    // Direct access, bypassing counters and failures.
    void put(const QString &service, const QString &account, const QByteArray &data);
    std::optional<QByteArray> get(const QString &service, const QString &account) const;

    // Every later write fails with this status (0: writes succeed again).
    void failWritesWith(int status) { m_writeFailure = status; }
    // Every later read fails as an unreachable store with this reason (nothing: reads answer again).
    void failReadsWith(std::optional<QPair<int, QString>> failure) { m_readFailure = std::move(failure); }
    // Every operation answers after this delay, from the event loop (0: at once, without suspending).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Every operation from now on waits until releaseAnswers() (or endWaits()), then goes on as above.
    void holdAnswers();
    void releaseAnswers();

    int reads() const { return m_reads; }
    int writes() const { return m_writes; }
    int removes() const { return m_removes; }

private:
    // False when endWaits() cut the delay short.
    QCoro::Task<bool> pause();

    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_writeFailure = 0;
    std::optional<QPair<int, QString>> m_readFailure;
    std::chrono::milliseconds m_delay{0};
    std::shared_ptr<Cancellation> m_end;
    std::shared_ptr<Cancellation> m_hold;
    int m_reads = 0;
    int m_writes = 0;
    int m_removes = 0;
};
