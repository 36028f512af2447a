#include "app/LarkspanApp.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/RunSync.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

} // namespace

TEST(StartupCleanup, TheStartRemovesWhatKilledWritesLeftBesideTheZonesCacheAndTheSettings)
{
    KeychainService::useStoreForTesting(std::make_shared<MemorySecretStore>());
    KeychainService::resetForTesting();
    Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey)); // nothing to connect to

    const QString cache = ZonesCacheService::shared().filePath();
    const QString settings = Defaults::shared().fileName();
    const QStringList leftovers{cache + ".Ab3xYz", settings + ".Cd4eFg", settings + ".Cd4eFg.Gh5iJk",
                                settings + ".Cd4eFg.lock"};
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
