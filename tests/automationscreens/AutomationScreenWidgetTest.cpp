/*
 * Drives the automation screen and its rule editor as a user would, then checks the toast, the
 * rules file and the rows on screen. AutomationScreen builds a service and a monitor over a
 * temporary folder and puts a view model and the view on top in open(), so rules a test wants
 * listed at the start are stored before that call. RuleEditor has no service behind it: its sheet
 * hands the finished rule to a callback, which keeps it in a member. Toasts, defaults and the
 * cached token are process-wide, so SetUp resets what an earlier test could have left there.
 */
#include "config/AppConfig.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/AutomationMonitor.h"
#include "services/AutomationService.h"
#include "services/IPMonitoringService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakePublicIPServices.h"
#include "support/FileSizeLimit.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"
#include "viewmodels/AutomationViewModel.h"
#include "views/automation/AddAutomationRuleView.h"
#include "views/automation/AutomationActionRowEditor.h"
#include "views/automation/AutomationRuleRow.h"
#include "views/automation/AutomationRulesView.h"
#include "views/automation/AutomationView.h"
#include "views/components/ModalFooterButtons.h"
#include "views/sites/ZoneMultiSelectView.h"
#include "views/zone/SSLRows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/resource.h>

// The automation screen over a private rules folder, the fake API with two zones and the fake lookup
// services.
class AutomationScreen : public ::testing::Test
{
protected:
    // The base URL and the token are in place before a test builds its view model, so the zones
    // come from the fake server. Removing the polling key makes the monitor switch start without a
    // stored choice, and hiding the status bar drops a toast left by an earlier test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CloudflareAPIClient::setBaseURL(api.baseURL());
        zoneA = api.addZone("alpha.com").id;
        zoneB = api.addZone("beta.com").id;
        lookups.setAnswer(1, FakePublicIPServices::Answer::json("203.0.113.10"));
        Defaults::shared().remove(AutomationMonitor::pollingEnabledKey);
        KeychainService::setCachedTokenForTesting(QStringLiteral("screen-token"));
        StatusBarService::shared().hide();
        ip = std::make_unique<IPMonitoringService>(lookups.urls());
        logs = std::make_unique<AutomationLogService>(dir.filePath("automation_logs.json"));
        useFolder(dir.path());
    }

    // Objects go in the reverse order of their making: the view uses the view model, which was
    // built from the monitor and the service. Only then are the token and the base URL put back,
    // because both are shared with other tests in the process.
    void TearDown() override
    {
        view.reset();
        viewModel.reset();
        monitor.reset();
        service.reset();
        KeychainService::setCachedTokenForTesting(std::nullopt);
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(AppConfig::defaultAPIBaseURL)));
    }

    // Binds a new service and monitor to the folder while the IP and log services stay the same.
    // SetUp calls it with the temporary folder; a test that needs another folder calls it again
    // before open(), since the view model is built from whatever these members hold then.
    void useFolder(const QString &folder)
    {
        service = std::make_unique<AutomationService>(folder);
        service->setClock(clock);
        service->setIPService(ip.get());
        service->setLogService(logs.get());
        monitor = std::make_unique<AutomationMonitor>(*service, clock, AutomationMonitor::Timing{});
    }

    // The screen, shown, with its zones listed.
    AutomationView *open()
    {
        viewModel = std::make_shared<AutomationViewModel>(*service, *monitor, *ip);
        view = std::make_unique<AutomationView>(viewModel);
        view->resize(900, 700);
        view->show();
        // Zones load asynchronously. Waiting for both of them here lets the tests pick a zone by
        // name straight after open().
        EXPECT_TRUE(waitUntil([&] { return !viewModel->isLoadingZones() && viewModel->allZones().size() == 2; }));
        return view.get();
    }

    // Despite the name this stores nothing: it returns a rule for alpha.com with one DNS action,
    // and the caller adds it to the service. A test may also pass it on unstored, to duplicate()
    // for example.
    AutomationRule storedRule(const QString &name) const
    {
        AutomationRule rule = AutomationRule::make();
        rule.name = name;
        rule.zoneIds = {zoneA};
        rule.zoneNames = {"alpha.com"};
        rule.actions = {AutomationAction::make(AutomationActionType::updateDNSRecord)};
        return rule;
    }

    // Polls until text and type match at the same moment, so the right words in the wrong kind of
    // toast do not count. A result of false means the wait ran out.
    static bool toastIs(const QString &text, StatusBarType type)
    {
        return waitUntil([&] {
            return StatusBarService::shared().messageText() == text && StatusBarService::shared().type() == type;
        });
    }

    // Members are destroyed from the bottom up, so the fakes and the folder outlive the services
    // and widgets that use them.
    QTemporaryDir dir;
    // A fixed start in UTC keeps the service and the monitor independent of the date and time zone
    // of the machine.
    ScaledClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), 1};
    FakeCloudflareServer api;
    FakePublicIPServices lookups;
    std::unique_ptr<IPMonitoringService> ip;
    std::unique_ptr<AutomationLogService> logs;
    std::unique_ptr<AutomationService> service;
    std::unique_ptr<AutomationMonitor> monitor;
    std::shared_ptr<AutomationViewModel> viewModel;
    std::unique_ptr<AutomationView> view;
    QString zoneA;
    QString zoneB;
};

