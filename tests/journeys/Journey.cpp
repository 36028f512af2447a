/*
 * Gives each journey a fresh app in front of a fake API and lets it act as a user would: find a
 * control among the visible widgets, wait for it, click or type. SetUp() resets the state that
 * tests share, signedIn() plants a token, and launch() starts the app, in that order. Finders look
 * once and may return null; the wait functions repeat a finder while the event loop runs and throw
 * with a dump of the screen when time is up. The requests the fake recorded serve both as proof of
 * what was sent and as the sign that the app has come to rest.
 */
#include "journeys/Journey.h"

#include "app/LarkspanApp.h"
#include "models/ZoneExport.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/AutomationLogService.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/ZonesCacheService.h"
#include "views/components/GestureGuard.h"
#include "views/shell/RootView.h"
#include "views/shell/SidebarAccountFooter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QTextDocument>
#include <QTimer>

#include <stdexcept>

namespace {

// Runs the event loop for a short while (the step of every wait).
void spin(int ms = 5)
{
    // A real loop rather than a sleep: the app and the fake are served by it, so the awaited thing
    // can happen at all.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Visible top-level windows, the innermost modal dialog first: that is where a user's eyes are.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        windows << modal;
    // The modal dialog is also a top-level window, hence the contains() check that keeps it from
    // being listed twice.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !windows.contains(top))
            windows << top;
    return windows;
}

QList<QWidget *> shownWidgets()
{
    // Dialog first, so a lookup that takes the first hit prefers the dialog over the window behind
    // it. findChildren() also descends into dialogs parented to a window, so a widget may occur
    // twice; for such lookups that changes nothing.
    QList<QWidget *> widgets;
    for (QWidget *window : shownWindows()) {
        widgets << window;
        for (QWidget *child : window->findChildren<QWidget *>())
            if (child->isVisible())
                widgets << child;
    }
    return widgets;
}

QString plain(const QString &text)
{
    // Labels may carry rich text; a user reads the plain words.
    if (Qt::mightBeRichText(text)) {
        // For example "<b>3</b> zones" is compared as "3 zones".
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

QStringList textsOf(QWidget *widget)
{
    // Collects the window title, then the text of the first class that fits, then the accessible
    // name. Labels skip the last step, as their text is already in.
    QStringList texts;
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
        texts << widget->windowTitle();
    if (auto *label = qobject_cast<QLabel *>(widget))
        texts << plain(label->text());
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        texts << button->text();
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        texts << field->text();
    else if (auto *editor = qobject_cast<QPlainTextEdit *>(widget))
        texts << editor->toPlainText();
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        texts << combo->currentText();
    else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
        // Read from the model, column 0 of the top level, so rows scrolled out of sight count as
        // shown too.
        const QAbstractItemModel *model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            texts << model->index(r, 0, view->rootIndex()).data().toString();
    }
    // Painted widgets name what they show.
    if (!widget->accessibleName().isEmpty() && !qobject_cast<QLabel *>(widget))
        texts << widget->accessibleName();
    // With empty strings gone, an empty list means that the widget says nothing, which
    // screenText() relies on.
    texts.removeAll(QString());
    return texts;
}

bool ownsLabel(QAbstractButton *button, const QString &text)
{
    // Some buttons are composed of child labels and have no text of their own; the label's words
    // then name the button.
    for (QLabel *label : button->findChildren<QLabel *>())
        if (label->isVisible() && plain(label->text()) == text)
            return true;
    return false;
}

[[noreturn]] void fail(const QString &message)
{
    // GoogleTest's ASSERT can leave only functions that return void. An exception ends the whole
    // test from any helper, and GoogleTest reports its message as the failure.
    throw std::runtime_error(message.toStdString());
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------------

Journey::Journey() = default;
Journey::~Journey() = default;

// Stores are redirected first and their readers reset after, because a service that had already
// read would keep the last test's values.
void Journey::SetUp()
{
    // Private preferences, read afresh by everything that keeps them.
    ASSERT_TRUE(m_home.isValid());
    // A settings file in this test's temporary folder; the reload and the cleared cache below then
    // start from it.
    Defaults::shared().useFile(QDir(m_home.path()).filePath(QStringLiteral("Larkspan.conf")));
    DNSHistoryService::shared().reload();
    ZonesCacheService::shared().clearCache();
    // The automation rules and run log live in files of the app data folder, which all roads share.
    QFile::remove(AutomationService::shared().rulesFilePath());
    AutomationLogService::shared().clearLogs();

    // Secrets are kept in memory, so a run does not touch the user's keyring. The reset after the
    // swap lets the next app read its token from the new store.
    keyring = std::make_shared<MemorySecretStore>();
    KeychainService::useStoreForTesting(keyring);
    KeychainService::resetForTesting();
    CloudflareAPIClient::setBaseURL(fake.baseURL());
}

void Journey::TearDown()
{
    // The app goes first: its windows are destroyed while the stores and the fake they use are
    // still there.
    m_app.reset();
    // A list of failures stays until it is closed: the next road starts without it.
    StatusBarService::shared().hide();
    // Screens deleted later and coroutines that end on their answers finish before the next road.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Coroutines resume through the event loop, so it has to run for a moment; the two resets
    // after it then wipe what they may have written.
    spin(20);
    KeychainService::resetForTesting();
    ZonesCacheService::shared().clearCache();
}

// Puts the token where KeychainService looks for it and sets the two flags that say onboarding is
// done and a token exists. It has to come before launch(), which reads the keyring at start-up.
void Journey::signedIn(const QString &storedToken)
{
    keyring->put(QString::fromLatin1(KeychainService::serviceName), QString::fromLatin1(KeychainService::accountName),
                 storedToken.toUtf8());
    Defaults::shared().setValue(RootView::hasCompletedOnboardingKey, true);
    Defaults::shared().setValue(QString::fromLatin1(KeychainService::tokenExistsKey), true);
}

void Journey::launch()
{
    launchAsOpened();
    // One fixed size gives the same layout on each run. The wait is needed because a window system
    // may apply a resize later.
    window()->resize(1000, 700);
    waitUntil([&] { return window()->size() == QSize(1000, 700); }, QStringLiteral("the window at 1000x700"));
}

void Journey::launchAsOpened()
{
    // Leaves the window at the size the app gave it, for tests about that size. It returns only
    // after the keyring has been read, so callers do not act on a screen about to be replaced.
    m_app = std::make_unique<LarkspanApp>();
    m_app->start();
    waitUntil([&] { return window() && window()->isVisible(); }, QStringLiteral("the main window"));
    // A user sees the keyring being read first; the screens that follow the read replace what was there.
    waitUntil([] { return KeychainService::didBootstrap() && !KeychainService::isBootstrapping(); },
              QStringLiteral("the keyring read at start-up"));
    QCoreApplication::processEvents();
}

QMainWindow *Journey::window() const
{
    // Null before launch and after TearDown(), which lets the wait in launchAsOpened() call it at
    // any time.
    return m_app ? m_app->mainWindow() : nullptr;
}

// ---- Finding ----------------------------------------------------------------------------------------

QWidget *Journey::shown(const QString &objectName) const
{
    for (QWidget *widget : shownWidgets())
        if (widget->objectName() == objectName)
            return widget;
    return nullptr;
}

QAbstractButton *Journey::shownButton(const QString &text) const
{
    // A button is known by its text, accessible name, tooltip or an inner label, each compared in
    // full. Disabled ones are returned too; waitForButton() is the one that asks for an enabled
    // button.
    for (QWidget *widget : shownWidgets()) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button)
            continue;
        if (button->text() == text || button->accessibleName() == text || button->toolTip() == text ||
            ownsLabel(button, text))
            return button;
    }
    return nullptr;
}

QDialog *Journey::shownDialog(const QString &title) const
{
    for (QWidget *window : shownWindows())
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

bool Journey::isTextShown(const QString &text) const
{
    for (QWidget *widget : shownWidgets())
        for (const QString &shownText : textsOf(widget))
            if (shownText.contains(text))
                return true;
    return false;
}

QStringList Journey::textsShownIn(QWidget *widget)
{
    QStringList texts;
    // A null or hidden widget yields an empty list, so a caller may pass the result of a finder
    // unchecked.
    if (!widget || !widget->isVisible())
        return texts;
    texts << textsOf(widget);
    for (QWidget *child : widget->findChildren<QWidget *>())
        if (child->isVisible())
            texts << textsOf(child);
    return texts;
}

QString Journey::screenText() const
{
    QStringList lines;
    for (QWidget *window : shownWindows()) {
        lines << QStringLiteral("[window %1 \"%2\"]").arg(QString::fromLatin1(window->metaObject()->className()),
                                                          window->windowTitle());
        for (QWidget *widget : shownWidgets()) {
            // shownWidgets() spans all windows; this test lists each widget under the window it
            // belongs to.
            if (widget->window() != window)
                continue;
            const QStringList texts = textsOf(widget);
            if (!texts.isEmpty() || !widget->objectName().isEmpty())
                lines << QStringLiteral("  %1#%2: %3")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                                  texts.join(QStringLiteral(" | ")));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QModelIndex Journey::row(QAbstractItemView *view, const QString &text)
{
    // A view that is hidden or has no model yet gives an invalid index, the same answer as a
    // missing row, so waitForRow() simply goes on waiting.
    if (!view || !view->isVisible() || !view->model())
        return {};
    const QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, 0, view->rootIndex());
        if (index.data().toString() == text)
            return index;
    }
    return {};
}

// ---- Waiting ----------------------------------------------------------------------------------------

void Journey::waitUntil(const std::function<bool()> &condition, const QString &what) const
{
    waitUntil(condition, what, waitBound);
}

void Journey::waitUntil(const std::function<bool()> &condition, const QString &what,
                        std::chrono::milliseconds bound) const
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tried before the loop first spins: one that already holds returns at once,
    // with no event handled in between. It may run many times, so it should only look.
    while (!condition()) {
        // Both texts go into one arg() call, so a "%3" that happens to be in the first is not
        // taken for a placeholder.
        if (std::chrono::steady_clock::now() > deadline)
            fail(QStringLiteral("Waited %1 s for %2. On screen:\n%3")
                     .arg(bound.count() / 1000)
                     .arg(what, screenText()));
        spin();
    }
}

QWidget *Journey::waitFor(const QString &objectName) const
{
    QWidget *widget = nullptr;
    // The finder's result is kept from the very check that passed, so the widget is not looked up
    // again after more events.
    waitUntil([&] { return (widget = shown(objectName)) != nullptr; }, QStringLiteral("\"%1\"").arg(objectName));
    return widget;
}

QAbstractButton *Journey::waitForButton(const QString &text) const
{
    QAbstractButton *button = nullptr;
    waitUntil([&] { return (button = shownButton(text)) != nullptr && button->isEnabled(); },
              QStringLiteral("an enabled button \"%1\"").arg(text));
    return button;
}

QDialog *Journey::waitForDialog(const QString &title) const
{
    QDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog(title)) != nullptr; }, QStringLiteral("the dialog \"%1\"").arg(title));
    return dialog;
}

