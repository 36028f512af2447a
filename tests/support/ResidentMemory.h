#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

// The process's resident memory as the kernel counts it, for the tests and benchmarks that bound it.
namespace ResidentMemory {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in kB; 0 when it cannot be read.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Starts the peak ("VmHWM:") again from the present level.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace ResidentMemory
