#pragma once

#include "services/UserPreferencesService.h"
#include "support/FakeCloudflareServer.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LarkspanApp;
class QMenu;
class MemorySecretStore;
class QAbstractButton;
class QAbstractItemView;
class QDialog;
class QLineEdit;
class QMainWindow;
class QModelIndex;
class QWidget;

// A user's road through the whole application: the main window as `main` makes it, an in-memory
// keyring, private preferences and a FakeCloudflareServer as the API. Tests drive it only by what is
// on screen (object names, visible texts, tooltips), click and type like a user, wait for what the user
// would see, and read the fake's request log for what was sent.
//
// A step that cannot be done (a control that never shows, a click on something a dialog blocks) throws
// with a description of what is on screen; GoogleTest reports it as the test's failure.
class Journey : public ::testing::Test
{
protected:
    using Request = FakeCloudflareServer::Request;
    static constexpr std::chrono::milliseconds timeout{20000};
    // The bound of every wait below; a road whose screens read far more than a user's account may raise it.
    std::chrono::milliseconds waitBound = timeout;
    static inline const QString token = QStringLiteral("journey-token-0123456789");

    Journey();
    ~Journey() override;
    void SetUp() override;
    void TearDown() override;

    // ---- Before launch -------------------------------------------------------------------------
    // A returning user: onboarding done and `storedToken` in the keyring.
    void signedIn(const QString &storedToken = token);
    // Opens the main window as `main` does.
    // Launches the app, then gives its window the size it opens at on a screen with room for it (the test
    // screen is 800x600, where it opens smaller).
    void launch();
    // Launches the app and leaves its window as it opened on the test screen.
    void launchAsOpened();

    // ---- Finding what is on screen ---------------------------------------------------------------
    QMainWindow *window() const;
    // The visible widget with this object name (the innermost modal dialog is searched first), or null.
    QWidget *shown(const QString &objectName) const;
    template <typename T>
    T *shown(const QString &objectName) const
    {
        return qobject_cast<T *>(shown(objectName));
    }
    // A visible button whose text, accessible name, tooltip or own label reads `text`, or null.
    QAbstractButton *shownButton(const QString &text) const;
    // A visible dialog with this window title, or null.
    QDialog *shownDialog(const QString &title) const;
    // Whether any visible label, button, field, list row or window title contains `text`.
    bool isTextShown(const QString &text) const;
    // The texts shown inside `widget` (itself included).
    static QStringList textsShownIn(QWidget *widget);
    // Every text on screen, one per line (what failures print).
    QString screenText() const;
    // The row of a visible item view whose display text is `text` (invalid when there is none).
    static QModelIndex row(QAbstractItemView *view, const QString &text);

    // ---- Waiting for it ----------------------------------------------------------------------------
    // Each waits up to `waitBound` and throws, naming `what` and listing the screen, when it runs out.
    void waitUntil(const std::function<bool()> &condition, const QString &what) const;
    // The same with its own bound, for a road whose work grows with what the server holds.
    void waitUntil(const std::function<bool()> &condition, const QString &what, std::chrono::milliseconds bound) const;
    QWidget *waitFor(const QString &objectName) const;
    template <typename T>
    T *waitFor(const QString &objectName) const
    {
        T *widget = nullptr;
        waitUntil([&] { return (widget = qobject_cast<T *>(shown(objectName))) != nullptr; },
                  QStringLiteral("a %1 named \"%2\"").arg(QString::fromLatin1(T::staticMetaObject.className()), objectName));
        return widget;
    }
    QAbstractButton *waitForButton(const QString &text) const;
    QDialog *waitForDialog(const QString &title) const;
    // The shown button `text` of the dialog titled `sheetTitle`, once that dialog is up.
    QAbstractButton *buttonInSheet(const QString &sheetTitle, const QString &text) const;
    void waitForText(const QString &text) const;
    void waitUntilGone(const QString &text) const;
    QModelIndex waitForRow(QAbstractItemView *view, const QString &text) const;
    // Waits until every request the fake received has been answered and nothing new came for a moment:
    // the end of whatever the last step set going.
    void settle() const;
    // Start-up lists zones before the accounts arrive, then again for the account it selects: waits for that
    // listing and for the screen to settle, so a row seen now is not replaced by a reload a moment later.
    void waitForAccountSelected(const QString &accountId) const;

    // ---- Acting like a user ------------------------------------------------------------------------
    // A left click in the widget's middle (or at `at`); throws when it is hidden, disabled or behind a
    // modal dialog.
    void click(QWidget *widget, std::optional<QPoint> at = std::nullopt) const;
    void clickButton(const QString &text) const;
    // Focuses the field, selects what it holds and types `text` over it.
    void typeInto(QLineEdit *field, const QString &text) const;
    void typeInto(const QString &fieldObjectName, const QString &text) const;
    // Clicks the row showing `text`, at `at(rowRect)` within it (its middle by default).
    void clickRow(QAbstractItemView *view, const QString &text,
                  const std::function<QPoint(const QRect &)> &at = {}) const;
    // Asks for the context menu of `row` as a right click does and returns the menu once it shows.
    QMenu *openContextMenu(QAbstractItemView *view, const QModelIndex &row) const;
    // Picks a sidebar section by its title ("Sites/Zones", "History", ...).
    void openSection(const QString &title) const;
    // Opens an account screen (Workers KV, R2 Storage, Pages, ...) once Sites has the account selected: the
    // screen is made with the account selected at that moment.
    void openAccountSection(const QString &accountId, const QString &title) const;
    // Opens the sidebar's account menu (as an account screen's "Choose Account…" does) and returns it.
    QMenu *openAccountMenu() const;
    // From Sites, with the account's zones listed, opens the zone showing `zoneName` at its tab `tab`.
    void openZoneTab(const QString &accountId, const QString &zoneName, const QString &tab) const;
    // Signed in with one account whose zone shop.example holds www (A 192.0.2.1); launches and opens that
    // zone's DNS tab once the record is listed. Returns the zone's id.
    QString openShopDNSTab();
    // Waits for the dialog titled `title` and clicks its button `button`.
    void answerDialog(const QString &title, const QString &button) const;
    // Answers the open or save dialog, the platform's rather than the app's, as its own list picks a file:
    // the dialog's Open or Save button takes it.
    void answerFileDialog(const QString &path) const;

    // ---- What the fake received ----------------------------------------------------------------------
    QList<Request> sent(const QByteArray &method, const QString &pathRegex) const;
    QList<Request> sentSince(int mark) const;
    int mark() const { return fake.requestCount(); }
    static QString bearer(const Request &request);

    FakeCloudflareServer fake;
    std::shared_ptr<MemorySecretStore> keyring;

private:
    QTemporaryDir m_home;
    std::unique_ptr<LarkspanApp> m_app;
};

// An export file of the zone `zoneName` with one A record (www), as a user would import it, in `dir`.
QString writeImportFile(const QTemporaryDir &dir, const QString &zoneName);

// Sets the font size back to what it was when the road ends.
class KeepFontSize
{
public:
    KeepFontSize() : m_size(UserPreferencesService::shared().fontSize()) {}
    ~KeepFontSize() { UserPreferencesService::shared().saveFontSize(m_size); }

private:
    FontSize m_size;
};
