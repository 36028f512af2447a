#pragma once

#include <QObject>

#include <memory>

// A one-way switch that long waits and transfers listen to: once cancelled it stays cancelled, and
// everything waiting on it ends early. Shared between the owner that cancels and the work that waits.
class Cancellation : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<Cancellation> make() { return std::make_shared<Cancellation>(); }

    bool isCancelled() const { return m_cancelled; }
    // Idempotent; emits cancelled() the first time only.
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

using CancellationPtr = std::shared_ptr<Cancellation>;
