/*
 * Drives the real R2 widgets with simulated clicks and keys and checks what they show against what
 * a fake Cloudflare server received or still holds. A typical test seeds the server, builds the
 * view with shownView(), opens a bucket with openBucket(), acts on it and then waits on a visible
 * state, because requests finish later through the event loop. Seeding comes before shownView(),
 * since the view loads its buckets on its own as soon as it is built. The base URL and the current
 * file chooser are static, so the fixture sets both before each test. One plain test covers the
 * start folder of the file dialogs and needs neither server nor view.
 */
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FileSizeLimit.h"
#include "services/StatusBarService.h"
#include "support/RunSync.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/NameListView.h"
#include "views/components/PrimaryButton.h"
#include "views/r2/FileChooser.h"
#include "views/r2/R2BucketObjectsView.h"
#include "views/r2/R2BucketSheet.h"
#include "views/r2/R2ObjectRow.h"
#include "views/r2/R2View.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Qt's wait: it also carries out what was handed to deleteLater, which a closed sheet's pointer waits on.
bool qtWaitUntil(const std::function<bool()> &condition)
{
    // The result is false once the time has run out, so a caller wraps the call in ASSERT_TRUE or
    // EXPECT_TRUE; ignoring it would let a test go on with a half-finished request.
    return QTest::qWaitFor(condition, int(std::chrono::milliseconds(answerBound).count()));
}

// Gives the paths a user would pick, and counts how often it was asked.
class ScriptedChooser : public FileChooser
{
public:
    // An empty optional means that no path was picked. Tests that only look at the proposed name
    // leave download empty.
    std::optional<QString> upload;
    std::optional<QString> download;
    // Holds the proposed names in the order they were asked for. Only downloads add to it, since
    // an upload has no name to propose.
    QStringList proposed;
    std::optional<QString> chooseFileToUpload(QWidget *) override { return upload; }
    std::optional<QString> chooseDownloadPath(QWidget *, const QString &name) override
    {
        // Recorded before the answer is returned, so the name can be checked even when download is
        // empty.
        proposed << name;
        return download;
    }
};

// Each test gets its own server and chooser, so request counts start at zero and no bucket carries
// over. A view made in a test body is destroyed before the server it talks to.
class R2Screens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must happen before a view exists, because the first bucket request goes out while the
        // view is being set up.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        server.addAccount("Main", "acc1");
        FileChooser::setCurrent(chooser);
    }
    // The chooser sits in a static slot and would otherwise go on giving this test's answers to
    // whatever runs next.
    void TearDown() override { FileChooser::setCurrent(nullptr); }

    // Hands the view over to the test once the first bucket load has ended, whether it found
    // buckets or not. The size is fixed because clicks and the dialog limits depend on the
    // geometry.
    std::unique_ptr<R2View> shownView()
    {
        auto view = std::make_unique<R2View>(QStringLiteral("tok"), QStringLiteral("acc1"));
        view->resize(900, 640);
        view->show();
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(qtWaitUntil([&] { return !view->viewModel()->isLoadingBuckets(); }));
        // One more turn of the event loop lets pending layout work finish before a test asks for
        // row rectangles.
        QTest::qWait(10);
        return view;
    }

    // Clicks the row as a user would and waits for the first page of objects. The row counts from
    // 0 in the list as shown and must be in view, because the click goes to the middle of its
    // rectangle. The pointer is borrowed from the view and may be null, so callers assert on it
    // before use.
    R2BucketObjectsView *openBucket(R2View &view, int row)
    {
        QListView *list = view.bucketsView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // Item views take mouse events on their viewport, and visualRect() answers in viewport
        // coordinates, so both must refer to the same widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        auto *objects = view.objectsView();
        EXPECT_TRUE(objects);
        // A failed EXPECT does not stop the function, so the null case needs its own check.
        if (objects) {
            EXPECT_TRUE(qtWaitUntil([&] { return !view.viewModel()->isLoadingObjects(); }));
        }
        return objects;
    }

    // Counts list requests since the test began. Opening a bucket makes the first one, which is
    // why tests wait for 2 after one more load and for 3 after another.
    int objectPages() const { return int(server.requests("GET", ".*/objects").size()); }

    FakeCloudflareServer server;
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