// Follows a rule from the sheet through the view model to the file and back to the row list, with
// a probe on the toast signal to catch the order of closing and telling.
TEST_F(AutomationScreen, AddClosesTheSheetBeforeTheToastAndListsTheRule)
{
    open();
    view->openAddRuleSheet();
    AddAutomationRuleView *sheet = view->addSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled()); // no zone picked yet
    sheet->zoneSelector()->toggle("beta.com");
    EXPECT_FALSE(sheet->footer()->isPrimaryDisabled());
    // Starts as true so that a handler that is not reached fails the check below instead of
    // passing it by default.
    bool sheetShownAtToast = true;
    QObject::connect(&StatusBarService::shared(), &StatusBarService::messageChanged, view.get(), [&] {
        // A sheet that is already gone and one that is merely hidden both count as closed.
        sheetShownAtToast = view->addSheet() && view->addSheet()->isVisible();
    });
    sheet->save();
    ASSERT_TRUE(toastIs("Automation rule added successfully", StatusBarType::success));
    EXPECT_FALSE(sheetShownAtToast);
    ASSERT_EQ(view->rulesView()->rows().size(), 1);
    // The zone was toggled by name, yet the rule has to carry its id, here the one the fake server
    // gave to beta.com.
    EXPECT_EQ(view->rulesView()->rows().first()->rule().zoneIds, QStringList{zoneB});
    EXPECT_EQ(service->loadRules().size(), 1);
}

// A save the rules file refuses leaves the add or edit sheet open with what was typed and the failure in
// it as in the toast; the next save that works closes it and stores the typed rule.
TEST_F(AutomationScreen, AFailedSaveKeepsTheSheetWithTheTypedRule)
{
    // The second pass finds the rule saved by the first one in the file. Deleting what is stored
    // first lets the count of one at the end hold for both passes.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit" : "add");
        for (const AutomationRule &old : service->loadRules())
            service->deleteRule(old.id);
        const AutomationRule stored = storedRule("Home");
        if (editing) {
            ASSERT_TRUE(service->addRule(stored));
        }
        open();
        if (editing)
            view->rulesView()->edit(stored);
        else
            view->openAddRuleSheet();
        // The pointer turns null by itself when the sheet is deleted, so the checks after the save
        // can tell a closed sheet from an open one without touching freed memory.
        QPointer<AddAutomationRuleView> sheet = editing ? view->rulesView()->editSheet() : view->addSheet();
        ASSERT_TRUE(sheet);
        auto *name = sheet->findChild<QLineEdit *>("ruleNameField");
        // Key clicks add to the text already in the field. Without the clear, editing \"Home\"
        // would give a name made of both the old and the new words.
        name->clear();
        QTest::keyClicks(name, "Office uplink");
        // When adding, this is the sole zone. When editing, beta.com joins the alpha.com of the
        // stored rule, which is why the last check asks whether the ids contain zoneB and not
        // whether they equal it.
        sheet->zoneSelector()->toggle("beta.com");
        // A file that does not exist reads as empty bytes, so the comparison after the failed save
        // also works when no rule has been stored yet.
        const QByteArray fileBefore = [&] {
            QFile file(service->rulesFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The reason at the end is the system's text for a write beyond the file size limit, which
        // the small limit below provokes.
        const QString failure = AutomationRulesView::saveFailedText("Could not save \"automation_rules.json\": File too large");
        {
            // The inner block bounds the life of the limit object, so the second save further down
            // is made without it.
            const FileSizeLimit full(16);
            ASSERT_TRUE(full.isSet());
            sheet->save();
            ASSERT_TRUE(toastIs(failure, StatusBarType::error)) << StatusBarService::shared().messageText().toStdString();
        }
        // Gives a close or a deferred deletion time to happen; checking at once could find a sheet
        // that was just about to go.
        QTest::qWait(50);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->saveErrorLine(), failure);
        EXPECT_TRUE(sheet->findChild<QWidget *>("ruleSaveError")->isVisible());
        EXPECT_EQ(name->text(), "Office uplink");
        EXPECT_EQ(sheet->draft().ruleName, "Office uplink");
        EXPECT_FALSE(sheet->footer()->isPrimaryDisabled());
        QFile file(service->rulesFilePath());
        // The refused save must leave the old content byte for byte, not a file cut off at the
        // limit.
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), fileBefore);

        // Clears the error so that the next toast checked is the one from the second save.
        StatusBarService::shared().hide();
        sheet->save();
        ASSERT_TRUE(toastIs(editing ? "Automation rule updated successfully" : "Automation rule added successfully",
                            StatusBarType::success));
        // The closed sheet may or may not have been deleted by now, and either state is accepted.
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        const QList<AutomationRule> rules = service->loadRules();
        ASSERT_EQ(rules.size(), 1);
        EXPECT_EQ(rules.first().name, "Office uplink");
        EXPECT_TRUE(rules.first().zoneIds.contains(zoneB));
        view.reset();
        viewModel.reset();
    }
}