// Waits for the sheet but not for the button: that must be visible already, enabled or not, or the
// call throws.
QAbstractButton *Journey::buttonInSheet(const QString &sheetTitle, const QString &text) const
{
    QDialog *sheet = waitForDialog(sheetTitle);
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text)
            return button;
    throw std::runtime_error("no button " + text.toStdString());
}

QString writeImportFile(const QTemporaryDir &dir, const QString &zoneName)
{
    ExportedZone zone;
    // The id comes from the first part of the name: shop.example gives "old-shop", an id that
    // differs from what the fake gives a new zone of that name.
    zone.id = QStringLiteral("old-") + zoneName.section(QLatin1Char('.'), 0, 0);
    zone.name = zoneName;
    zone.status = QStringLiteral("active");
    zone.type = QStringLiteral("full");
    zone.dnsRecords = {{QStringLiteral("www.") + zoneName, QStringLiteral("A"), QStringLiteral("192.0.2.1"), 300, false,
                        std::nullopt, std::nullopt, std::nullopt}};
    ZoneExportData data;
    data.exportDate = QDateTime::currentDateTimeUtc();
    data.zones = {zone};
    const QString path = dir.filePath(zoneName + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data.toFileBytes()) < 0)
        throw std::runtime_error("the import file could not be written");
    return path;
}

