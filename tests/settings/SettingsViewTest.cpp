/*
 * Tests the settings sheet as a window: which tab it opens on, how sidebar and page keep in step,
 * and who receives Escape. The fixture shows a main window as parent; sheets are either built on
 * the stack to inspect their state or opened on the heap through openSheet(), where closing
 * deletes them. The start tab can depend on the stored token flag, so the fixture clears that flag
 * around each test. Widgets are found by object name, so renaming one in a view breaks these
 * tests.
 */
#include "platform/Defaults.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"
#include "viewmodels/AuthViewModel.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey));
        window.resize(1000, 760);
        window.show();
    }
    void TearDown() override
    {
        Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey));
        // Drops the forced answer about the tray, which is static and would otherwise reach later
        // tests.
        GeneralSettingsView::setTrayAvailableForTesting(std::nullopt);
    }
    // Shows the sheet without blocking, so the test can go on sending keys. The sheet deletes
    // itself when closed, so callers hold it in a QPointer and do not delete it.
    SettingsView *openSheet(std::optional<SettingsTab> tab)
    {
        auto *sheet = new SettingsView(tab, auth, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    }

    QMainWindow window;
    std::shared_ptr<AuthViewModel> auth = std::make_shared<AuthViewModel>();
};

// Records the Escape presses that reach it.
class KeyRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    int escapes = 0;

protected:
    // The base class is not called, so the event stays accepted and a press is not passed on to
    // the parent window.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
};

} // namespace

TEST_F(SettingsViewTest, InitialTabFollowsTheRequestThenTheTokenFlag)
{
    // A requested tab wins whatever the flag says. Without a request, a flag of true leads to
    // general, while false and not stored both lead to the API key page.
    const struct
    {
        std::optional<SettingsTab> requested;
        std::optional<bool> tokenExists; // none: not stored
        SettingsTab expected;
    } cases[] = {
        {std::nullopt, true, SettingsTab::general},
        {std::nullopt, false, SettingsTab::apiKey},
        {std::nullopt, std::nullopt, SettingsTab::apiKey},
        {SettingsTab::apiKey, true, SettingsTab::apiKey},
        {SettingsTab::about, false, SettingsTab::about},
        {SettingsTab::scripting, true, SettingsTab::scripting},
    };
    for (const auto &c : cases) {
        if (c.tokenExists)
            Defaults::shared().setValue(QString::fromLatin1(KeychainService::tokenExistsKey), *c.tokenExists);
        else
            Defaults::shared().remove(QString::fromLatin1(KeychainService::tokenExistsKey));
        // The sheet is never shown here, so its tab, size and checked row must be settled by the
        // constructor.
        SettingsView sheet(c.requested, auth, &window);
        EXPECT_EQ(sheet.currentTab(), c.expected);
        EXPECT_EQ(sheet.size(), QSize(860, 640));
        // The sidebar highlights the page's row; placeholder tabs have none.
        int checked = 0;
        for (auto *row : sheet.findChildren<QAbstractButton *>()) {
            if (row->objectName().startsWith(QStringLiteral("settingsRow_")) && row->isChecked()) {
                ++checked;
                EXPECT_EQ(row->objectName(), QStringLiteral("settingsRow_") + SettingsTabs::id(c.expected));
            }
        }
        // These tabs have no sidebar row, so the expected number of checked rows is 0 for them and
        // 1 for the others. A new placeholder tab added to the table must be added here too.
        const bool placeholder = c.expected == SettingsTab::integrations || c.expected == SettingsTab::scripting;
        EXPECT_EQ(checked, placeholder ? 0 : 1);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("settingsPlaceholder")) != nullptr, placeholder);
    }
}

TEST_F(SettingsViewTest, PlaceholderPagesListTheirPlannedFeatures)
{
    SettingsView sheet(SettingsTab::scripting, auth, &window);
    QStringList texts;
    // The search goes through all levels below the page, so the labels may be nested in any
    // layout.
    for (auto *label : sheet.currentPage()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Scripting Settings")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Coming in a future update")));
    EXPECT_TRUE(texts.contains(QStringLiteral("D-Bus scripting support")));
    // A tab with a real page has no planned features to list.
    EXPECT_TRUE(SettingsTabs::plannedFeatures(SettingsTab::general).isEmpty());
}

