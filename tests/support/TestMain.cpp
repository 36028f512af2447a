#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Defaults.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs this program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Every run gets private config and data folders: tests never see the user's files or each other's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath("cache").toUtf8());

    QApplication app(argc, argv);
    QApplication::setApplicationName("Larkspan");
    QApplication::setOrganizationName("Larkspan");
    Defaults::shared().useFile(QDir(home.path()).filePath("config/Larkspan/Larkspan.conf"));
    const int result = RUN_ALL_TESTS();
    // Qt's network and D-Bus threads can still dispatch while function-local singletons are torn down
    // after the application object, which crashes now and then; the results are in, so leave without it.
    home.remove();
    std::fflush(nullptr);
    std::_Exit(result);
}