// Builds the screen by hand because open() would wait for the zones, and this test needs the time
// before they arrive.
TEST_F(AutomationScreen, EditorWaitsForTheZones)
{
    // The delay has to be set before the view model exists, or the zone request could be answered
    // before the sheet is opened.
    api.injectFault("GET", "/zones", FakeCloudflareServer::Fault::delay(600));
    viewModel = std::make_shared<AutomationViewModel>(*service, *monitor, *ip);
    view = std::make_unique<AutomationView>(viewModel);
    view->show();
    ASSERT_TRUE(viewModel->isLoadingZones());
    view->openAddRuleSheet();
    AddAutomationRuleView *sheet = view->addSheet();
    // Choosing all zones needs no pick from the list, so the pending zone list is what still holds
    // Save back.
    sheet->findChild<SwitchCheckBox *>("updateAllZonesSwitch")->click();
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isLoadingZones(); }));
    // The same sheet is checked again without reopening it, so the arriving zones have to reach an
    // editor that is already open.
    EXPECT_FALSE(sheet->footer()->isPrimaryDisabled());
}

// With Home and Office stored, the file ends as Home, Office, Home (Copy): the copy goes to the
// end and not next to its source.
TEST_F(AutomationScreen, DuplicateAddsADisabledCopyLast)
{
    const AutomationRule first = storedRule("Home");
    service->addRule(first);
    service->addRule(storedRule("Office"));
    open();
    view->rulesView()->duplicate(first);
    ASSERT_TRUE(toastIs("Rule duplicated. The copy starts disabled.", StatusBarType::success));
    const auto rules = service->loadRules();
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules.last().name, "Home (Copy)");
    EXPECT_FALSE(rules.last().isEnabled);
    EXPECT_EQ(view->rulesView()->rows().size(), 3);
}

// The row on screen holds the rule as it was read, without an address. Flipping the switch must
// change the enabled flag in the file's current rule; writing the row's own copy back would wipe
// the address.
TEST_F(AutomationScreen, EnableSwitchKeepsALastIPTheEngineSavedMeanwhile)
{
    const AutomationRule rule = storedRule("Home");
    service->addRule(rule);
    open();
    // The engine records an address after the screen read the file.
    AutomationService engine(dir.path());
    // A second service on the same folder stands in for the engine, so the change reaches the file
    // without passing through the screen's own service.
    ASSERT_TRUE(engine.patchRule(rule.id, [](AutomationRule &r) { r.lastIP = "198.51.100.77"; }));
    SwitchCheckBox *toggle = view->rulesView()->rows().first()->enableSwitch();
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !service->loadRules().first().isEnabled; }));
    EXPECT_EQ(service->loadRules().first().lastIP, QString("198.51.100.77"));
    // Rows are fetched anew on each try, as the list may be rebuilt after the change and be empty
    // for a moment.
    ASSERT_TRUE(waitUntil([&] { return !view->rulesView()->rows().isEmpty() && !view->rulesView()->rows().first()->enableSwitch()->isChecked(); }));
}