void Journey::waitForText(const QString &text) const
{
    waitUntil([&] { return isTextShown(text); }, QStringLiteral("the text \"%1\"").arg(text));
}

void Journey::waitUntilGone(const QString &text) const
{
    // Holds at once if the text has not appeared yet, so wait for it to be shown before waiting
    // for it to go.
    waitUntil([&] { return !isTextShown(text); }, QStringLiteral("\"%1\" to go away").arg(text));
}

QModelIndex Journey::waitForRow(QAbstractItemView *view, const QString &text) const
{
    QModelIndex index;
    waitUntil([&] { return (index = row(view, text)).isValid(); }, QStringLiteral("a row \"%1\"").arg(text));
    return index;
}

void Journey::waitForAccountSelected(const QString &accountId) const
{
    // Selection is recognised by the zones request that carries the account's id. The whole log is
    // searched, so a second call for the same account is met by the earlier request and only
    // settles.
    waitUntil(
        [&] {
            for (const Request &r : sent("GET", QStringLiteral("/zones")))
                if (r.queryValue(QStringLiteral("account.id")) == accountId)
                    return true;
            return false;
        },
        QStringLiteral("the account %1 to be selected").arg(accountId));
    settle();
}

void Journey::settle() const
{
    // Quiet for 300 ms with every request answered, no send of the app's under way and nothing read or decoded
    // off the window's thread: on a loaded machine an answer the fake wrote may not have reached the app yet,
    // and one of megabytes is still being decoded long after.
    int lastCount = -1;
    // The count starts at -1, so the first look always restarts the clock. A request seen at 200
    // ms restarts it too, and the wait then ends a little after 500 ms at the earliest.
    auto quietSince = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            bool answered = QThreadPool::globalInstance()->activeThreadCount() == 0 &&
                            CloudflareAPIClient::session().sendsUnderWay() == 0;
            // A status of 0 marks a request the fake has not answered yet.
            for (const Request &request : fake.requests())
                answered = answered && request.status != 0;
            if (fake.requestCount() != lastCount || !answered) {
                lastCount = fake.requestCount();
                quietSince = now;
                return false;
            }
            return now - quietSince > std::chrono::milliseconds(300);
        },
        QStringLiteral("the app to finish talking to the API"));
}

