#pragma once

#include <QObject>
#include <QString>

// App-wide named notifications between screens (no object, no payload).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &shared();
    void post(const QString &name);

signals:
    void posted(const QString &name);

private:
    NotificationCenter() = default;
};