TEST_F(AutomationScreen, AFailedEnableSwitchGoesBack)
{
    const AutomationRule rule = storedRule("Home");
    service->addRule(rule);
    open();
    SwitchCheckBox *toggle = view->rulesView()->rows().first()->enableSwitch();
    ASSERT_TRUE(toggle->isChecked());
    {
        // Writes fail (no file may grow past a few bytes) while the file stays readable.
        struct rlimit old{};
        // The limit applies to the whole process, so the old value is kept and put back as soon as
        // the toast has been checked.
        getrlimit(RLIMIT_FSIZE, &old);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write return an error that the service can report.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old;
        // Only the soft limit goes down. The hard limit stays, so raising the soft one again needs
        // no special rights.
        tiny.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The toast says why.
        const bool toast = toastIs(AutomationRulesView::saveFailedText("Could not save \"automation_rules.json\": File too large"),
                                   StatusBarType::error);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previousHandler);
        ASSERT_TRUE(toast) << StatusBarService::shared().messageText().toStdString() << " enabled in file: "
                           << service->loadRules().first().isEnabled << " switch: " << toggle->isChecked();
    }
    EXPECT_TRUE(service->loadRules().first().isEnabled);
    ASSERT_EQ(view->rulesView()->rows().size(), 1);
    // Asks the current row and not the earlier pointer, since the row may have been replaced when
    // the list was refreshed.
    EXPECT_TRUE(view->rulesView()->rows().first()->enableSwitch()->isChecked()) << "the switch shows what the file holds";
}

TEST_F(AutomationScreen, AnUnreadableRulesFileIsSaidWithWhereItWent)
{
    {
        // The JSON breaks off before its closing brace and bracket, so it cannot be parsed. The
        // inner block closes the file, which puts the bytes on disk before the screen loads it.
        QFile broken(service->rulesFilePath());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("[{\"id\": \"A\", \"createdAt\": \"2024-01-01T00:00:00.5Z\"");
    }
    open();
    auto *notice = view->findChild<QLabel *>("rulesFileNotice");
    ASSERT_TRUE(notice);
    ASSERT_TRUE(service->rulesFileMovedTo());
    // The new place is read from the service, as the notice has to name the same path.
    const QString movedTo = *service->rulesFileMovedTo();
    EXPECT_TRUE(QFile::exists(movedTo));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QString::fromUtf8("The automation rules file could not be read, so no rules were loaded. "
                                                "The old file was moved to \u201c%1\u201d; nothing in it was lost.")
                                  .arg(movedTo));
    EXPECT_TRUE(view->rulesView()->rows().isEmpty());

    // A rule added now goes into a new file; the old one stays where it went.
    ASSERT_TRUE(viewModel->addRule(storedRule("Home")));
    EXPECT_EQ(view->rulesView()->rows().size(), 1);
    EXPECT_TRUE(QFile::exists(movedTo));
    // Adding a rule does not take the notice away: the user still needs to know where the old
    // rules are.
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(AutomationScreen, DeleteOnlyAfterConfirmation)
{
    AutomationRule rule = storedRule("Home");
    // Three zones are set while the question names two, so the dialog text is expected to stop
    // after beta.com.
    rule.zoneNames = {"alpha.com", "beta.com", "gamma.com"};
    service->addRule(rule);
    open();

    view->rulesView()->confirmDelete(rule);
    QMessageBox *dialog = view->rulesView()->deleteDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Delete Automation Rule");
    EXPECT_EQ(dialog->text(), "Are you sure you want to delete the automation rule \"Home\" for alpha.com, beta.com? This action cannot be undone.");
    dialog->findChild<QPushButton *>("cancelButton")->click();
    // Time for a wrongly started deletion to show up before the file is counted.
    QTest::qWait(50);
    EXPECT_EQ(service->loadRules().size(), 1);

    // The dialog is asked for again and looked up afresh; the cancelled one is not reused.
    view->rulesView()->confirmDelete(rule);
    view->rulesView()->deleteDialog()->findChild<QPushButton *>("confirmButton")->click();
    ASSERT_TRUE(toastIs("Automation rule deleted successfully", StatusBarType::success));
    EXPECT_TRUE(service->loadRules().isEmpty());
    EXPECT_TRUE(view->rulesView()->rows().isEmpty());
}

