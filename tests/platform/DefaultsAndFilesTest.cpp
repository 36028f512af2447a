#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/Defaults.h"
#include "platform/LocalFiles.h"
#include "platform/NotificationCenter.h"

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
