#pragma once

#include <QPointer>
#include <QtGlobal>

#include <QCoroTask>

#include <memory>
#include <utility>

// How a view model starts work that outlives the call that started it.
//
// A task holds the model's std::shared_ptr (when one owns it), so a closing screen does not cut a run
// short, and reaches the model only through a QPointer, checked after each co_await. A guard made with
// a generation counter also knows whether a newer start has overtaken it (latest result wins).
template <typename Model>
class TaskGuard
{
public:
    explicit TaskGuard(Model *model) : m_model(model), m_keepAlive(model->weak_from_this().lock()) {}

    // Remembers the counter's value now: the task is current until the counter moves on.
    TaskGuard(Model *model, quint64 Model::*counter) : TaskGuard(model)
    {
        m_counter = counter;
        m_generation = model->*counter;
    }

    Model *get() const { return m_model.data(); }
    Model *operator->() const { return m_model.data(); }
    // The model still lives.
    explicit operator bool() const { return !m_model.isNull(); }

    // The model lives and its counter still holds the value this guard was made with.
    bool isCurrent() const { return m_counter && isCurrent(m_counter, m_generation); }
    // The model lives and `counter` still holds `generation`.
    bool isCurrent(quint64 Model::*counter, quint64 generation) const
    {
        return m_model && m_model.data()->*counter == generation;
    }

private:
    QPointer<Model> m_model;
    std::shared_ptr<Model> m_keepAlive;
    quint64 Model::*m_counter = nullptr;
    quint64 m_generation = 0;
};

template <typename Model>
TaskGuard(Model *) -> TaskGuard<Model>;
template <typename Model>
TaskGuard(Model *, quint64 Model::*) -> TaskGuard<Model>;

namespace task_guard_detail {

template <typename Model, typename Body, typename OnEscape>
QCoro::Task<> run(TaskGuard<Model> guard, Body body, OnEscape onEscape)
{
    try {
        co_await body(guard);
    } catch (...) {
        try {
            onEscape(guard);
        } catch (...) {
        }
    }
}

} // namespace task_guard_detail

// Starts `body(guard)` (a coroutine returning QCoro::Task<>) and returns at once. Nothing escapes the
// detached task: whatever `body` lets through goes to `onEscape(guard)`, and is dropped after it.
// `body` captures values only (no `this`): the model is reached through the guard.
template <typename Model, typename Body, typename OnEscape>
void startTask(TaskGuard<Model> guard, Body body, OnEscape onEscape)
{
    task_guard_detail::run(std::move(guard), std::move(body), std::move(onEscape));
}

template <typename Model, typename Body>
void startTask(TaskGuard<Model> guard, Body body)
{
    startTask(std::move(guard), std::move(body), [](const TaskGuard<Model> &) {});
}
