/*
 * Makes the run log read-only, adds a run, and checks that the failed write reaches the shared
 * status bar as an error toast.
 */
#include "app/LarkspanApp.h"
#include "services/AutomationLogService.h"
#include "services/StatusBarService.h"
#include "support/RunSync.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

// A run the automation could not write to its log is said as a toast, as a failed settings write is.
TEST(SaveFailureToasts, ARunLogThatCouldNotBeSavedIsSaid)
{
    LarkspanApp app;
    auto &log = AutomationLogService::shared();
    ASSERT_TRUE(log.clearLogs());
    const QByteArray path = QFile::encodeName(log.filePath());
    // The file has to exist by now, since chmod fails on a missing path; 0444 takes the write
    // permission from everyone.
    ASSERT_EQ(::chmod(path.constData(), 0444), 0);

    AutomationLog entry;
    entry.id = QStringLiteral("run");
    entry.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_FALSE(log.addLog(entry));

    const QString expected = QStringLiteral(
        "Failed to save the automation run log. Could not save \"automation_logs.json\": Permission denied");
    // A toast takes effect on a later turn of the event loop, so its text is waited for.
    EXPECT_TRUE(waitUntil([&] { return StatusBarService::shared().messageText() == expected; }))
        << StatusBarService::shared().messageText().toStdString();
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);
    ::chmod(path.constData(), 0600);
    log.clearLogs();
}