// Follows the first bucket from the empty screen to the list: blank names keep Create disabled,
// Return submits, and the remembered name is dropped once the bucket exists.
TEST_F(R2Screens, bucketListShowsEmptyThenCreatesFromTheSheet)
{
    auto view = shownView();
    EXPECT_EQ(view->contentState(), R2View::ContentState::empty);
    EXPECT_FALSE(view->isSearchBarShown());
    view->emptyCreateButton()->click();
    R2BucketSheet *sheet = view->createSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("  "));
    EXPECT_TRUE(sheet->footer()->isPrimaryDisabled()) << "spaces only";
    // Without this the two spaces would stay in front and the field would hold "  photos".
    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("photos"));
    sheet->nameField()->setFocus();
    QTest::keyClick(sheet->nameField(), Qt::Key_Return); // presses Create
    // Return has only started the request here; the sheet may close once the answer has come back.
    EXPECT_TRUE(view->createSheet()) << "the sheet stays while the request runs";
    ASSERT_TRUE(qtWaitUntil([&] { return !view->createSheet(); }));
    EXPECT_EQ(view->contentState(), R2View::ContentState::buckets);
    EXPECT_TRUE(view->newBucketName().isEmpty());
    ASSERT_TRUE(server.r2().findBucket("acc1", "photos"));
}

