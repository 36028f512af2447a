#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/AppStyle.h"
#include "networking/RequestBudget.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "support/ApiContract.h"

namespace {

// Fails the running test when any fake answered a request of it that breaks the API's contract.
class ContractListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        ApiContract::takeViolations();
        // Every test starts with a fresh request budget on the real clock: one test's requests never make
        // another's fan-outs wait.
        RequestBudget::shared().setClock(nullptr);
        RequestBudget::shared().reset();
        HttpSession::resumeSendingForTesting();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (const QString &violation : ApiContract::takeViolations())
            ADD_FAILURE() << violation.toStdString();
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Appended last, so it runs before the result printer's OnTestEnd and the failure shows in the test.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ContractListener);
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
    // Widgets are drawn as the app draws them.
    QApplication::setStyle(createAppStyle());
    Defaults::shared().useFile(QDir(home.path()).filePath("config/Larkspan/Larkspan.conf"));
    const int result = RUN_ALL_TESTS();
    // Qt's network and D-Bus threads can still dispatch while function-local singletons are torn down
    // after the application object, which crashes now and then; the results are in, so leave without it.
    home.remove();
    std::fflush(nullptr);
    std::_Exit(result);
}