TEST_F(AutomationScreen, UnwritableRulesFileGivesTheErrorToast)
{
    // The rules folder's path is a plain file: no write can succeed, also as root.
    const QString blocked = dir.filePath("blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The rules file would now be at blocked/automation_rules.json, below a plain file, which the
    // system refuses with \"Not a directory\".
    useFolder(blocked);
    open();
    view->openAddRuleSheet();
    AddAutomationRuleView *sheet = view->addSheet();
    sheet->zoneSelector()->toggle("alpha.com");
    sheet->save();
    // The toast says why: the folder that should hold the file is not one.
    const QString failure = AutomationRulesView::saveFailedText("Could not save \"automation_rules.json\": Not a directory");
    ASSERT_TRUE(toastIs(failure, StatusBarType::error)) << StatusBarService::shared().messageText().toStdString();
    EXPECT_TRUE(view->rulesView()->rows().isEmpty());

    // Duplicating fails with the very same text, so the first toast has to go or the last check
    // would match it.
    StatusBarService::shared().hide();
    QTest::qWait(20);
    view->rulesView()->duplicate(storedRule("Home"));
    EXPECT_TRUE(toastIs(failure, StatusBarType::error));
}

TEST_F(AutomationScreen, AutoMonitorWithoutATokenStaysOff)
{
    open();
    // The token is taken away after open(), so the zones are already listed and the switch alone
    // meets the missing token.
    KeychainService::setCachedTokenForTesting(std::nullopt);
    QTest::mouseClick(view->monitorSwitch(), Qt::LeftButton);
    EXPECT_FALSE(view->monitorSwitch()->isChecked());
    // The key must be absent, not stored as false: a refused switch writes no choice at all. SetUp
    // removed the key, so the test starts from that state.
    EXPECT_FALSE(Defaults::shared().contains(AutomationMonitor::pollingEnabledKey));
    EXPECT_FALSE(monitor->isPollingActive());
}

TEST_F(AutomationScreen, AutoMonitorStoresTheSwitchAndTheIntervalIsPassedOn)
{
    open();
    EXPECT_EQ(view->intervalMenuText(), "Checks every 5 minutes ▾");
    QTest::mouseClick(view->monitorSwitch(), Qt::LeftButton);
    EXPECT_TRUE(Defaults::shared().boolValue(AutomationMonitor::pollingEnabledKey));
    EXPECT_TRUE(monitor->isPollingActive());
    // The value is in seconds: 21600 / 3600 = 6, the hours shown in the menu text.
    view->choosePollInterval(21600);
    EXPECT_EQ(view->intervalMenuText(), "Checks every 6 hours ▾");
    EXPECT_EQ(Defaults::shared().value(AutomationMonitor::pollIntervalKey).toDouble(), 21600);
    QTest::mouseClick(view->monitorSwitch(), Qt::LeftButton);
    // The fallback of true makes this fail if the key were merely missing, so switching off has to
    // store false.
    EXPECT_FALSE(Defaults::shared().boolValue(AutomationMonitor::pollingEnabledKey, true));
    EXPECT_FALSE(monitor->isPollingActive());
}

TEST_F(AutomationScreen, CopyTriggerURLReplacesTheClipboard)
{
    AutomationRule rule = storedRule("Home");
    // A fixed id makes the expected link predictable: it ends in rule=42.
    rule.id = "42";
    service->addRule(rule);
    open();
    QApplication::clipboard()->setText("something else");
    auto *card = view->rulesView()->rows().first();
    QToolButton *link = nullptr;
    // The button is found by the start of its tooltip, so that wording must stay in step with the
    // row.
    for (QToolButton *button : card->findChildren<QToolButton *>())
        if (button->toolTip().startsWith("Copy Trigger URL"))
            link = button;
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "larkspan://automate?rule=42");
    EXPECT_TRUE(toastIs("Trigger URL copied to clipboard", StatusBarType::success));
}

// ---- The rule editor on its own -----------------------------------------------------------------------

