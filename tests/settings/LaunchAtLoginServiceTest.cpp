/*
 * Checks, on real files in temporary folders, how a launch-at-login service turns an on/off
 * request into a desktop entry and reads its state back from it. The tests hand the service its
 * folder and program path, except the last one, which passes an empty folder and steers the
 * default through XDG_CONFIG_HOME. State comes from the entry on disk: after changing the file
 * behind the service a test calls refresh(), while setEnabled() is expected to leave state() and
 * lastErrorMessage() current by itself.
 */
#include "services/LaunchAtLoginService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using State = LaunchAtLoginService::State;

namespace {

// A file that cannot be opened reads as an empty array, so a missing entry shows up as a mismatch
// with a golden file that has content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString golden(const char *name)
{
    // The folder macro has to expand to a string literal, because it is joined with "/" at compile
    // time.
    return QStringLiteral(LARKSPAN_SETTINGS_GOLDEN_DIR "/") + QString::fromLatin1(name);
}

} // namespace

// The entry against golden files: characters the Exec rules reserve survive the quoting.
TEST(LaunchAtLoginService, WritesTheAutostartEntryAsTheGoldenFiles)
{
    // With the C++ escapes resolved, the second program is /opt/My Apps/lark"span$HOME\bin%u`x`,
    // which puts a space, a quote, a dollar sign, a backslash, a percent sign and backquotes into
    // one path.
    const struct
    {
        QString program;
        const char *golden;
    } cases[] = {
        {QStringLiteral("/usr/bin/larkspan"), "plain.desktop"},
        {QStringLiteral("/opt/My Apps/lark\"span$HOME\\bin%u`x`"), "reserved.desktop"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        // The autostart folder does not exist yet, so enabling has to create it as well as the
        // file.
        LaunchAtLoginService service(dir.path() + QStringLiteral("/autostart"), c.program);
        EXPECT_EQ(service.state(), State::disabled);
        service.setEnabled(true);
        EXPECT_EQ(service.state(), State::enabled) << c.golden;
        EXPECT_FALSE(service.lastErrorMessage());
        // Both files are read without newline translation, so even a different line ending or a
        // lost final newline fails.
        EXPECT_EQ(readFile(service.entryPath()), readFile(golden(c.golden))) << c.golden;
    }
}

TEST(LaunchAtLoginService, StatesFollowTheEntry)
{
    QTemporaryDir dir;
    const QString autostart = dir.path() + QStringLiteral("/autostart");
    LaunchAtLoginService service(autostart, QStringLiteral("/usr/bin/larkspan"));
    const QString path = service.entryPath();

    // The rows turn on the Hidden key: a file holding just "Hidden=false", with no Exec line,
    // still counts as enabled, and spaces around the equals sign do not matter.
    const struct
    {
        const char *name;
        std::optional<QByteArray> content; // none: no file
        State expected;
    } cases[] = {
        {"no entry", std::nullopt, State::disabled},
        {"our entry", LaunchAtLoginService::desktopEntry(QStringLiteral("/usr/bin/larkspan")), State::enabled},
        {"hidden by the desktop", "[Desktop Entry]\nType=Application\nExec=larkspan\nHidden=true\n", State::disabled},
        {"hidden with spaces", "[Desktop Entry]\nHidden = true\n", State::disabled},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", State::enabled},
    };
    for (const auto &c : cases) {
        // Each row starts without a file, so the row with no content really tests a missing entry.
        QFile::remove(path);
        if (c.content) {
            QDir().mkpath(autostart);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The data reaches the disk when file is destroyed at the end of this block, which
            // comes before refresh() reads it.
            file.write(*c.content);
        }
        service.refresh();
        EXPECT_EQ(service.state(), c.expected) << c.name;
    }

    // Off removes the file; off again is harmless.
    service.setEnabled(true);
    // Without this check, the later one that the file is gone would also pass if it had never been
    // written.
    ASSERT_TRUE(QFileInfo::exists(path));
    service.setEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(service.state(), State::disabled);
    service.setEnabled(false);
    EXPECT_FALSE(service.lastErrorMessage());

    // A program path that is not absolute gives notFound, and asking to enable it changes no state
    // but leaves a message.
    LaunchAtLoginService unknown(autostart, QStringLiteral("relative/larkspan"));
    EXPECT_EQ(unknown.state(), State::notFound);
    unknown.setEnabled(true);
    EXPECT_EQ(unknown.state(), State::notFound);
    EXPECT_TRUE(unknown.lastErrorMessage());
}

TEST(LaunchAtLoginService, FileErrorsGoToTheMessageAndTheNextCallClearsIt)
{
    QTemporaryDir dir;
    // A file where the autostart folder should be: the folder cannot be made.
    const QString blocked = dir.path() + QStringLiteral("/autostart");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    LaunchAtLoginService service(blocked, QStringLiteral("/usr/bin/larkspan"));
    service.setEnabled(true);
    EXPECT_EQ(service.state(), State::disabled);
    // Stops the test here if there is no message, since the next line dereferences it.
    ASSERT_TRUE(service.lastErrorMessage());
    EXPECT_FALSE(service.lastErrorMessage()->isEmpty());

    // There is no entry to remove, so this call succeeds and must drop the message of the failed
    // one.
    service.setEnabled(false);
    EXPECT_FALSE(service.lastErrorMessage());
}

TEST(LaunchAtLoginService, DefaultFolderFollowsXdgConfigHome)
{
    QTemporaryDir dir;
    // An unset variable gives a null array, which tells the end of the test whether to unset the
    // variable or put the old value back.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    LaunchAtLoginService service({}, QStringLiteral("/usr/bin/larkspan"));
    EXPECT_EQ(service.entryPath(), dir.path() + QStringLiteral("/autostart/larkspan.desktop"));
    // The same service object is asked again, so the folder must be worked out on each call and
    // not kept from construction. A relative value is passed over in favour of .config in the home
    // folder.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(service.entryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/larkspan.desktop"));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}
