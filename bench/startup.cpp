// Start-up of the app against a separate bare program (bare_window: one empty QMainWindow of the app's size):
// the time from starting a process to its first window being mapped on the display, and the memory the
// process holds once it has settled. Both are measured from outside: each round starts the real app binary
// (empty settings, no token, so it shows its first screen) and the bare program as fresh processes,
// alternately; this program watches the X server for their window and reads their resident memory from
// /proc. The ratios of the medians are printed (targets 1.5 for the time and 1.4 for the memory). It needs an
// X display: run it under `dbus-run-session -- xvfb-run -a`.
//   startup [--rounds N] [--settle MS]

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Resident memory of a process in kB.
long residentKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Tells when a new top-level window is mapped on the display.
class MapWatcher
{
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    // Drops what came before, so the next map is the new process's.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }
    // Waits for the next map of a top-level window; false after `timeoutMs`.
    bool waitForMap(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped)
                    return true;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_ok = false;
};

struct Sample
{
    double shownMs = 0;
    double memoryKB = 0;
};

// One fresh process from its start to its first window, and its memory after `settleMs`.
bool runOnce(MapWatcher &watcher, const QString &program, int settleMs, Sample &sample)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fresh user: no settings, no token, no other copy running.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(dir);
        env.insert(QString::fromLatin1(name), dir);
    }
    QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.remove(QStringLiteral("LARKSPAN_API_BASE_URL"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.drain();
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return false;
    const bool shown = watcher.waitForMap(20000);
    sample.shownMs = double(timer.nsecsElapsed()) / 1e6;
    if (shown) {
        QThread::msleep(settleMs);
        sample.memoryKB = residentKB(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return shown && sample.memoryKB > 0;
}

int settleArgument(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--settle") == 0)
            return std::max(0, std::atoi(argv[i + 1]));
    return 5000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MapWatcher watcher;
    if (!watcher.ok()) {
        std::fprintf(stderr, "startup: no X display (run it under xvfb-run)\n");
        return 1;
    }
    const int settleMs = settleArgument(argc, argv);
    bench::Result time;
    bench::Result memory;
    bool failed = false;
    const auto side = [&](bool bare) {
        Sample sample;
        if (!runOnce(watcher, QString::fromUtf8(bare ? LARKSPAN_BARE_WINDOW_PATH : LARKSPAN_APP_PATH), settleMs, sample)) {
            failed = true;
            return 0.0;
        }
        (bare ? memory.baseline : memory.subject).push_back(sample.memoryKB / 1024.0);
        return sample.shownMs;
    };
    // One unmeasured start of each, so that neither pays for a cold disk cache.
    side(true);
    side(false);
    memory = {};
    time = bench::alternate(bench::rounds(argc, argv, 7), [&] { return side(true); }, [&] { return side(false); });
    if (failed) {
        std::fprintf(stderr, "startup: a process did not map its window\n");
        return 1;
    }
    bench::printRatio("app: first window (ms)", "bare program: first window (ms)", time, 1.5);
    std::printf("app: median %.1f MB after settling\nbare program: median %.1f MB after settling\n",
                memory.subjectMedian(), memory.baselineMedian());
    std::printf("memory ratio = %.2f (target <= 1.40%s)\n", memory.ratio(), memory.ratio() > 1.4 ? ", ABOVE TARGET" : "");
    return 0;
}
