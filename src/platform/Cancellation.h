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

// `co_await Cancelled(c)` waits until `c` is cancelled and resumes inside cancel(), not from the event
// loop: at quit the loop no longer runs, and a waiter resumed from it would never be.
class Cancelled
{
public:
    explicit Cancelled(CancellationPtr cancel) : m_cancel(std::move(cancel)) {}

    bool await_ready() const noexcept { return m_cancel->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_context = std::make_unique<QObject>();
        QObject::connect(m_cancel.get(), &Cancellation::cancelled, m_context.get(), [this] {
            QObject::disconnect(m_cancel.get(), nullptr, m_context.get(), nullptr);
            m_handle.resume(); // may end the coroutine and with it this awaiter
        });
    }
    void await_resume() const noexcept {}

private:
    CancellationPtr m_cancel;
    std::coroutine_handle<> m_handle;
    std::unique_ptr<QObject> m_context;
};
