#pragma once

#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The loads and changes of the account lists' view models (KV, R2), started through startTask.
namespace AccountListTasks {

using Completion = std::function<void(bool success)>;

// Runs the completion; what it throws goes no further (it runs at the end of a detached task).
void finish(const Completion &completion, bool success);
// The end of a change of many items that was not plainly done, naming each one that failed or may or may not
// have been made (or how far the run got and why it ended), with the kind its summary counted: its toast stays
// until the user closes it.
class FailureList : public std::runtime_error
{
public:
    explicit FailureList(const std::string &text, ToldEnd::Kind kind = ToldEnd::Kind::failed)
        : std::runtime_error(text), m_kind(kind)
    {
    }
    ToldEnd::Kind kind() const { return m_kind; }

private:
    ToldEnd::Kind m_kind;
};
// The toast that ends a change, in its kind's colour: `doneText` for 4 s, the end's text for 4 s, or, when the
// change threw a FailureList, until the user closes it.
void toast(const std::optional<ToldEnd> &failure, const QString &doneText, bool listsFailures = false);
void toast(const std::optional<QString> &failure, const QString &doneText);
bool isFailureList(const std::exception_ptr &error);
// How a change that was not made is told: a FailureList's own kind, else the outcome's.
ToldEnd toldFailure(const ChangeOutcome &outcome);

// The loading flag and the error text a load publishes.
template <typename Model>
struct LoadFlags
{
    void (Model::*setLoading)(bool);
    void (Model::*setError)(std::optional<QString>);
};

// Starts `fetch()` (a QCoro::Task<T>) as the newest load counted by `generation`. Only while it is still
// the newest and `wanted(model)` holds does it publish: `apply(model, result)`, or the failure's text.
template <typename Model, typename Fetch, typename Apply, typename Wanted>
void startLoad(Model *model, quint64 Model::*generation, LoadFlags<Model> flags, Fetch fetch, Apply apply,
               Wanted wanted)
{
    using Result = typename decltype(fetch())::value_type;
    (model->*flags.setLoading)(true);
    (model->*flags.setError)(std::nullopt);
    ++(model->*generation);
    startTask(
        TaskGuard<Model>(model, generation),
        [flags, fetch = std::move(fetch), apply = std::move(apply),
         wanted = std::move(wanted)](TaskGuard<Model> self) -> QCoro::Task<> {
            std::optional<Result> result;
            QString failure;
            try {
                result.emplace(co_await fetch());
            } catch (...) {
                failure = readFailureText(std::current_exception());
            }
            if (!self.isCurrent() || !wanted(self.get()))
                co_return; // a newer load or another selection decides
            if (result)
                apply(self.get(), std::move(*result));
            else
                (self.get()->*flags.setError)(failure);
            (self.get()->*flags.setLoading)(false);
        },
        [flags](const TaskGuard<Model> &self) {
            if (self.isCurrent())
                (self.get()->*flags.setLoading)(false);
        });
}

template <typename Model, typename Fetch, typename Apply>
void startLoad(Model *model, quint64 Model::*generation, LoadFlags<Model> flags, Fetch fetch, Apply apply)
{
    startLoad(model, generation, flags, std::move(fetch), std::move(apply), [](Model *) { return true; });
}

// What the server holds of a change, read back: true, it holds the change; false, it does not; nothing, the
// read failed (ChangeOutcome::settledByReading).
using ReadBack = ChangeOutcome::ReadBack;

using ChangeReadBack::readBack;

// How `work(guard)` ended: a work that settles its sends itself returns its outcome (or throws the failure to
// show); any other is settled here from what it throws, and an unknown end is settled by what `holds` reads
// back.
template <typename Model, typename Work>
QCoro::Task<ChangeOutcome> outcomeOf(Work &work, TaskGuard<Model> self, const ReadBack &holds)
{
    if constexpr (std::is_same_v<decltype(work(self)), QCoro::Task<ChangeOutcome>>) {
        std::exception_ptr failure;
        try {
            co_return co_await work(self);
        } catch (...) {
            failure = std::current_exception();
        }
        co_return ChangeOutcome::of(failure);
    } else {
        const ChangeOutcome sent = co_await settleChange(work(self));
        co_return co_await ChangeOutcome::settledByReading(sent, holds);
    }
}

// Starts a change: busy while it runs, then the toast and the completion. `work(guard)` (a coroutine)
// sends the request and brings the lists up to date; what it throws is the failure shown. A change whose
// answer never came is settled by what `holds` reads back: made, it is done and what it touched is read
// again; not made, it failed and says so; when the read fails it may or may not have been made, and
// `reread(model)` reads again what it touched, under the toast. A change the server accepted whose answer
// could not be read (cut off, say) was made: it is done, and what it touched is read again.
template <typename Model, typename Work, typename Reread>
void startChange(Model *model, void (Model::*setBusy)(bool), Completion completion, QString doneText, Work work,
                 Reread reread, ReadBack holds)
{
    (model->*setBusy)(true);
    startTask(TaskGuard<Model>(model), [setBusy, completion = std::move(completion), doneText = std::move(doneText),
                                        work = std::move(work), reread = std::move(reread),
                                        holds = std::move(holds)](TaskGuard<Model> self) mutable -> QCoro::Task<> {
        const ChangeOutcome outcome = co_await outcomeOf<Model>(work, self, holds);
        const std::optional<ToldEnd> failure =
            outcome.wasMade() ? std::nullopt : std::optional<ToldEnd>(toldFailure(outcome));
        if (self)
            (self.get()->*setBusy)(false);
        toast(failure, doneText, isFailureList(outcome.error()));
        // Made with its answer lost, or perhaps made: the lists show what is there, under the toast.
        if ((outcome.answerLost() || outcome.isUnknown()) && self)
            reread(self.get());
        finish(completion, outcome.wasMade());
    });
}

// A change that nothing reads back (a download changes nothing on the server).
template <typename Model, typename Work>
void startChange(Model *model, void (Model::*setBusy)(bool), Completion completion, QString doneText, Work work)
{
    startChange(model, setBusy, std::move(completion), std::move(doneText), std::move(work), [](Model *) {}, {});
}

} // namespace AccountListTasks