// The sheet closes on a refusal just as on success, but the view keeps the typed name and fills
// the next sheet with it. Only leaving with Escape forgets the name.
TEST_F(R2Screens, aRefusedNameClosesTheSheetAndKeepsItForNextTime)
{
    auto view = shownView();
    view->showCreateSheet();
    QTest::keyClicks(view->createSheet()->nameField(), QStringLiteral("Bad Name"));
    view->createSheet()->footer()->primaryButton()->click();
    ASSERT_TRUE(qtWaitUntil([&] { return !view->createSheet(); }));
    // The name reaches the server exactly as typed, capitals and space included, so the refusal is
    // the server's and not the sheet's.
    EXPECT_EQ(server.lastRequest().json().value("name").toString(), QStringLiteral("Bad Name"));
    view->showCreateSheet();
    EXPECT_EQ(view->createSheet()->nameField()->text(), QStringLiteral("Bad Name"));
    QTest::keyClick(view->createSheet()->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(qtWaitUntil([&] { return !view->createSheet(); }));
    EXPECT_TRUE(view->newBucketName().isEmpty());
}

// The filter ignores case but takes inner and trailing spaces literally: "PHO" finds photos, while
// "photos " finds nothing. A text of spaces only counts as no filter and brings both buckets back.
TEST_F(R2Screens, bucketSearchFiltersAndSaysWhenNothingMatches)
{
    server.r2().addBucket("acc1", "photos");
    server.r2().addBucket("acc1", "backups", QStringLiteral("enam"));
    auto view = shownView();
    ASSERT_TRUE(view->isSearchBarShown());
    QTest::keyClicks(view->searchField(), QStringLiteral("PHO"));
    ASSERT_EQ(view->filteredBuckets().size(), 1);
    EXPECT_EQ(view->filteredBuckets()[0].name, QStringLiteral("photos"));
    view->searchField()->setText(QStringLiteral("photos "));
    EXPECT_EQ(view->contentState(), R2View::ContentState::noMatch);
    EXPECT_EQ(view->messageText(), QStringLiteral("No buckets match \"photos \""));
    view->searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(view->filteredBuckets().size(), 2);
}

TEST_F(R2Screens, deleteABucketByKeyAfterConfirming)
{
    server.r2().addBucket("acc1", "spare");
    auto view = shownView();
    QListView *list = view->bucketsView();
    list->setFocus();
    // The Delete key acts on the current row, and giving the list the focus does not by itself say
    // which row is meant.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *dialog = view->deleteConfirmation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("The bucket \"spare\" must be empty before it can be deleted. This cannot be undone."));
    // Buttons are looked up by object name, so the test does not depend on their label or their
    // place in the dialog.
    dialog->findChild<QAbstractButton *>(QStringLiteral("confirmButton"))->click();
    // Removing the only bucket brings back the empty screen, which marks the end of the request
    // and makes it right to look at the server next.
    ASSERT_TRUE(qtWaitUntil([&] { return view->contentState() == R2View::ContentState::empty; }));
    EXPECT_FALSE(server.r2().findBucket("acc1", "spare"));
}

// Paging follows the last row of the filtered list, not of the loaded one. There are 206 objects,
// 205 generated and one named zz-special; the first page brings 200 and the second the remaining
// 6.
TEST_F(R2Screens, theBrowserAsksForMoreOnlyAtTheLastFilteredRow)
{
    server.r2().addBucket("acc1", "photos");
    server.r2().addGeneratedObjects("acc1", "photos", 205, "img-");
    server.r2().put("acc1", "photos", "zz-special", "z");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    ASSERT_EQ(view->viewModel()->objects().size(), 200);
    EXPECT_EQ(objectPages(), 1) << "the last row is far below";

    // A filter whose last match is in view asks for the next page even though the list is longer.
    QTest::keyClicks(browser->searchField(), QStringLiteral("img-000"));
    // Both halves are needed: the count rises when the server gets the request, but the list holds
    // the new objects only after loading has ended.
    ASSERT_TRUE(qtWaitUntil([&] { return objectPages() == 2 && !view->viewModel()->isLoadingObjects(); }));
    EXPECT_EQ(view->viewModel()->objects().size(), 206);

    // A filter that matches nothing loaded asks for nothing.
    browser->searchField()->setText(QStringLiteral("no-such"));
    // That nothing happens cannot be waited for with a condition, so a fixed pause gives an
    // unwanted request time to show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(objectPages(), 2);
    EXPECT_EQ(browser->messageText(), QStringLiteral("No objects match \"no-such\""));
}

// Typing only filters what is loaded, while Return asks the server again with the text as prefix.
// Of the three keys two start with "Cats/", and both survive because the same text still filters
// the reloaded list.
TEST_F(R2Screens, returnReloadsWithThePrefixAsTypedAndTheFilterStays)
{
    server.r2().addBucket("acc1", "photos");
    for (const char *key : {"Cats/a.jpg", "Cats/b.jpg", "dogs/c.jpg"})
        server.r2().put("acc1", "photos", key, "x");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    QTest::keyClicks(browser->searchField(), QStringLiteral("Cats/"));
    QTest::keyClick(browser->searchField(), Qt::Key_Return);
    ASSERT_TRUE(qtWaitUntil([&] { return objectPages() == 2 && !view->viewModel()->isLoadingObjects(); }));
    EXPECT_EQ(server.requests("GET", ".*/objects").last().queryValue("prefix"), QStringLiteral("Cats/"));
    EXPECT_EQ(browser->filteredObjects().size(), 2);

    browser->searchField()->clear();
    QTest::keyClick(browser->searchField(), Qt::Key_Return);
    ASSERT_TRUE(qtWaitUntil([&] { return objectPages() == 3 && !view->viewModel()->isLoadingObjects(); }));
    // An empty field leaves the parameter out altogether instead of sending an empty prefix.
    EXPECT_FALSE(server.requests("GET", ".*/objects").last().hasQuery("prefix"));
    EXPECT_EQ(browser->filteredObjects().size(), 3);
}

// The text in the search field plays no part in the object's key: with "albums/" typed, the file
// still goes up as photo.png. The button is disabled from the click until the upload has ended, so
// a second one cannot start meanwhile.
TEST_F(R2Screens, uploadFileIsOffWhileAChangeRunsAndUsesTheBareFileName)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("photo.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    // Closing writes the buffered bytes out, so the upload finds the whole file on disk.
    file.close();
    chooser->upload = file.fileName();
    server.r2().addBucket("acc1", "photos");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    browser->searchField()->setText(QStringLiteral("albums/"));
    // Holds back the answer to each PUT for 300 ms, so the running state lasts long enough to be
    // checked.
    server.injectFault("PUT", QRegularExpression("^.*$"), Fault::delay(300));
    EXPECT_TRUE(browser->uploadButton()->isEnabled());
    browser->uploadButton()->click();
    EXPECT_FALSE(browser->uploadButton()->isEnabled());
    EXPECT_EQ(browser->uploadProgressText(), QStringLiteral("Uploading photo.png…"));
    ASSERT_TRUE(qtWaitUntil([&] { return browser->uploadButton()->isEnabled(); }));
    EXPECT_TRUE(browser->uploadProgressText().isEmpty());
    const auto put = server.requests("PUT", ".*/objects/.*");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(put[0].segments.last(), QStringLiteral("photo.png"));
    // The content is plain text, so image/png can only have come from the file's extension.
    EXPECT_EQ(put[0].header("Content-Type"), "image/png");
}

// The selection belongs to the keys and not to the visible rows. The filter "b" hides a.txt, yet
// the dialog still counts 2 objects and only c.txt is left afterwards.
TEST_F(R2Screens, selectedObjectsHiddenByTheFilterAreDeletedTooAndSelectionClears)
{
    server.r2().addBucket("acc1", "photos");
    for (const char *key : {"a.txt", "b.txt", "c.txt"})
        server.r2().put("acc1", "photos", key, "x");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    browser->toggleSelection("a.txt");
    browser->toggleSelection("b.txt");
    EXPECT_EQ(browser->selectedCountText(), QStringLiteral("2 selected"));
    browser->searchField()->setText(QStringLiteral("b"));
    browser->deleteSelectedButton()->click();
    QMessageBox *dialog = browser->bulkDeleteConfirmation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("This permanently deletes 2 objects. This cannot be undone."));
    dialog->findChild<QAbstractButton *>(QStringLiteral("confirmButton"))->click();
    // The emptied selection is the sign that the deletion is through, so the server's keys are
    // compared only after it.
    ASSERT_TRUE(qtWaitUntil([&] { return browser->selectedObjects().isEmpty(); }));
    EXPECT_EQ(server.r2().keys("acc1", "photos"), QStringList{"c.txt"});
}

