/*
 * Plants the files that killed writes leave behind, runs one start of the app against them, and
 * compares what is on disk afterwards. One test covers a folder of the user's, the other the
 * places of the zones cache and the settings file. Both first swap in an in-memory secret store
 * and drop the stored token marker, and both put the store back at the end because that state is
 * shared with other tests.
 */
#include "app/LarkspanApp.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/KilledWrite.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The ASSERT leaves only this helper on failure; the calling test goes on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// The inner scope destroys the app before the queued deletions are flushed.
void startOnce()
{
    {
        LarkspanApp app;
        app.start();
        // Both flags are needed: the bootstrap must have happened and must no longer be running.
        EXPECT_TRUE(waitUntil([] { return KeychainService::didBootstrap() && !KeychainService::isBootstrapping(); }));
        QCoreApplication::processEvents();
    }
    // Delivers pending deleteLater() calls here, so they do not run during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// An export or a download killed half-way leaves its temporary in the user's folder; the next start
// removes it and leaves the user's own files, however alike their names.
TEST(StartupCleanup, TheStartRemovesTheTemporaryAKilledWriteLeftInTheUsersFolder)
{
    KeychainService::useStoreForTesting(std::make_shared<MemorySecretStore>());
    KeychainService::resetForTesting();
    Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey));

    QTemporaryDir downloads;
    // Near misses of a temporary's name, which the cleanup must not take for one.
    const QStringList users{"photo.jpg", "photo.jpg.Ab12Cd", ".photo.jpg.larkspan-Ab12Cd"};
    for (const QString &name : users)
        touch(downloads.filePath(name));
    ASSERT_TRUE(killDuringWrite(downloads.filePath("photo.jpg"), QByteArray(100000, 'p')));
    ASSERT_TRUE(killDuringWrite(downloads.filePath("zones.json"), "{"));
    // Proves the setup: three user files plus one temporary per killed write make five. Hidden is
    // asked for because dot files are otherwise left out of the listing.
    ASSERT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).size(), users.size() + 2);

    startOnce();

    QStringList left = QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = users;
    expected.sort();
    EXPECT_EQ(left, expected);
    KeychainService::useStoreForTesting(nullptr);
    KeychainService::resetForTesting();
}

TEST(StartupCleanup, TheStartRemovesWhatKilledWritesLeftBesideTheZonesCacheAndTheSettings)
{
    KeychainService::useStoreForTesting(std::make_shared<MemorySecretStore>());
    KeychainService::resetForTesting();
    Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey)); // nothing to connect to

    const QString cache = ZonesCacheService::shared().filePath();
    const QString settings = Defaults::shared().fileName();
    // Covers a temporary of each file, a temporary made from a temporary, and the lock beside one.
    const QStringList leftovers{cache + ".Ab3xYz", settings + ".Cd4eFg", settings + ".Cd4eFg.Gh5iJk",
                                settings + ".Cd4eFg.lock"};
    // The cache shares its prefix with its leftover, and so does the copy set aside as corrupt;
    // neither may go.
    const QStringList kept{cache, cache + ".corrupt-20240101-000000-000"};
    for (const QString &path : leftovers + kept)
        touch(path);

    {
        LarkspanApp app;
        app.start();
        EXPECT_TRUE(waitUntil([] { return KeychainService::didBootstrap() && !KeychainService::isBootstrapping(); }));
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (const QString &path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    for (const QString &path : kept)
        QFile::remove(path);
    KeychainService::useStoreForTesting(nullptr);
    KeychainService::resetForTesting();
}
