#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// The bound of a wait on something the app or a fake answers. It outlasts the client's own time limits, so a
// slow or loaded machine gets the app's verdict rather than the harness's; it only ends a hang.
inline constexpr std::chrono::seconds answerBound{60};

namespace runsync_detail {

template <typename T>
struct State
{
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    QEventLoop *loop = nullptr;
};

// A coroutine of its own (not a capturing lambda) so the task and the state live in its frame: after a
// time-out it may still run to its end, and then it must touch nothing of the caller's stack.
template <typename T>
QCoro::Task<> driveToEnd(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->result.emplace(true);
        } else {
            state->result.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace runsync_detail

// Drives a coroutine to its end on a nested event loop and returns its value or rethrows its error.
// (QCoro::waitFor hangs when the task throws, so tests use this.)
template <typename T>
T runSync(QCoro::Task<T> task, std::chrono::milliseconds timeout = answerBound)
{
    QEventLoop loop;
    auto state = std::make_shared<runsync_detail::State<T>>();
    state->loop = &loop;
    auto running = runsync_detail::driveToEnd(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done)
        throw std::runtime_error("runSync: time-out");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// Runs a task to its end and returns the error it failed with (null when it succeeded).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        runSync(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// What a failure says (its what()); empty for none.
inline QString textOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Spins the event loop until the condition holds or the time is up; returns the condition.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = answerBound)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Starts a change that tells its end through a callback and waits for it: what it told, or nothing when it did
// not end within the bound. The wait ends at the callback, before any later event, and a late callback writes to
// a state of its own, never to the caller's stack.
inline std::optional<bool> awaitCompletion(const std::function<void(std::function<void(bool)>)> &start,
                                           std::chrono::milliseconds timeout = answerBound)
{
    struct State
    {
        std::optional<bool> result;
        QEventLoop *loop = nullptr;
    };
    QEventLoop loop;
    auto state = std::make_shared<State>();
    state->loop = &loop;
    start([state](bool ok) {
        state->result = ok;
        if (state->loop)
            state->loop->quit();
    });
    if (!state->result) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    return state->result;
}