// The confirmation names every ticked object by its whole key, sorted, also those the filter hides.
TEST_F(R2Screens, bulkConfirmationListsExactlyTheTickedObjects)
{
    server.r2().addBucket("acc1", "photos");
    const QStringList stored{"b.txt", "albums/2024/beach.jpg", "A.txt", "c.txt", "d", "e", "f", "g"};
    for (const QString &key : stored)
        server.r2().put("acc1", "photos", key, "x");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    // Toggling works on loaded objects, so all eight rows have to be there before the first case
    // starts.
    ASSERT_TRUE(qtWaitUntil([&] { return browser->objectsView()->model()->rowCount() == stored.size(); }));
    // One round of ticking, filtering and cancelling. The keys in ticked are in the order they are
    // ticked, those in listed in the order the dialog must show them, and scrolls says whether the
    // list is too long to fit.
    struct Case
    {
        QStringList ticked;
        QString filter;
        QStringList listed;
        bool scrolls;
    };
    // In the second case the filter "b" hides A.txt, which must be listed all the same. The third
    // ticks its keys in reverse, so the expected order can only come from sorting, and its seven
    // names need a scroll bar where three do not.
    const Case cases[] = {
        {{"c.txt"}, {}, {"c.txt"}, false},
        {{"b.txt", "albums/2024/beach.jpg", "A.txt"}, "b", {"A.txt", "albums/2024/beach.jpg", "b.txt"}, false},
        {{"g", "f", "e", "d", "c.txt", "b.txt", "A.txt"}, {}, {"A.txt", "b.txt", "c.txt", "d", "e", "f", "g"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticked.join(',').toStdString());
        for (const QString &key : c.ticked)
            browser->toggleSelection(key);
        // Set in every round, also when empty, because the "b" of the second case would otherwise
        // still be in the field during the third.
        browser->searchField()->setText(c.filter);
        browser->deleteSelectedButton()->click();
        QMessageBox *dialog = browser->bulkDeleteConfirmation();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->text(),
                  QStringLiteral("This permanently deletes %1. This cannot be undone.")
                      .arg(c.listed.size() == 1 ? QStringLiteral("1 object") : QStringLiteral("%1 objects").arg(c.listed.size())));
        auto *listed = dialog->findChild<NameListView *>(QStringLiteral("namesToDelete"));
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->names(), c.listed);
        // The range of a scroll bar is known only after the dialog has been laid out, so reading
        // it before the window is shown could give 0 for a long list.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(listed->verticalScrollBar()->maximum() > 0, c.scrolls);
        dialog->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        // The next round must find no dialog at all, or it could read the names of the one just
        // cancelled.
        ASSERT_TRUE(qtWaitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed dialog goes
            return !browser->bulkDeleteConfirmation();
        }));
        // Cancelling keeps the selection, so toggling the same keys again unticks them and the
        // next case starts with nothing selected.
        for (const QString &key : c.ticked)
            browser->toggleSelection(key);
    }
    // Every round was cancelled, so no deletion may have been sent, neither as POST nor as DELETE.
    EXPECT_TRUE(server.requests("POST", ".*").isEmpty() && server.requests("DELETE", ".*").isEmpty());
}

