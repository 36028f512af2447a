// Start-up of the app against a bare QMainWindow program: the time from starting a process to its first window
// being exposed, and the memory the process holds once it has settled. Each round starts this program twice as
// a fresh child, once as the app (as its main() does, with empty settings and no token, so it shows its first
// screen) and once as the bare window, alternately. The ratios of the medians are printed (targets 1.3 for the
// time and 1.4 for the memory). Run it under Xvfb for a real display, or offscreen.
//   startup [--rounds N] [--settle MS]

#include "BenchSupport.h"

#include "app/AppStyle.h"
#include "app/LarkspanApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Resident memory of this process in kB.
long residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Reports the first exposed window on stdout ("shown"), then the resident memory after `settleMs`.
class FirstExposure : public QObject
{
public:
    explicit FirstExposure(int settleMs) : m_settleMs(settleMs) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                m_seen = true;
                std::printf("shown\n");
                std::fflush(stdout);
                QTimer::singleShot(m_settleMs, qApp, [] {
                    std::printf("%ld\n", residentKB());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    int m_settleMs;
    bool m_seen = false;
};

int child(int argc, char **argv, bool bare, int settleMs)
{
    QApplication app(argc, argv);
    FirstExposure probe(settleMs);
    app.installEventFilter(&probe);
    if (bare) {
        QMainWindow window;
        window.resize(1000, 700); // the app's window size: the same backing store
        window.show();
        return app.exec();
    }
    QApplication::setApplicationName(QStringLiteral("Larkspan"));
    QApplication::setDesktopFileName(QStringLiteral("larkspan"));
    QApplication::setStyle(createAppStyle());
    LarkspanApp shell;
    shell.start(QString());
    return app.exec();
}

struct Sample
{
    double shownMs = 0;
    double memoryKB = 0;
};

// One child from its start to its report; false when it did not report.
bool runChild(const QString &program, bool bare, int settleMs, Sample &sample)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fresh user: no settings, no token, no other copy running.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(dir);
        env.insert(QString::fromLatin1(name), dir);
    }
    QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.remove(QStringLiteral("LARKSPAN_API_BASE_URL"));

    QProcess process;
    process.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--child"), bare ? QStringLiteral("bare") : QStringLiteral("app"),
                     QString::number(settleMs)};
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return false;
    while (!process.canReadLine())
        if (!process.waitForReadyRead(20000))
            return false;
    sample.shownMs = double(timer.nsecsElapsed()) / 1e6;
    if (process.readLine().trimmed() != "shown")
        return false;
    if (!process.waitForFinished(settleMs + 20000))
        return false;
    sample.memoryKB = process.readAllStandardOutput().trimmed().toDouble();
    return sample.memoryKB > 0;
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
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, std::strcmp(argv[2], "bare") == 0, std::atoi(argv[3]));

    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const int settleMs = settleArgument(argc, argv);
    bench::Result time;
    bench::Result memory;
    bool failed = false;
    const auto side = [&](bool bare) {
        Sample sample;
        if (!runChild(program, bare, settleMs, sample)) {
            failed = true;
            return 0.0;
        }
        (bare ? memory.baseline : memory.subject).push_back(sample.memoryKB / 1024.0);
        return sample.shownMs;
    };
    time = bench::alternate(bench::rounds(argc, argv, 7), [&] { return side(true); }, [&] { return side(false); });
    if (failed) {
        std::fprintf(stderr, "startup: a child did not report its window (is a display or QT_QPA_PLATFORM set?)\n");
        return 1;
    }
    bench::printRatio("app: first window (ms)", "bare QMainWindow: first window (ms)", time, 1.3);
    std::printf("app: median %.1f MB after settling\nbare QMainWindow: median %.1f MB after settling\n",
                memory.subjectMedian(), memory.baselineMedian());
    std::printf("memory ratio = %.2f (target <= 1.40%s)\n", memory.ratio(), memory.ratio() > 1.4 ? ", ABOVE TARGET" : "");
    return 0;
}
