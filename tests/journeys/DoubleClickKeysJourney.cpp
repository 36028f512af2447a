#include "journeys/Journey.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/RunSync.h"
#include "views/kv/KVKeyRow.h"
#include "views/r2/FileChooser.h"
#include "views/sites/ZoneRowDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <ostream>
#include <utility>

// A double-click on a control that opens a sheet, a confirmation or a message box: the first press opens
// it, the second lands on the window under it, which the window system then activates. The keys go to what
// opened all the same: what is typed lands in the sheet's first field, Escape closes a confirmation, Return
// answers a message box. (DNS "+" has a journey of its own beside the keyboard's.)

namespace {

using Fault = FakeCloudflareServer::Fault;

const QString account = QStringLiteral("acc-acme");

class DoubleClickKeys;

// What the keys do once the dialog is up.
enum class Keys { typeThenEscape, escape, enter };

// Calls `then` once, on the next turn of whichever event loop runs after a mouse release is handed out.
class AfterRelease : public QObject
{
public:
    explicit AfterRelease(std::function<void()> then) : m_then(std::move(then)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_then && event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, std::exchange(m_then, {}));
        return false;
    }

private:
    std::function<void()> m_then;
};

struct DoubleClickCase
{
    const char *name;
    // Opens the screen; returns where the double-click goes, in global coordinates.
    QPoint (DoubleClickKeys::*open)();
    // The dialog the gesture brings up, once it is shown (null until then).
    QDialog *(DoubleClickKeys::*dialog)() const;
    Keys keys;
    // The second press comes once the dialog is up (an answer that came between the presses).
    bool secondPressOnTheDialogShown = false;
};