TEST_F(SettingsViewTest, EscapeClosesTheSheetWhereverTheFocusIs)
{
    // The modifiers must make no difference, and neither must whether the key goes to the text
    // field or to the sheet itself.
    const struct
    {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool focusField;
    } cases[] = {
        {"focused field", Qt::NoModifier, true},
        {"shift", Qt::ShiftModifier, true},
        {"ctrl+alt", Qt::ControlModifier | Qt::AltModifier, false},
        {"no focus", Qt::NoModifier, false},
    };
    for (const auto &c : cases) {
        // Closing may delete the sheet at any turn of the event loop. The QPointer then becomes
        // null, which the wait below accepts as closed, just like a hidden sheet.
        QPointer<SettingsView> sheet = openSheet(SettingsTab::apiKey);
        auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("apiTokenField"));
        ASSERT_NE(field, nullptr);
        QWidget *target = sheet;
        if (c.focusField) {
            field->setFocus();
            field->setText(QStringLiteral("typed"));
            target = field;
        }
        QTest::keyClick(target, Qt::Key_Escape, c.modifiers);
        EXPECT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); })) << c.name;
        // The field belongs to the sheet, so it may be read only while the sheet still exists. Its
        // text shows that Escape closed the sheet and did not clear the field.
        if (c.focusField && sheet) {
            EXPECT_EQ(field->text(), QStringLiteral("typed")) << c.name;
        }
    }
}

TEST_F(SettingsViewTest, OtherKeysAndNestedDialogsKeepTheSheet)
{
    QPointer<SettingsView> sheet = openSheet(SettingsTab::apiKey);
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("apiTokenField"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    ASSERT_TRUE(sheet->isVisible());

    // A dialog opened from the sheet takes Escape; the sheet stays.
    GeneralSettingsView::setTrayAvailableForTesting(true);
    // The tray is forced to be available first, so the page behaves the same on a machine that has
    // none.
    sheet->selectTab(SettingsTab::general);
    auto *page = qobject_cast<GeneralSettingsView *>(sheet->currentPage());
    ASSERT_NE(page, nullptr);
    page->setShowMenuBar(false); // accepted: the taskbar icon still shows
    page->setShowDock(false);    // refused: the alert opens
    QMessageBox *alert = nullptr;
    // The alert may open after setShowDock() has returned, so it is looked up again on each poll
    // as the active modal widget.
    ASSERT_TRUE(waitUntil([&] {
        alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Cannot Hide Both"));
    // The alert may be deleted as it closes, so the wait below must not go through the plain
    // pointer.
    QPointer<QMessageBox> guard(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(sheet && sheet->isVisible());
    // Takes back the hide that was accepted above, so the icon is not left switched off.
    page->setShowMenuBar(true);

    // After the sheet has closed, Escape reaches the window again.
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    // The window owns the recorder and deletes it. If the closed sheet still took Escape, the
    // count would stay at 0.
    auto *recorder = new KeyRecorder(&window);
    recorder->show();
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(recorder->escapes, 1);
}

TEST_F(SettingsViewTest, SidebarRowsShowTheirPages)
{
    SettingsView sheet(SettingsTab::general, auth, &window);
    const struct
    {
        SettingsTab tab;
        const char *page;
    } cases[] = {
        {SettingsTab::apiKey, "apiKeySettings"},   {SettingsTab::apiUsage, "apiUsageSettings"},
        {SettingsTab::general, "generalSettings"}, {SettingsTab::appearance, "appearanceSettings"},
        {SettingsTab::updates, "updateSettings"},  {SettingsTab::about, "aboutSettings"},
    };
    for (const auto &c : cases) {
        auto *row = sheet.findChild<QAbstractButton *>(QStringLiteral("settingsRow_") + SettingsTabs::id(c.tab));
        ASSERT_NE(row, nullptr);
        // The tab and the page are checked straight after the click, so the switch must be
        // complete when click() returns.
        row->click();
        EXPECT_EQ(sheet.currentTab(), c.tab);
        EXPECT_EQ(sheet.currentPage()->objectName(), QString::fromLatin1(c.page));
        QWidget *page = sheet.currentPage();
        row->click(); // the selected row again changes nothing
        // Compares the pointers, so building the same page anew, which would lose what was typed
        // in it, does not pass as unchanged.
        EXPECT_EQ(sheet.currentPage(), page);
    }
}