// The file dialogs open in the downloads folder (a download) when there is one, else in the home folder:
// never in whatever folder the app was started from.
TEST(R2FileChooser, OpensInTheDownloadsOrHomeFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Points the home folder at an empty temporary one, so the result does not depend on what the
    // user running the tests has there.
    qputenv("HOME", home.path().toUtf8());
    const QString homePath = QDir(home.path()).canonicalPath();
    // Resolves symbolic links, since a temporary folder is often reached through one and the plain
    // paths would differ. A folder that does not exist gives an empty string, so the comparison
    // also shows that the start folder is real.
    const auto canonical = [](const QString &path) { return QDir(path).canonicalPath(); };
    EXPECT_EQ(canonical(FileChooser::startFolder(true)), homePath) << "no downloads folder";
    EXPECT_EQ(canonical(FileChooser::startFolder(false)), homePath);
    // The same call gives a different answer once the folder exists, so the choice has to be made
    // anew each time and not remembered.
    ASSERT_TRUE(QDir(home.path()).mkdir("Downloads"));
    EXPECT_EQ(canonical(FileChooser::startFolder(true)), homePath + "/Downloads");
    EXPECT_EQ(canonical(FileChooser::startFolder(false)), homePath) << "an upload starts at home";
    qputenv("HOME", oldHome);
}

// A key whose name hides a right-to-left override is proposed with it written out: the save dialog and the
// folder show the name in its own order, not a spoofed extension.
TEST_F(R2Screens, aDownloadProposesAHiddenCharacterWrittenOut)
{
    server.r2().addBucket("acc1", "photos");
    // After the override character, "gpj.exe" is drawn from right to left and reads as "exe.jpg",
    // so the file would look like a picture.
    server.r2().put("acc1", "photos", QString::fromUtf8("in/obj-rlo-\u202Egpj.exe"), "x");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    QListView *list = browser->objectsView();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The chooser is asked during the click itself, so no wait is needed before the check. It has
    // no path to give, so the test ends at the proposal.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, R2ObjectRow::downloadButtonRect(row).center());
    EXPECT_EQ(chooser->proposed, QStringList{QStringLiteral("obj-rlo-<U+202E>gpj.exe")});
}

// A key of the longest kind (1,024 bytes, one unbroken run) is confirmed inside the window: the message holds
// its both ends and the key is shown whole below, the button keeps its verb, and two keys that differ only at
// the end read differently.
TEST_F(R2Screens, aLongKeysConfirmationStaysInsideTheWindowWithItsVerb)
{
    server.r2().addBucket("acc1", "photos");
    // Each letter takes one byte in UTF-8, so 1022 of them and the two-character ending make 1024.
    const QString stem = QString(1022, QLatin1Char('L'));
    server.r2().put("acc1", "photos", stem + "-a", "x");
    server.r2().put("acc1", "photos", stem + "-b", "x");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    QListView *list = browser->objectsView();
    QStringList labels;
    // The two keys differ only in their last character and are listed in order, so row 0 ends in
    // "-a" and row 1 in "-b".
    for (int i = 0; i < 2; ++i) {
        const QRect row = list->visualRect(list->model()->index(i, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, R2ObjectRow::deleteButtonRect(row).center());
        // A QPointer turns null when the dialog is deleted, so the condition below can test it
        // without touching a destroyed object.
        QPointer<QMessageBox> dialog = browser->deleteConfirmation();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(qtWaitUntil([&] { return dialog && dialog->isVisible(); }));
        // Sizes mean something only once the dialog is visible, hence the wait before. The view is
        // itself the top-level window, so its size is the limit.
        EXPECT_LE(dialog->frameGeometry().width(), view->window()->width());
        auto *confirm = dialog->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
        EXPECT_TRUE(confirm->text().startsWith(QStringLiteral("Delete \""))) << confirm->text().toStdString();
        EXPECT_LE(confirm->width(), dialog->width());
        // The sentence holds both ends of the key, the field below it the whole key.
        EXPECT_TRUE(dialog->text().remove(QChar(0x200B)).contains(i == 0 ? "LLLL-a" : "LLLL-b"));
        // Compared without removing anything, unlike the sentence above: a key copied from this
        // field must not carry zero-width spaces.
        auto *whole = dialog->findChild<QPlainTextEdit *>(QStringLiteral("wholeNames"));
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->toPlainText(), stem + (i == 0 ? "-a" : "-b"));
        EXPECT_LE(dialog->frameGeometry().height(), view->window()->height());
        labels << confirm->text();
        dialog->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        // Gone, not only hidden, before the next row's confirmation opens.
        ASSERT_TRUE(qtWaitUntil([&] { return browser->deleteConfirmation() == nullptr; }));
    }
    // A label cut off at its end would read the same for both keys, so the shortened name has to
    // keep the last characters.
    EXPECT_NE(labels[0], labels[1]);
}