void PrintTo(const DoubleClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class DoubleClickKeys : public Journey, public ::testing::WithParamInterface<DoubleClickCase>
{
public:
    QPoint kvAddKey()
    {
        openKV();
        return centreOf(waitForButton(QStringLiteral("Add Key")));
    }

    QPoint kvTrash()
    {
        openKV();
        auto *keys = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
        const QModelIndex index = waitForRow(keys, QStringLiteral("greeting"));
        return keys->viewport()->mapToGlobal(KVKeyRow::deleteButtonRect(keys->visualRect(index)).center());
    }

    QPoint r2UploadFile()
    {
        // The real file dialog: it runs its own event loop while it is open.
        FileChooser::setCurrent(nullptr);
        signedIn();
        fake.addAccount(QStringLiteral("Acme"), account);
        fake.r2().addBucket(account, QStringLiteral("reports"));
        launch();
        openAccountSection(account, QStringLiteral("R2 Storage"));
        clickRow(waitFor<QAbstractItemView>(QStringLiteral("bucketsList")), QStringLiteral("reports"));
        waitForText(QStringLiteral("No objects in this bucket"));
        settle();
        return centreOf(waitForButton(QStringLiteral("Upload File")));
    }

    QPoint bulkZoneDelete()
    {
        signedIn();
        fake.addAccount(QStringLiteral("Acme"), account);
        const QString alpha = fake.addZone(QStringLiteral("alpha.example"), account).id;
        const QString beta = fake.addZone(QStringLiteral("beta.example"), account).id;
        for (const QString &zone : {alpha, beta})
            fake.injectFault("DELETE", QStringLiteral("/zones/") + zone,
                             Fault::error(403, 9109, QStringLiteral("Unauthorized to access requested resource")));
        launch();
        openSection(QStringLiteral("Sites/Zones"));
        auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
        waitForAccountSelected(account);
        waitForRow(list, QStringLiteral("beta.example"));
        for (const QString &name : {QStringLiteral("alpha.example"), QStringLiteral("beta.example")})
            clickRow(list, name, [](const QRect &r) { return ZoneRowDelegate::checkBoxRect(r).center(); });
        waitForText(QStringLiteral("2 selected"));
        clickButton(QStringLiteral("Delete Zone"));
        QDialog *sheet = waitForDialog(QStringLiteral("Delete 2 Zones?"));
        // Typed as the user types it, into the sheet with the keyboard.
        sheet->activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to take the keyboard"));
        typeInto(QStringLiteral("confirmationField"), QStringLiteral("deleteall2zones"));
        QAbstractButton *confirm = waitForButton(QStringLiteral("Delete 2 Zones"));
        waitUntil([&] { return confirm->isEnabled(); }, QStringLiteral("the deletion to be allowed"));
        settle();
        return centreOf(confirm);
    }

    QDialog *newKeySheet() const { return shownDialog(QStringLiteral("New Key")); }
    QDialog *deleteKeyConfirmation() const { return shownDialog(QStringLiteral("Delete Key")); }
    QDialog *fileDialog() const
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    QDialog *errorBox() const
    {
        auto *box = qobject_cast<QMessageBox *>(shown(QStringLiteral("errorAlert")));
        return box && box->isVisible() ? box : nullptr;
    }

protected:
    void openKV()
    {
        signedIn();
        fake.addAccount(QStringLiteral("Acme"), account);
        const QString ns = fake.kv().addNamespace(account, QStringLiteral("sessions")).id;
        fake.kv().put(ns, QStringLiteral("greeting"), "hello");
        launch();
        openAccountSection(account, QStringLiteral("Workers KV"));
        clickRow(waitFor<QAbstractItemView>(QStringLiteral("namespacesList")), QStringLiteral("sessions"));
        waitForRow(waitFor<QAbstractItemView>(QStringLiteral("keysList")), QStringLiteral("greeting"));
        settle();
    }

    static QPoint centreOf(QWidget *widget) { return widget->mapToGlobal(widget->rect().center()); }

    // The window the pointer is over, the open dialog first (what stacks on top).
    QWidget *windowAt(const QPoint &at) const
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->geometry().contains(at))
            return modal;
        QWidget *main = window();
        return main->geometry().contains(at) ? main : nullptr;
    }

    // A mouse event as the window system sends it: to the window under the pointer.
    void send(const QPoint &at, QEvent::Type type, Qt::MouseButtons buttons, int stamp, bool activate = false) const
    {
        QWidget *top = windowAt(at);
        QWindow *handle = top ? top->windowHandle() : nullptr;
        if (!handle)
            return;
        if (activate)
            handle->requestActivate(); // what the window system does for a press on a window
        qt_handleMouseEvent(handle, handle->mapFromGlobal(at), at, buttons, Qt::LeftButton, type, {}, stamp);
        QCoreApplication::processEvents();
    }

    // What became of the keys, seen while the dialog was up.
    struct Seen
    {
        bool done = false;
        bool shown = false;
        bool tookKeys = false;
        QString typed; // what the dialog's focused field held after the typing
        bool closed = false;
    };

    // The second press, then the keys once the dialog is up; no step may throw here, as it runs inside
    // whichever event loop is running (the file dialog holds its own).
    void secondHalf(const QPoint &at, int stamp, Seen &seen) const
    {
        const auto secondPress = [&] {
            send(at, QEvent::MouseButtonPress, Qt::LeftButton, stamp, true);
            send(at, QEvent::MouseButtonRelease, Qt::NoButton, stamp + 40);
        };
        if (!GetParam().secondPressOnTheDialogShown)
            secondPress();
        QPointer<QDialog> open;
        seen.shown = ::waitUntil([&] { return (open = (this->*GetParam().dialog)()) != nullptr; }, std::chrono::seconds(10));
        if (GetParam().secondPressOnTheDialogShown)
            secondPress();
        seen.tookKeys = ::waitUntil([&] { return open && QGuiApplication::focusWindow() == open->windowHandle(); },
                                    std::chrono::seconds(10));
        // Keys as the window system sends them: to the window it has activated.
        if (QWindow *keys = QGuiApplication::focusWindow()) {
            if (GetParam().keys == Keys::typeThenEscape) {
                for (const char c : QByteArray("blog"))
                    QTest::keyClick(keys, c);
                auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                if (field && open && open->isAncestorOf(field))
                    seen.typed = field->text();
            }
            QTest::keyClick(keys, GetParam().keys == Keys::enter ? Qt::Key_Return : Qt::Key_Escape);
        }
        seen.closed = seen.shown && ::waitUntil([&] { return !open || !open->isVisible(); }, std::chrono::seconds(10));
        if (open && open->isVisible())
            open->reject(); // so that a dialog with a loop of its own lets the test go on
        seen.done = true;
    }

    void doubleClick(const QPoint &at, Seen &seen)
    {
        const int stamp = QTest::lastMouseTimestamp + 10'000;
        send(at, QEvent::MouseMove, Qt::NoButton, stamp - 20);
        send(at, QEvent::MouseButtonPress, Qt::LeftButton, stamp);
        // Right after the first release has done its part, from whichever event loop runs then.
        AfterRelease then([&] { secondHalf(at, stamp + 120, seen); });
        send(at, QEvent::MouseButtonRelease, Qt::NoButton, stamp + 40);
        waitUntil([&] { return seen.done; }, QStringLiteral("the end of the double-click"));
        QTest::lastMouseTimestamp = stamp + 10'000;
    }
};

