// What the Appearance page, the update banner's "View update" and General's "Clear History" change.
#include "models/AutomationLog.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/UserPreferencesService.h"
#include "support/RunSync.h"
#include "updates/UpdateManager.h"
#include "views/settings/AppearanceSettingsView.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/updates/UpdateBannerView.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Works the page through its widgets and reads the shared preferences after each step. Every value
// chosen differs from the one expected after the reset (dark and light, purple and system, serif
// and system, large and medium), so the reset has to change all four.
TEST(AppearanceSettings, EachControlChangesItsPreferenceAndResetRestoresTheDefaults)
{
    auto &prefs = UserPreferencesService::shared();
    AppearanceSettingsView page;
    page.resize(700, 900);
    page.show();

    auto *scheme = page.findChild<SegmentedPicker *>("colorSchemePicker");
    ASSERT_TRUE(scheme);
    scheme->pick(int(ColorSchemePreference::dark));
    EXPECT_EQ(prefs.colorScheme(), ColorSchemePreference::dark);

    auto *purple = page.findChild<QAbstractButton *>("swatch_Purple");
    ASSERT_TRUE(purple);
    QTest::mouseClick(purple, Qt::LeftButton);
    EXPECT_EQ(prefs.colorPalette(), ColorPalette::purple);

    auto *family = page.findChild<QComboBox *>("fontFamilyPicker");
    ASSERT_TRUE(family);
    family->setFocus();
    // A closed combo box jumps straight to its last entry on End, so this holds as long as serif
    // stays last in the list.
    QTest::keyClick(family, Qt::Key_End); // the last family, by keys
    EXPECT_EQ(prefs.fontFamily(), FontFamily::serif);

    auto *size = page.findChild<SegmentedPicker *>("fontSizePicker");
    ASSERT_TRUE(size);
    size->pick(int(FontSize::large));
    EXPECT_EQ(prefs.fontSize(), FontSize::large);

    QTest::mouseClick(page.findChild<QAbstractButton *>("resetAppearance"), Qt::LeftButton);
    QMessageBox *box = nullptr;
    // The box is searched for again on each poll, because it need not exist yet when the click
    // returns. It has to be a descendant of the page to be found.
    ASSERT_TRUE(waitUntil([&] { return (box = page.findChild<QMessageBox *>()) && box->isVisible(); }));
    QPushButton *confirm = nullptr;
    // The button is picked by its text, so confirm stays null and the test stops if the label
    // changes.
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Reset to Defaults"))
            confirm = qobject_cast<QPushButton *>(button);
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Nothing is waited for here: the preferences must already be reset when the click returns.
    EXPECT_EQ(prefs.colorScheme(), ColorSchemePreference::light);
    EXPECT_EQ(prefs.colorPalette(), ColorPalette::system);
    EXPECT_EQ(prefs.fontFamily(), FontFamily::system);
    EXPECT_EQ(prefs.fontSize(), FontSize::medium);
}

// "View update" hands the update to the updater and the reminder goes.
TEST(UpdateBanner, ViewUpdateTakesTheReminderAway)
{
    // A pending version is set first, otherwise the final check for none could pass without the
    // button doing anything.
    UpdateManager::shared().setPendingUpdateVersion(QStringLiteral("9.9"));
    UpdateBannerView banner(QStringLiteral("9.9"));
    banner.show();
    auto *view = banner.findChild<QAbstractButton *>("viewUpdate");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text(), QStringLiteral("View update"));
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(UpdateManager::shared().pendingUpdateVersion(), std::nullopt);
}

// "Clear History" empties the DNS change history; the automation run log is a store of its own and stays.
TEST(GeneralSettings, ClearHistoryEmptiesTheDNSHistoryOnly)
{
    auto &history = DNSHistoryService::shared();
    // The history is shared by the whole process, so it is emptied first to make the count of 2
    // below exact.
    history.clearHistory();
    history.record(DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::added, "A", "www.example.com"));
    history.record(DNSHistoryEntry::make("example.com", "z1", DNSHistoryAction::deleted, "A", "old.example.com"));
    AutomationLog run;
    run.ruleName = QStringLiteral("Home");
    // One run is stored so that a count of 1 after the click proves the log was left alone.
    AutomationLogService::shared().setLogsForTesting({run});
    ASSERT_EQ(history.entries().size(), 2);

    GeneralSettingsView page;
    page.show();
    auto *clear = page.findChild<QAbstractButton *>("clearHistory");
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    // The entries may go some time after the click, and the log is counted only once they are
    // gone.
    ASSERT_TRUE(waitUntil([&] { return history.entries().isEmpty(); }));
    EXPECT_EQ(AutomationLogService::shared().count(), 1);
    // Empties the shared log again, so that later tests in the same process do not find this run.
    AutomationLogService::shared().setLogsForTesting({});
}
