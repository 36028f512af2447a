/*
 * Passes a posted name on as a signal from one shared instance.
 */
#include "platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter instance;
    return instance;
}

void NotificationCenter::post(const QString &name)
{
    emit posted(name);
}