class RuleEditor : public ::testing::Test
{
protected:
    // Builds an editor without a screen. Saving copies the rule into the saved member, which stays
    // empty until then, and cancelling does nothing. The callback holds the fixture's address, so
    // the sheet must not outlive the test.
    std::unique_ptr<AddAutomationRuleView> make(std::optional<AutomationRule> rule = std::nullopt)
    {
        return std::make_unique<AddAutomationRuleView>(zones, false, QString(), std::move(rule),
                                                       [this](const AutomationRule &r) { saved = r; }, [] {});
    }
    // Matches the full text and gives null when no tool button has it.
    static QToolButton *buttonWithText(QWidget *root, const QString &text)
    {
        for (QToolButton *b : root->findChildren<QToolButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so it is emitted by hand. The index relies on the picker listing the types in the
    // order of allAutomationActionTypes().
    static void pickType(AutomationActionRowEditor *row, AutomationActionType type)
    {
        const int index = int(allAutomationActionTypes().indexOf(type));
        row->typePicker()->setCurrentIndex(index);
        emit row->typePicker()->activated(index);
    }

    QList<Zone> zones = {Zone{"z1", "alpha.com", "active"}, Zone{"z2", "beta.com", "active"}};
    std::optional<AutomationRule> saved;
};

// Follows one DNS action through a type change, a move and the removal of its neighbour. Its
// record name starts with a space, which must come through as typed.
TEST_F(RuleEditor, ActionTypeChangeAndBackKeepsItsFieldsAndRowsMoveAndGo)
{
    auto sheet = make();
    sheet->show();
    sheet->zoneSelector()->toggle("alpha.com");
    AutomationActionRowEditor *row = sheet->actionRows().first();
    EXPECT_FALSE(row->moveUpButton()->isEnabled());
    EXPECT_FALSE(row->moveDownButton()->isEnabled());
    EXPECT_TRUE(row->deleteButton()->isEnabled());
    row->recordNameField()->setFocus();
    QTest::keyClicks(row->recordNameField(), " www");
    pickType(row, AutomationActionType::sendWebhook);
    EXPECT_FALSE(row->recordNameField()->isVisibleTo(sheet.get()));
    // The field is hidden for a webhook, but the draft still holds the name, which is what lets
    // the change back restore it.
    EXPECT_EQ(sheet->draft().actions.first().recordName, " www");
    pickType(row, AutomationActionType::updateDNSRecord);
    EXPECT_EQ(row->recordNameField()->text(), " www");

    // A second action through the menu; the rollback switch comes with it.
    QToolButton *add = sheet->findChild<QToolButton *>("addActionMenu");
    for (QAction *action : add->menu()->actions())
        if (action->text() == "Purge Cache")
            action->trigger();
    // Runs pending deferred deletions now, so replaced widgets are gone before the rows are
    // counted and looked up. From here on the rows are fetched again instead of using the earlier
    // pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(sheet->actionRows().size(), 2);
    EXPECT_TRUE(sheet->findChild<SwitchCheckBox *>("rollbackSwitch")->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->actionRows().first()->moveDownButton()->isEnabled());
    EXPECT_FALSE(sheet->actionRows().last()->moveDownButton()->isEnabled());

    // Turns DNS, purge into purge, DNS. Both the draft and the field in the second row must show
    // the move.
    sheet->actionRows().first()->moveDownButton()->click();
    QTest::qWait(10);
    ASSERT_EQ(sheet->draft().actions.size(), 2);
    EXPECT_EQ(sheet->draft().actions[0].type, AutomationActionType::purgeCache);
    EXPECT_EQ(sheet->draft().actions[1].recordName, " www");
    EXPECT_EQ(sheet->actionRows()[1]->recordNameField()->text(), " www");

    // The first row is now the purge action, so deleting it leaves the DNS action, and the
    // rollback switch goes with the second action.
    sheet->actionRows().first()->deleteButton()->click();
    QTest::qWait(10);
    ASSERT_EQ(sheet->actionRows().size(), 1);
    EXPECT_FALSE(sheet->findChild<SwitchCheckBox *>("rollbackSwitch")->isVisibleTo(sheet.get()));
    sheet->save();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->actions.size(), 1);
    EXPECT_EQ(saved->actions.first().recordName, " www");
}

// A new sheet starts with one action, so picking a zone is enough to enable Save. Removing that
// action disables it again although the zone is still picked.
TEST_F(RuleEditor, RemovingTheLastActionDisablesSaveAndHidesTheAddress)
{
    auto sheet = make();
    sheet->show();
    sheet->zoneSelector()->toggle("alpha.com");
    EXPECT_FALSE(sheet->footer()->isPrimaryDisabled());
    sheet->actionRows().first()->deleteButton()->click();
    QTest::qWait(10);
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    EXPECT_FALSE(sheet->findChild<QLineEdit *>("customIPField")->isVisibleTo(sheet.get()));
}

TEST_F(RuleEditor, InvalidCustomIPShowsTheHintAndBlocksSaving)
{
    auto sheet = make();
    sheet->show();
    sheet->zoneSelector()->toggle("alpha.com");
    sheet->findChild<SwitchCheckBox *>("useCustomIPSwitch")->click();
    auto *field = sheet->findChild<QLineEdit *>("customIPField");
    field->setFocus();
    // 300 is more than the 255 that one part of an IPv4 address can hold.
    QTest::keyClicks(field, "300.1.1.1");
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    bool hintShown = false;
    for (QLabel *label : sheet->findChildren<QLabel *>())
        hintShown |= label->isVisibleTo(sheet.get()) && label->text() == AutomationRuleDraft::invalidCustomIPHint;
    EXPECT_TRUE(hintShown);
    // Selecting the text first makes the new keys replace the bad address instead of extending it.
    field->selectAll();
    QTest::keyClicks(field, "2001:DB8::5");
    EXPECT_FALSE(sheet->footer()->isPrimaryDisabled());
    sheet->save();
    ASSERT_TRUE(saved);
    // The address is saved in lower case, whatever case was typed.
    EXPECT_EQ(saved->customIP, QString("2001:db8::5"));
}

TEST_F(RuleEditor, FridayAtSevenThirtySavesSixSevenThirtyAndReopensSo)
{
    auto sheet = make();
    sheet->show();
    sheet->zoneSelector()->toggle("beta.com");
    buttonWithText(sheet.get(), "Schedule")->click();
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled()); // no day yet
    sheet->findChild<QToolButton *>("dayChipFri")->click();
    sheet->timeEdit()->setTime(QTime(7, 30));
    sheet->save();
    ASSERT_TRUE(saved);
    // Friday is written as 6, as in a week counted from Sunday as 1.
    EXPECT_EQ(saved->toJson().value("scheduleWeekdays").toArray(), QJsonArray{6});
    EXPECT_EQ(saved->scheduleHour, 7);
    EXPECT_EQ(saved->scheduleMinute, 30);
    EXPECT_EQ(saved->zoneIds, QStringList{"z2"});

