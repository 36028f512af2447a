/*
 * Runs a callback once a second after follow(true), until follow(false); start() on a running
 * timer would restart its interval.
 */
#include "views/components/WaitCountdown.h"

WaitCountdown::WaitCountdown(QObject *parent, std::function<void()> refresh) : QTimer(parent)
{
    setInterval(1000);
    connect(this, &QTimer::timeout, this, [refresh = std::move(refresh)] { refresh(); });
}

void WaitCountdown::follow(bool waiting)
{
    if (!waiting)
        stop();
    else if (!isActive())
        start();
}
