#include "platform/Clock.h"

#include "platform/Cancellation.h"

#include <QCoroTimer>
#include <QTimer>

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

QCoro::Task<bool> Clock::sleep(std::chrono::milliseconds duration, std::shared_ptr<Cancellation> cancel) const
{
    if (cancel && cancel->isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    bool cut = false;
    QMetaObject::Connection onCancel;
    if (cancel) {
        onCancel = QObject::connect(cancel.get(), &Cancellation::cancelled, &timer, [&timer, &cut] {
            cut = true;
            timer.start(0);
        });
    }
    timer.start(std::max(duration, std::chrono::milliseconds::zero()));
    co_await timer;
    QObject::disconnect(onCancel);
    co_return !cut;
}
