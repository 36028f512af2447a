// The keyring states a user meets, against a real gnome-keyring: each state runs this program again in a
// private D-Bus session of its own, so the keyring of the other tests is never locked or taken away.
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "platform/KeyringSecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *stateVariable = "LARKSPAN_KEYRING_STATE";

bool lockLoginCollection()
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
                 "--method", "org.freedesktop.Secret.Service.Lock", "['/org/freedesktop/secrets/collection/login']"});
    return gdbus.waitForFinished(20000) && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
}

} // namespace

// Runs only inside the session prepared by the test below.
TEST(KeyringStates, InsidePreparedSession)
{
    const QByteArray state = qgetenv(stateVariable);
    if (state.isEmpty())
        GTEST_SKIP() << "runs inside the sessions of KeyringStates.AreFailuresThatKeepTheFlag";
    auto store = std::make_shared<KeyringSecretStore>();
    KeychainService::useStoreForTesting(store);
    KeychainService::resetForTesting();
    if (state == "locked") {
        // Saved while unlocked, then locked. With no display the unlock prompt cannot be answered: it is
        // dismissed at once, as when the user cancels it.
        runSync(KeychainService::saveToken(QStringLiteral("kept-while-locked")));
        ASSERT_TRUE(lockLoginCollection());
    } else {
        Defaults::shared().setValue(KeychainService::tokenExistsKey, true); // saved in an earlier session
    }
    KeychainService::resetForTesting(); // as in a new process
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_FALSE(KeychainService::cachedToken().has_value());
    ASSERT_TRUE(KeychainService::loadFailure().has_value());
    std::printf("keyring %s: %s\n", state.constData(), qPrintable(*KeychainService::loadFailure()));
    EXPECT_TRUE(Defaults::shared().boolValue(KeychainService::tokenExistsKey));
    if (state == "absent") {
        EXPECT_TRUE(KeychainService::loadFailure()->startsWith(KeychainService::unavailablePrefix));
    }
}

TEST(KeyringStates, AreFailuresThatKeepTheFlag)
{
    if (!qEnvironmentVariableIsEmpty(stateVariable))
        GTEST_SKIP();
    const QString self = QCoreApplication::applicationFilePath();
    for (const QString &state : {QStringLiteral("locked"), QStringLiteral("absent")}) {
        SCOPED_TRACE(state.toStdString());
        QTemporaryDir home;
        QDir(home.path()).mkpath("share");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("share"));
        env.insert(QString::fromLatin1(stateVariable), state);
        QString script;
        QStringList busArgs;
        if (state == "locked") {
            script = "printf %s larkspan-states | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1;"
                     " exec \"$1\" --gtest_filter=KeyringStates.InsidePreparedSession";
        } else {
            // A bus with no service folders: no keyring daemon, and nothing that could start one.
            QFile config(home.filePath("bus.conf"));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            busArgs << "--config-file=" + config.fileName();
            script = "exec \"$1\" --gtest_filter=KeyringStates.InsidePreparedSession";
        }
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("dbus-run-session"), busArgs + QStringList{"--", "sh", "-c", script, "sh", self});
        ASSERT_TRUE(run.waitForFinished(90000)) << "the session did not end";
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_TRUE(output.contains("keyring " + state + ": ")) << output.toStdString();
    }
}
