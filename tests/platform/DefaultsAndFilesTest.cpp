#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/Defaults.h"
#include "platform/LocalFiles.h"
#include "platform/NotificationCenter.h"

#include <csignal>
#include <sys/resource.h>

TEST(Defaults, TypedReadsFallBackOnMissingOrForeignValues)
{
    auto &d = Defaults::shared();
    d.setValue("t.bool", true);
    d.setValue("t.text", "hello");
    d.setValue("t.junk", "maybe");
    EXPECT_TRUE(d.boolValue("t.bool"));
    EXPECT_TRUE(d.boolValue("t.junk", true));
    EXPECT_FALSE(d.boolValue("t.junk", false));
    EXPECT_FALSE(d.boolValue("t.missing"));
    EXPECT_EQ(d.stringValue("t.text"), "hello");
    d.remove("t.bool");
    EXPECT_FALSE(d.contains("t.bool"));
}

TEST(Defaults, ValuesSurviveAReopen)
{
    auto &d = Defaults::shared();
    d.setValue("com.larkspan.preferences.x", "kept");
    const QString file = d.fileName();
    d.useFile(file);
    EXPECT_EQ(d.stringValue("com.larkspan.preferences.x"), "kept");
}

TEST(NotificationCenter, DeliversTheName)
{
    QSignalSpy spy(&NotificationCenter::shared(), &NotificationCenter::posted);
    NotificationCenter::shared().post("com.larkspan.openSettings");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "com.larkspan.openSettings");
}

TEST(LocalFiles, AtomicWriteIsPrivateAndMoveAsideKeepsTheBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/file.bin");
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "abc"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const QString aside = LocalFiles::moveAside(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    QFile f(aside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "abc");
    EXPECT_TRUE(LocalFiles::moveAside(path).isEmpty());
}

TEST(LocalFiles, AppDataDirIsOwnerOnly)
{
    const QFileInfo info(LocalFiles::appDataDir());
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), 0);
}

TEST(Defaults, SettingsFileAndFolderArePrivateAlsoWhenTheyExisted)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Larkspan");
    const QString path = folder + "/Larkspan.conf";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nkept=1\n");
    }
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(folder, open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::setPermissions(path, open);

    auto &d = Defaults::shared();
    const QString previous = d.fileName();
    d.useFile(path);
    d.setValue("com.larkspan.preferences.y", "written");
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & others, 0);
    EXPECT_EQ(QFileInfo(path).permissions() & others, 0);
    EXPECT_EQ(d.stringValue("kept"), "1");

    // A new file in a new folder starts private.
    const QString fresh = dir.filePath("new/Larkspan/Larkspan.conf");
    d.useFile(fresh);
    d.setValue("com.larkspan.preferences.y", "written");
    EXPECT_EQ(QFileInfo(QFileInfo(fresh).absolutePath()).permissions() & others, 0);
    EXPECT_EQ(QFileInfo(fresh).permissions() & others, 0);
    d.useFile(previous);
}

TEST(LocalFiles, StaleTemporariesOfAKilledWriteAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("automation_rules.json");
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch("automation_rules.json");
    touch("automation_rules.json.Ab3xYz"); // what QSaveFile leaves when killed
    touch("automation_rules.json.000000");
    touch("automation_rules.json.corrupt-20240101T000000Z"); // kept on purpose
    touch("automation_rules.json.abc");
    touch("automation_rules.json.Ab3xYz7");
    touch("automation_logs.json.Ab3xYz"); // another file's
    EXPECT_EQ(LocalFiles::removeStaleTemporaries(path), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"automation_logs.json.Ab3xYz", "automation_rules.json", "automation_rules.json.Ab3xYz7",
                                 "automation_rules.json.abc", "automation_rules.json.corrupt-20240101T000000Z"}));

    // A real atomic write leaves nothing behind.
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "new"));
    EXPECT_EQ(LocalFiles::removeStaleTemporaries(path), 0);
}

TEST(LocalFiles, AShortWriteFailsAndKeepsTheOldFile)
{
    // As on a full disk: the file may not grow past a few bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "old"));
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = LocalFiles::writeAtomically(path, QByteArray(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
}
