#pragma once

#include "platform/LocalFiles.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A write of `path` as a file the user asked for, killed half-way: a child process opens the writer, puts
// some bytes in and is killed before the commit, leaving whatever a kill leaves. True when the child died
// by the kill.
inline bool killDuringWrite(const QString &path, const QByteArray &bytes)
{
    const pid_t child = ::fork();
    if (child == 0) {
        LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
        if (file.open() && file.append(bytes))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