// ---- Acting -----------------------------------------------------------------------------------------

void Journey::click(QWidget *widget, std::optional<QPoint> at) const
{
    if (!widget || !widget->isVisible())
        fail(QStringLiteral("Clicked a control that is not on screen. On screen:\n%1").arg(screenText()));
    if (!widget->isEnabled())
        fail(QStringLiteral("Clicked the disabled control \"%1\"").arg(widget->objectName()));
    // QTest hands events straight to the widget and would reach one behind a dialog, which a user
    // cannot; this check stands in for the block.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != widget->window()) {
        fail(QStringLiteral("The dialog \"%1\" blocks a click on \"%2\". On screen:\n%3")
                 .arg(modal->windowTitle(), widget->objectName(), screenText()));
    }
    // A user clicks what is drawn: a control just shown has no size until its layout runs.
    const QString name = widget->objectName();
    // The wait below runs the event loop, in which the widget may be deleted. The guarded pointer
    // turns null then, and the name was copied beforehand for the message.
    const QPointer<QWidget> control(widget);
    waitUntil([&] { return !control || !control->rect().isEmpty(); }, QStringLiteral("\"%1\" to be laid out").arg(name));
    if (!control)
        fail(QStringLiteral("\"%1\" went away before it was clicked. On screen:\n%2").arg(name, screenText()));
    // A click of its own comes after a pause: the user's next gesture, not the rest of the last one.
    QTest::lastMouseTimestamp += int(GestureGuard::holdTime.count());
    // `at` is in the widget's own coordinates; without it the click goes to the middle.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
}

void Journey::clickButton(const QString &text) const
{
    click(waitForButton(text));
}

void Journey::typeInto(QLineEdit *field, const QString &text) const
{
    click(field);
    // Old text is selected and removed with a key press, so the field's edit signals come as they
    // would from a user. An empty field gets no Backspace.
    field->selectAll();
    if (!field->text().isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void Journey::typeInto(const QString &fieldObjectName, const QString &text) const
{
    // A labelled field names its box; the line inside takes the keys.
    QWidget *named = waitFor(fieldObjectName);
    auto *field = qobject_cast<QLineEdit *>(named);
    if (!field)
        field = named->findChild<QLineEdit *>();
    if (!field)
        fail(QStringLiteral("\"%1\" holds no text field").arg(fieldObjectName));
    typeInto(field, text);
}

void Journey::clickRow(QAbstractItemView *view, const QString &text, const std::function<QPoint(const QRect &)> &at) const
{
    const QModelIndex index = waitForRow(view, text);
    // Scrolled first, since visualRect() depends on the scroll position and the click must fall
    // inside the viewport.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // `at` receives the row's rectangle and picks a point in it, for controls painted inside a
    // row.
    const QPoint point = at ? at(rect) : rect.center();
    // Item views react to the pointer passing over a row (hover buttons) before the click.
    QTest::mouseMove(view->viewport(), point);
    click(view->viewport(), point);
}

void Journey::openSection(const QString &title) const
{
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("sidebarList")), title);
}