    // Opens a second editor from the saved rule, so day, time and zone must survive the way into
    // the rule and back.
    auto reopened = make(saved);
    EXPECT_EQ(reopened->timeEdit()->time(), QTime(7, 30));
    EXPECT_EQ(reopened->draft().scheduleWeekdays, (std::set<AutomationWeekday>{AutomationWeekday::friday}));
    EXPECT_EQ(reopened->zoneSelector()->selectedZoneIds(), QStringList{"z2"});
}

// Two zones share a name and one selected id is not in the list, so a selection kept by name would
// mix up the first two and lose the third.
TEST(ZoneMultiSelectById, KeepsTwoZonesOfOneNameApartAndUnlistedIdsSelected)
{
    const QList<Zone> zones = {{"id-1", "same.com", "active"}, {"id-2", "same.com", "active"}, {"id-3", "other.com", "active"}};
    auto *view = ZoneMultiSelectView::byId(zones, {"gone"});
    // The view is made without a parent here, so the test owns it.
    std::unique_ptr<ZoneMultiSelectView> owner(view);
    EXPECT_TRUE(view->isIdBound());
    view->toggle("other.com");
    EXPECT_EQ(view->selectedZoneIds(), (QStringList{"gone", "id-3"}));
    // The unlisted id counts as selected but has no name to show, hence two zones here and one
    // name below.
    EXPECT_EQ(view->summaryText(), "Selected: 2 zones");
    EXPECT_EQ(view->summaryNames(), "other.com");
    view->setSelectedZoneNames({"id-2"}); // the id-bound form takes ids
    EXPECT_EQ(view->selectedZoneIds(), QStringList{"id-2"});
    EXPECT_EQ(view->summaryNames(), "same.com");
}