// The sentence gives the whole key, because two folders may hold a file of the same name, while
// the button and the proposed file name use only beach.jpg.
TEST_F(R2Screens, singleDeleteNamesTheLastSegmentAndDownloadProposesIt)
{
    QTemporaryDir dir;
    server.r2().addBucket("acc1", "photos");
    server.r2().put("acc1", "photos", "albums/2024/beach.jpg", "jpeg");
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    QListView *list = browser->objectsView();
    // Serves both clicks, since a download leaves the list as it is.
    const QRect row = list->visualRect(list->model()->index(0, 0));

    chooser->download = dir.filePath("saved.jpg");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, R2ObjectRow::downloadButtonRect(row).center());
    EXPECT_EQ(chooser->proposed, QStringList{"beach.jpg"});
    ASSERT_TRUE(qtWaitUntil([&] { return QFile::exists(dir.filePath("saved.jpg")); }));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, R2ObjectRow::deleteButtonRect(row).center());
    QMessageBox *dialog = browser->deleteConfirmation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("This permanently deletes \"albums/2024/beach.jpg\". This cannot be undone."));
    auto *confirm = dialog->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Delete \"beach.jpg\""));
    confirm->click();
    // With its only object gone the bucket shows the message for an empty bucket, not the one for
    // a filter without matches.
    ASSERT_TRUE(qtWaitUntil([&] { return browser->messageText() == QStringLiteral("No objects in this bucket"); }));
}

// A download that does not fit on the disk says so and leaves the file the user had.
TEST_F(R2Screens, aDownloadThatCannotBeSavedSaysWhyAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.bin");
    {
        // The inner scope closes the file, so the old content is on disk before the download
        // begins.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's older copy");
    }
    server.r2().addBucket("acc1", "photos");
    server.r2().put("acc1", "photos", "albums/big.bin", QByteArray(20000, 'b'));
    auto view = shownView();
    auto *browser = openBucket(*view, 0);
    ASSERT_TRUE(browser);
    QListView *list = browser->objectsView();
    const QRect row = list->visualRect(list->model()->index(0, 0));

    chooser->download = target;
    const QString expected = QStringLiteral("Could not save \"saved.bin\": File too large");
    {
        // The object has 20000 bytes, so saving it fails under a limit of 4096. The limit ends
        // with this scope and does not affect the checks that follow.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isSet());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, R2ObjectRow::downloadButtonRect(row).center());
        EXPECT_TRUE(qtWaitUntil([&] { return StatusBarService::shared().messageText() == expected; }))
            << StatusBarService::shared().messageText().toStdString();
        // The change must be over while the limit still holds, or the last part of the save could
        // run without it.
        ASSERT_TRUE(qtWaitUntil([&] { return !view->viewModel()->isMutating(); }));
    }
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::error);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's older copy");
    // The folder lists nothing but the old file, so the failed attempt left no partial copy under
    // another listed name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.bin"});
}

// Changing the account while a bucket is open must close that bucket's objects, as they belong to
// the account being left.
TEST_F(R2Screens, anotherAccountPopsToTheBucketsAndLoadsThem)
{
    server.addAccount("Other", "acc2");
    server.r2().addBucket("acc1", "mine");
    server.r2().addBucket("acc2", "theirs");
    auto view = shownView();
    ASSERT_TRUE(openBucket(*view, 0));
    view->setAccount(QStringLiteral("tok"), QStringLiteral("acc2"));
    QTest::qWait(10);
    EXPECT_FALSE(view->objectsView());
    // The name is checked as well as the count, because each account has exactly one bucket and
    // the old list would already satisfy the size.
    ASSERT_TRUE(qtWaitUntil([&] { return view->filteredBuckets().size() == 1 && view->filteredBuckets()[0].name == "theirs"; }));
}

} // namespace
