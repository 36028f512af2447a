#pragma once

#include <QObject>

#include <coroutine>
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

// `co_await Ended(c)` waits until `c` is cancelled and resumes inside cancel(), never from the event loop:
// at quit the loop no longer runs, and a waiter resumed from it would never be. Every wait that must end
// at quit goes through it; what ends such a wait (a reply's finished(), a run's end) cancels a switch.
class Ended
{
public:
    explicit Ended(CancellationPtr end) : m_end(std::move(end)) {}

    bool await_ready() const noexcept { return m_end->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_context = std::make_unique<QObject>();
        QObject::connect(
            m_end.get(), &Cancellation::cancelled, m_context.get(),
            [this, handle] {
                // The resumed coroutine may drop the last other reference to the switch, inside its own cancel().
                const CancellationPtr end = m_end;
                QObject::disconnect(end.get(), nullptr, m_context.get(), nullptr);
                handle.resume(); // may end the coroutine and with it this awaiter and its context
            },
            Qt::DirectConnection);
    }
    void await_resume() const noexcept {}

private:
    CancellationPtr m_end;
    std::unique_ptr<QObject> m_context; // ends the connection when the wait is dropped unresumed
};
