/*
 * Checks what TaskGuard and startTask() promise to coroutines that work on a QObject model. The
 * tests start tasks, most of which suspend on a short timer, change the model's ownership or
 * generation meanwhile, and run waitUntil() until the task has left its mark. A guard converts to
 * false once its model is gone, and isCurrent() turns false once the generation has moved on.
 */
#include <gtest/gtest.h>

#include "support/RunSync.h"
#include "viewmodels/TaskGuard.h"

#include <QObject>
#include <QTest>

#include <QCoroTimer>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The enable_shared_from_this base lets shared ownership be recovered from the raw pointer that
// the tests pass to the guard.
struct Probe : QObject, std::enable_shared_from_this<Probe>
{
    quint64 generation = 0;
    int finished = 0;
};

} // namespace

TEST(TaskGuard, KeepsASharedModelAliveUntilTheTaskEnds)
{
    auto model = std::make_shared<Probe>();
    // QPointer watches without owning: it first shows that the model outlives the reset, then that
    // it is destroyed.
    QPointer<Probe> watch(model.get());
    bool reachedEnd = false;
    startTask(TaskGuard(model.get()), [&reachedEnd](TaskGuard<Probe> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(20ms);
        reachedEnd = bool(self);
        if (self)
            ++self->finished;
    });
    model.reset(); // the screen lets go while the task runs
    ASSERT_TRUE(watch);
    ASSERT_TRUE(waitUntil([&] { return reachedEnd; }));
    EXPECT_TRUE(waitUntil([&] { return watch.isNull(); })) << "the task let the model go when it ended";
}

TEST(TaskGuard, SeesAModelThatNoSharedPtrOwnsGoAway)
{
    auto *model = new Probe;
    // Empty until the task resumes, so a task that has not run yet is not mistaken for one that
    // saw a dead model.
    std::optional<bool> aliveAfterWait;
    startTask(TaskGuard(model), [&aliveAfterWait](TaskGuard<Probe> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(20ms);
        aliveAfterWait = bool(self);
    });
    delete model;
    ASSERT_TRUE(waitUntil([&] { return aliveAfterWait.has_value(); }));
    EXPECT_FALSE(*aliveAfterWait);
}

TEST(TaskGuard, NothingEscapesATask)
{
    struct Case
    {
        const char *name;
        bool suspendFirst;
        bool escapeHandlerThrows;
    };
    // Without a wait the task throws before it ever suspends; with one, it throws later, from the
    // event loop.
    const Case cases[] = {
        {"throws at once", false, false},
        {"throws after a wait", true, false},
        {"the escape handler throws too", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<Probe>();
        bool handled = false;
        EXPECT_NO_THROW(startTask(
            TaskGuard(model.get()),
            [suspend = c.suspendFirst](TaskGuard<Probe>) -> QCoro::Task<> {
                if (suspend)
                    co_await QCoro::sleepFor(5ms);
                throw std::runtime_error("lost");
            },
            [&handled, c](const TaskGuard<Probe> &self) {
                // Set before the throw below, so the wait also ends in the case where the handler
                // itself throws.
                handled = bool(self);
                if (c.escapeHandlerThrows)
                    throw std::runtime_error("lost again");
            }));
        EXPECT_TRUE(waitUntil([&] { return handled; }));
    }
}

TEST(TaskGuard, ANewerStartOvertakesAnOlderOne)
{
    auto model = std::make_shared<Probe>();
    std::vector<int> applied;
    const auto start = [&](int id) {
        ++model->generation;
        startTask(TaskGuard(model.get(), &Probe::generation), [&applied, id](TaskGuard<Probe> self) -> QCoro::Task<> {
            // Task 1 starts at generation 1 and sleeps 40 ms; task 2 starts at generation 2 and
            // wakes after 5 ms. When task 1 wakes, the generation is 2, so its id is not applied.
            co_await QCoro::sleepFor(id == 1 ? 40ms : 5ms);
            if (self.isCurrent())
                applied.push_back(id);
        });
    };
    start(1);
    start(2);
    ASSERT_TRUE(waitUntil([&] { return !applied.empty(); }));
    // The wait above ends as soon as task 2 applies; this one lets task 1's timer fire too.
    QTest::qWait(60);
    EXPECT_EQ(applied, std::vector<int>{2}) << "the first answer came last and was dropped";
    const TaskGuard<Probe> stale(model.get(), &Probe::generation);
    ++model->generation;
    EXPECT_FALSE(stale.isCurrent());
    // Given an explicit value, the check uses that instead of the generation the guard was built
    // with.
    EXPECT_TRUE(stale.isCurrent(&Probe::generation, model->generation));
}
