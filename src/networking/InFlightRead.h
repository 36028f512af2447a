#pragma once

#include "platform/HttpSession.h"

#include <QObject>

#include <exception>

// A read on its way: the same read asked for again meanwhile waits for this one's answer.
class InFlightRead : public QObject
{
    Q_OBJECT
public:
    HttpResponse response;
    std::exception_ptr error;
    // Its wait for the rate limit was ended by the one that sent it: the others waiting for it go themselves.
    bool waitEnded = false;

signals:
    void finished();
};