QMenu *Journey::openAccountMenu() const
{
    auto *footer = window()->findChild<SidebarAccountFooter *>();
    if (!footer)
        fail(QStringLiteral("No sidebar account footer"));
    // The menu is opened by a direct call, not a click, so this wait makes sure that its button is
    // on offer to a user at all.
    waitUntil([&] { return footer->findChild<QWidget *>(QStringLiteral("accountMenu"))->isVisible(); },
              QStringLiteral("the account menu's button"));
    footer->showAccountMenu();
    waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
              QStringLiteral("the menu to open"));
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void Journey::openAccountSection(const QString &accountId, const QString &title) const
{
    // The zones screen comes first because the account's selection is read from its request for
    // zones.
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(accountId);
    openSection(title);
}

// The shared starting point of DNS tests: one account, one zone, one A record, and the tab open
// with that record listed. Returns the zone's id for matching request paths.
QString Journey::openShopDNSTab()
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zoneId, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("recordsView")), QStringLiteral("www.shop.example"));
    return zoneId;
}

void Journey::openZoneTab(const QString &accountId, const QString &zoneName, const QString &tab) const
{
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(accountId);
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), zoneName);
    waitFor(QStringLiteral("ManageDomainView"));
    clickButton(tab);
}

void Journey::answerDialog(const QString &title, const QString &button) const
{
    QDialog *dialog = waitForDialog(title);
    // If several visible buttons match, the last one found is clicked. click() still refuses a
    // disabled one.
    QAbstractButton *target = nullptr;
    for (QAbstractButton *candidate : dialog->findChildren<QAbstractButton *>())
        if (candidate->isVisible() && (candidate->text() == button || ownsLabel(candidate, button)))
            target = candidate;
    if (!target)
        fail(QStringLiteral("The dialog \"%1\" has no button \"%2\". On screen:\n%3").arg(title, button, screenText()));
    click(target);
}

QMenu *Journey::openContextMenu(QAbstractItemView *view, const QModelIndex &row) const
{
    // The event is built by hand and sent to the viewport, so the row must already be scrolled
    // into view for its centre to lie there.
    const QPoint at = view->visualRect(row).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QMenu *menu = nullptr;
    waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                menu = m;
        return menu != nullptr;
    }, QStringLiteral("the context menu"));
    return menu;
}

void Journey::answerFileDialog(const QString &path) const
{
    QFileDialog *dialog = nullptr;
    waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }, QStringLiteral("a file dialog"));
    // Accepting may delete the dialog, so the closing wait counts a null pointer as closed.
    const QPointer<QFileDialog> asked(dialog);
    QAbstractButton *accept = nullptr;
    if (auto *box = dialog->findChild<QDialogButtonBox *>())
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                accept = button;
    if (!accept)
        throw std::runtime_error("the file dialog shows no Open or Save button");
    // Folder first, then the file in it, then the name typed into the field. Its button can stay
    // disabled until the dialog takes the name, hence the wait before the click.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    // The dialog leaves the name field as it is while that field has focus, as in a save dialog.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    waitUntil([&] { return accept->isEnabled(); }, QStringLiteral("the file dialog's button to take ") + path);
    click(accept);
    waitUntil([&] { return !asked || !asked->isVisible(); }, QStringLiteral("the file dialog to close"));
}

// ---- The fake's log -----------------------------------------------------------------------------------

QList<Journey::Request> Journey::sent(const QByteArray &method, const QString &pathRegex) const
{
    return fake.requests(method, pathRegex);
}

QList<Journey::Request> Journey::sentSince(int mark) const
{
    // `mark` is a position in the log, so a mark of 12 leaves out the first 12 requests.
    return fake.requests().mid(mark);
}

QString Journey::bearer(const Request &request)
{
    const QByteArray value = request.header("Authorization");
    // The prefix with its space is 7 bytes: "Bearer abc" gives "abc". A missing header or another
    // scheme gives an empty string, which fails a comparison with a real token.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}
