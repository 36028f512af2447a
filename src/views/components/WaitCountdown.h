#pragma once

#include <QTimer>

#include <functional>

// Moves a shown wait's countdown on: while the wait runs, `refresh` is called every second.
class WaitCountdown : public QTimer
{
public:
    WaitCountdown(QObject *parent, std::function<void()> refresh);
    // Ticks while `waiting` (a running tick keeps its phase), stops when it is not.
    void follow(bool waiting);
};
