#include "app/AppStyle.h"
#include "app/LarkspanApp.h"
#include "platform/HttpSession.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkspan"));
    QApplication::setApplicationDisplayName(QStringLiteral("Larkspan"));
    QApplication::setApplicationVersion(QStringLiteral(LARKSPAN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("larkspan"));

    const QStringList arguments = QApplication::arguments();
    const QString argument = arguments.size() > 1 ? arguments.at(1) : QString();

    // A copy that is already running takes our argument (a larkspan:// URL, or nothing to raise its window).
    SingleInstance instance;
    if (!instance.listen()) {
        if (instance.forward(argument))
            return 0;
        // Without a reachable running copy (no private folder, or it hangs) this copy runs on its own.
    }

    QApplication::setStyle(createAppStyle());

    LarkspanApp shell;
    QObject::connect(&instance, &SingleInstance::messageReceived, &shell, &LarkspanApp::handleInstanceMessage);
    shell.start(argument);
    // Only for the end-to-end leak check: quits by itself after this many milliseconds, as Quit does.
    if (const int quitAfter = qEnvironmentVariableIntValue("LARKSPAN_TEST_QUIT_AFTER_MS"); quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    const int status = app.exec();
    // What the quit aborted was only scheduled for deletion: delete it now, then take the network down
    // while the application object still exists (see HttpSession::releaseNetworkAtExit).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HttpSession::releaseNetworkAtExit();
    return status;
}