struct RestoreChooser
{
    ~RestoreChooser() { FileChooser::setCurrent(nullptr); }
};

TEST_P(DoubleClickKeys, TheKeysGoToWhatTheFirstPressOpened)
{
    const DoubleClickCase &c = GetParam();
    const RestoreChooser restore;
    const QPoint at = (this->*c.open)();
    if (!QApplication::activeWindow())
        window()->activateWindow();
    waitUntil([&] { return QApplication::activeWindow() != nullptr; }, QStringLiteral("a window to take the keyboard"));
    const int before = mark();

    Seen seen;
    doubleClick(at, seen);
    ASSERT_TRUE(seen.shown) << "nothing opened; sent " << sentSince(before).size() << "\n" << screenText().toStdString();
    EXPECT_TRUE(seen.tookKeys) << "the keys stayed in the window under the dialog";
    if (c.keys == Keys::typeThenEscape) {
        EXPECT_EQ(seen.typed, QStringLiteral("blog"));
    }
    EXPECT_TRUE(seen.closed) << (c.keys == Keys::enter ? "Return" : "Escape") << " did not close it";
    settle();
    // Nothing was changed by the gesture or the keys beyond what its first press asked for.
    for (const Request &request : sentSince(before)) {
        EXPECT_TRUE(request.method == "GET" || (c.keys == Keys::enter && request.method == "DELETE"))
            << request.method.constData() << " " << request.path.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DoubleClickKeys,
    ::testing::Values(
        DoubleClickCase{"KVAddKey", &DoubleClickKeys::kvAddKey, &DoubleClickKeys::newKeySheet, Keys::typeThenEscape},
        DoubleClickCase{"KVTrash", &DoubleClickKeys::kvTrash, &DoubleClickKeys::deleteKeyConfirmation, Keys::escape},
        DoubleClickCase{"R2UploadFile", &DoubleClickKeys::r2UploadFile, &DoubleClickKeys::fileDialog,
                        Keys::typeThenEscape},
        DoubleClickCase{"ErrorAfterBulkZoneDelete", &DoubleClickKeys::bulkZoneDelete, &DoubleClickKeys::errorBox,
                        Keys::enter},
        DoubleClickCase{"ErrorBetweenThePresses", &DoubleClickKeys::bulkZoneDelete, &DoubleClickKeys::errorBox,
                        Keys::enter, true}),
    [](const ::testing::TestParamInfo<DoubleClickCase> &info) { return std::string(info.param.name); });

} // namespace
