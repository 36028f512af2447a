// Over 600 lines on purpose: the KV screens and the editor sheet share the fixtures over the fake server; values
// too large for the editor are tested in KVLargeValueTest.

#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/KVExpiryMarks.h"
#include "services/StatusBarService.h"
#include "support/CaseName.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FreshKVAccount.h"
#include "support/RunSync.h"
#include "viewmodels/KVValueText.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ElidedName.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/NameListView.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVNamespaceEditorSheet.h"
#include "views/kv/KVNamespaceKeysView.h"
#include "views/kv/KVView.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using Fault = FakeCloudflareServer::Fault;

// ---- Pure rules -------------------------------------------------------------------------------------

struct TtlCase
{
    // The text as typed into the TTL field. Blank rows are accepted yet carry no seconds, so
    // acceptance and value are two separate columns.
    const char *text;
    bool accepted;
    std::optional<qint64> seconds;
};

// Carries no state of its own; it only ties the rows of the table below to the rule.
class TtlRule : public ::testing::TestWithParam<TtlCase>
{
};

// parseExpirationTtl() gives an optional inside an optional. An empty outer one means the text is
// refused; a filled outer one with an empty inner one means blank, so no TTL was asked for. "59"
// gives the first, "   " the second, and "60" gives 60 in both layers.
TEST_P(TtlRule, acceptsBlankOrWholeNumbersOfAtLeastSixty)
{
    const TtlCase &c = GetParam();
    const auto parsed = KeyValueEditorSheet::parseExpirationTtl(QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.text;
    // Refused rows have no inner value, and reading through an empty outer optional would be
    // undefined, so the seconds are compared for accepted rows only.
    if (parsed) {
        EXPECT_EQ(*parsed, c.seconds) << c.text;
    }
}

// The rows sit on the edges of the rule: 59 is refused and 60 accepted, and "0090" is read as
// decimal 90 in spite of its leading zeros. Blanks pass only when nothing else is typed, so "
// 3600" is refused. The twenty nines do not fit a qint64, whose largest value has nineteen digits.
// The name generator must give a different name for each row, because GoogleTest does not accept
// duplicate test names.
INSTANTIATE_TEST_SUITE_P(Table, TtlRule,
                         ::testing::Values(TtlCase{"", true, std::nullopt}, TtlCase{"   ", true, std::nullopt},
                                           TtlCase{"\t ", true, std::nullopt}, TtlCase{"60", true, 60},
                                           TtlCase{"+120", true, 120}, TtlCase{"0090", true, 90},
                                           TtlCase{"59", false, std::nullopt}, TtlCase{"0", false, std::nullopt},
                                           TtlCase{"-100", false, std::nullopt}, TtlCase{"abc", false, std::nullopt},
                                           TtlCase{" 3600", false, std::nullopt}, TtlCase{"3600.5", false, std::nullopt},
                                           TtlCase{"3,600", false, std::nullopt}, TtlCase{"+", false, std::nullopt},
                                           TtlCase{"99999999999999999999", false, std::nullopt}),
                         [](const testing::TestParamInfo<TtlCase> &i) { return "Typed" + caseName::fromLiteral(i.param.text); });

struct FilterCase
{
    const char *search;
    // One list serves both filters, in the order of the input, because the comparison of string
    // lists is ordered.
    QStringList expected;
};

class SearchFilter : public ::testing::TestWithParam<FilterCase>
{
};

// The same five strings become namespace titles and key names, so a difference between the two
// filters fails one of the two comparisons. Each namespace id is "id-" plus its title, which gives
// the "id-" row something to find if ids were ever searched.
TEST_P(SearchFilter, matchesTitlesAndNamesTheSameWay)
{
    const QStringList titles{"Alpha", "beta store", "Gamma", "user:1", " padded "};
    QList<KVNamespace> namespaces;
    QList<KVKey> keys;
    for (const QString &t : titles) {
        namespaces.append(KVNamespace{"id-" + t, t, std::nullopt});
        keys.append(KVKey{t, std::nullopt, std::nullopt});
    }
    QStringList gotTitles, gotNames;
    for (const auto &ns : KVViewModel::filterNamespaces(namespaces, GetParam().search))
        gotTitles << ns.title;
    for (const auto &key : KVViewModel::filterKeys(keys, GetParam().search))
        gotNames << key.name;
    EXPECT_EQ(gotTitles, GetParam().expected);
    EXPECT_EQ(gotNames, GetParam().expected);
}

// Blank-only text counts as no search and returns everything, while a blank next to other text
// still matches, as " padded" does. Case is ignored in both directions: "ALPHA" finds "Alpha" and
// "USER:" finds "user:1". The row "a" drops only "user:1", the one string without that letter.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchFilter,
    ::testing::Values(FilterCase{"", {"Alpha", "beta store", "Gamma", "user:1", " padded "}},
                      FilterCase{" \t ", {"Alpha", "beta store", "Gamma", "user:1", " padded "}},
                      FilterCase{"ALPHA", {"Alpha"}}, FilterCase{"a", {"Alpha", "beta store", "Gamma", " padded "}},
                      FilterCase{" padded", {" padded "}}, FilterCase{"beta ", {"beta store"}},
                      FilterCase{"id-", {}}, // the id is not searched
                      FilterCase{"USER:", {"user:1"}}),
    [](const testing::TestParamInfo<FilterCase> &i) { return "Search" + caseName::fromLiteral(i.param.search); });

// ---- Screens ----------------------------------------------------------------------------------------

class KVScreens : public ::testing::Test
{
protected:
    // Runs before any view or view model of a test exists, so they find the fresh account from
    // their first request on. A derived fixture that overrides this has to call it first.
    void SetUp() override
    {
        startOnAFreshKVAccount(server);
    }

    // A shown namespaces screen, loaded.
    std::unique_ptr<KVView> shownKVView()
    {
        // The view loads from the fake server, so a test adds its namespaces before calling this.
        // The checks here are EXPECT and not ASSERT because ASSERT macros return without a value
        // and do not compile in a function that returns one.
        auto view = std::make_unique<KVView>(QStringLiteral("tok"), QStringLiteral("acc1"));
        view->resize(900, 640);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingNamespaces(); }));
        // The loading flag has fallen by now; this short turn of the event loop lets queued layout
        // and paint work run before a test clicks on positions.
        QTest::qWait(10);
        return view;
    }

    // Opens a namespace as a user would, by clicking the middle of its row, and waits for its
    // keys. It returns null when the click opened nothing, so callers assert on the result before
    // they use it. The keys screen belongs to the view and must not be used after it.
    KVNamespaceKeysView *openKeys(KVView &view, int row)
    {
        QListView *list = view.namespacesView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        auto *keys = view.keysView();
        EXPECT_TRUE(keys);
        if (keys) {
            EXPECT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingKeys(); }));
        }
        return keys;
    }

    // The part is a function that turns a row's rectangle into the rectangle of one area inside
    // it, such as the tick box. The test thus clicks where the row itself places that area, and a
    // changed row layout needs no new offsets here.
    static void clickRowPart(QListView *list, int row, QRect (*part)(const QRect &))
    {
        const QRect rect = part(list->visualRect(list->model()->index(row, 0)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // GoogleTest builds a new fixture for each test, so stored data, injected faults and the
    // request log start anew. As a fixture member the server also outlives the views and sheets,
    // which are locals of the test bodies.
    FakeCloudflareServer server;
};

TEST_F(KVScreens, createANamespaceFromTheEmptyScreenByKeyboardAndClicks)
{
    auto view = shownKVView();
    EXPECT_EQ(view->contentState(), KVView::ContentState::empty);
    EXPECT_FALSE(view->isSearchBarShown());
    QTest::mouseClick(view->emptyCreateButton(), Qt::LeftButton);
    auto *sheet = view->editorSheet();
    ASSERT_TRUE(sheet);
    auto *primary = sheet->footer()->primaryButton();
    // Three blanks are text but not a title, so Create has to stay off for more than just an empty
    // field.
    QTest::keyClicks(sheet->textField(), QStringLiteral("   "));
    EXPECT_FALSE(primary->isEnabled()); // blank titles cannot be confirmed
    sheet->textField()->clear();
    // The blanks around the word are deliberate: the title has to reach the server exactly as
    // typed, so trimming it anywhere on the way would fail the comparison below.
    QTest::keyClicks(sheet->textField(), QStringLiteral(" sessions "));
    sheet->textField()->setFocus();
    QTest::keyClick(sheet->textField(), Qt::Key_Return); // presses Create
    // editorSheet() turns null once the sheet has closed, which is how these tests notice that a
    // create or rename has finished.
    ASSERT_TRUE(waitUntil([&] { return !view->editorSheet(); }));
    ASSERT_EQ(server.kv().namespaces("acc1").size(), 1);
    EXPECT_EQ(server.kv().namespaces("acc1")[0].title, QStringLiteral(" sessions "));
    EXPECT_EQ(view->contentState(), KVView::ContentState::namespaces);
    EXPECT_TRUE(view->isSearchBarShown());
}

TEST_F(KVScreens, aFailedCreateClosesTheSheetAndKeepsTheTitleForNextTime)
{
    auto view = shownKVView();
    // The server refuses the create. The sheet closes all the same, so the typed title would be
    // lost if the view did not keep it for the next opening.
    server.injectFault("POST", "/accounts/acc1/storage/kv/namespaces", Fault::error(400, 10014, "Title taken"));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    QTest::keyClicks(view->editorSheet()->textField(), QStringLiteral("dup"));
    QTest::mouseClick(view->editorSheet()->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->editorSheet(); }));
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    ASSERT_TRUE(view->editorSheet());
    EXPECT_EQ(view->editorSheet()->textField()->text(), QStringLiteral("dup"));
    // Cancel is the user giving the title up. It ends the keeping that the failed create began, so
    // the next opening starts with an empty field.
    QTest::mouseClick(view->editorSheet()->footer()->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    EXPECT_EQ(view->editorSheet()->textField()->text(), QString());
    view->editorSheet()->reject();
}

TEST_F(KVScreens, searchFiltersThePageAndSaysWhenNothingMatches)
{
    for (const char *t : {"app-config", "sessions", "rate-limits"})
        server.kv().addNamespace("acc1", t);
    auto view = shownKVView();
    EXPECT_EQ(view->namespacesView()->model()->rowCount(), 3);
    // The search is in capitals while the title is "sessions", so the one remaining row also shows
    // that the screen uses the case-blind filter.
    QTest::keyClicks(view->searchField(), QStringLiteral("SESS"));
    EXPECT_EQ(view->namespacesView()->model()->rowCount(), 1);
    view->searchField()->clear();
    QTest::keyClicks(view->searchField(), QStringLiteral("zzz"));
    // Three namespaces still exist, so this must not be the empty state, which would offer to
    // create a first one.
    EXPECT_EQ(view->contentState(), KVView::ContentState::noMatch);
    EXPECT_EQ(view->messageText(), QStringLiteral("No namespaces match \"zzz\""));
}

TEST_F(KVScreens, renameByF2AndDeleteByKeyAfterConfirming)
{
    server.kv().addNamespace("acc1", "old", "n1");
    auto view = shownKVView();
    QListView *list = view->namespacesView();
    list->setFocus();
    // F2 and Delete act on the current row, so the list needs a current index as well as the
    // focus.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_F2);
    auto *sheet = view->editorSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->textField()->text(), QStringLiteral("old"));
    // The field opens with the old title. Without the selection, typing would add to "old" instead
    // of replacing it.
    sheet->textField()->selectAll();
    QTest::keyClicks(sheet->textField(), QStringLiteral("new"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->editorSheet(); }));
    EXPECT_EQ(server.kv().findNamespace("n1")->title, QStringLiteral("new"));

    // Delete is pressed on the same list straight after the rename. The question has to name
    // "new", which shows that the row was refreshed and that the dialog does not use the title
    // from before.
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *confirm = view->deleteConfirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(),
              QStringLiteral("This permanently deletes the namespace \"new\" and all keys inside it. This cannot be undone."));
    auto *button = confirm->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Delete \"new\""));
    QTest::mouseClick(button, Qt::LeftButton);
    // Two waits, because the server drops the namespace before the screen has handled the answer;
    // checking the screen at once could catch it between the two.
    ASSERT_TRUE(waitUntil([&] { return server.kv().namespaces("acc1").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == KVView::ContentState::empty; }));
}

TEST_F(KVScreens, bulkDeleteCountsAndSendsOnlyTheSelectedKeysStillLoaded)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    for (const char *k : {"user:1", "user:2", "other"})
        server.kv().put("nsA", k, "v");
    auto view = shownKVView();
    auto *keys = openKeys(*view, 0);
    ASSERT_TRUE(keys);
    QListView *list = keys->keysView();
    ASSERT_EQ(list->model()->rowCount(), 3);
    // All three keys are ticked while loaded, so the later difference between selected and counted
    // keys comes from the reload alone.
    for (int row = 0; row < 3; ++row)
        clickRowPart(list, row, &KVKeyRow::selectBoxRect);
    EXPECT_EQ(keys->selectedCountText(), QStringLiteral("3 selected"));
    // Reload with the prefix "user:": "other" is no longer loaded but stays selected.
    QTest::keyClicks(keys->searchField(), QStringLiteral("user:"));
    // Return sends the search to the server as a prefix and replaces the loaded keys, unlike text
    // that merely stands in the field and narrows the rows already loaded.
    QTest::keyClick(keys->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingKeys(); }));
    EXPECT_EQ(server.requests("GET", ".*/keys").last().queryValue("prefix"), QStringLiteral("user:"));
    // The selection itself still holds three names, but the count, the question and the request
    // use only those that are also loaded: {user:1, user:2, other} against {user:1, user:2} gives
    // 2. The user is thus never asked about a number that differs from what is sent.
    EXPECT_EQ(keys->selectedKeys().size(), 3);
    EXPECT_EQ(keys->selectedCountText(), QStringLiteral("2 selected"));
    QTest::mouseClick(keys->deleteSelectedButton(), Qt::LeftButton);
    QMessageBox *confirm = keys->bulkDeleteConfirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("This permanently deletes 2 keys. This cannot be undone."));
    QTest::mouseClick(confirm->findChild<QAbstractButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
    // A successful delete empties the whole selection, including "other", which was ticked but not
    // sent.
    ASSERT_TRUE(waitUntil([&] { return keys->selectedKeys().isEmpty(); }));
    const auto sent = server.requests("DELETE", ".*/bulk");
    ASSERT_EQ(sent.size(), 1);
    // JSON arrays compare in order, so this fixes both the names and their sequence in the one
    // bulk request.
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).array(), (QJsonArray{"user:1", "user:2"}));
    EXPECT_EQ(server.kv().keys("nsA"), QStringList{"other"});
}

// The confirmation names every ticked key, sorted, also those the filter hides; past six it scrolls.
TEST_F(KVScreens, bulkConfirmationListsExactlyTheTickedKeys)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    const QStringList stored{"user:2", "Alpha", "beta", "user:10", "zeta", "k1", "k2", "k3", "k4"};
    for (const QString &k : stored)
        server.kv().put("nsA", k, "v");
    auto view = shownKVView();
    auto *keys = openKeys(*view, 0);
    ASSERT_TRUE(keys);
    ASSERT_TRUE(waitUntil([&] { return keys->keysView()->model()->rowCount() == stored.size(); }));
    struct Case
    {
        // Keys to tick, in an order that is not sorted where there are several, so the dialog
        // cannot pass by repeating the order of the clicks.
        QStringList ticked;
        QString filter;
        // What the dialog has to show, from top to bottom. The sort goes by characters and not by
        // numbers: "user:10" comes before "user:2" because '1' is less than '2'.
        QStringList listed;
        bool scrolls;
    };
    // The first row covers the singular wording and the second the sort. The third filters for
    // "user", which hides both ticked keys, yet both must be listed because they would be deleted.
    // The fourth has seven names, one more than fit without scrolling.
    const Case cases[] = {
        {{"zeta"}, {}, {"zeta"}, false},
        {{"user:2", "beta", "Alpha", "user:10"}, {}, {"Alpha", "beta", "user:10", "user:2"}, false},
        {{"zeta", "Alpha"}, "user", {"Alpha", "zeta"}, false},
        {{"k4", "k2", "k1", "k3", "zeta", "beta", "Alpha"}, {}, {"Alpha", "beta", "k1", "k2", "k3", "k4", "zeta"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticked.join(',').toStdString());
        // toggleSelection() flips a key, so the same loop at the end of the round unticks exactly
        // these keys and the next case starts with nothing selected.
        for (const QString &k : c.ticked)
            keys->toggleSelection(k);
        // Set without pressing Return, so the filter hides rows but loads nothing anew. The ticked
        // keys stay loaded and therefore still count.
        keys->searchField()->setText(c.filter);
        QTest::mouseClick(keys->deleteSelectedButton(), Qt::LeftButton);
        QMessageBox *confirm = keys->bulkDeleteConfirmation();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->text(),
                  QStringLiteral("This permanently deletes %1. This cannot be undone.")
                      .arg(c.listed.size() == 1 ? QStringLiteral("1 key") : QStringLiteral("%1 keys").arg(c.listed.size())));
        auto *listed = confirm->findChild<NameListView *>(QStringLiteral("namesToDelete"));
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->names(), c.listed);
        // The dialog's geometry and the scroll range are settled only once the window is on
        // screen; measured earlier, the checks below could read sizes from before the layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(confirm));
        EXPECT_TRUE(listed->isVisible());
        // A scroll bar has a maximum above 0 only when the content is taller than the visible
        // area.
        EXPECT_EQ(listed->verticalScrollBar()->maximum() > 0, c.scrolls);
        // Under the message, above the buttons.
        auto *cancel = confirm->findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
        // QMessageBox gives its own message label this object name, so the label can be found
        // without help from the screen.
        auto *message = confirm->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        // Both positions are mapped into the dialog's coordinates, since the widgets may have
        // different parents and their own y values would not be comparable.
        EXPECT_GE(listed->mapTo(confirm, QPoint(0, 0)).y(), message->mapTo(confirm, QPoint(0, message->height())).y());
        EXPECT_LE(listed->mapTo(confirm, QPoint(0, listed->height())).y(), cancel->mapTo(confirm, QPoint(0, 0)).y());
        cancel->click();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed dialog goes
            return !keys->bulkDeleteConfirmation();
        }));
        for (const QString &k : c.ticked)
            keys->toggleSelection(k);
    }
    // Each round ended with Cancel, so showing the question must not have sent anything.
    EXPECT_TRUE(server.requests("DELETE", ".*/bulk").isEmpty());
}

TEST_F(KVScreens, keysAnswerToTheKeyboard)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "one", "v");
    server.kv().put("nsA", "two", "v");
    auto view = shownKVView();
    auto *keys = openKeys(*view, 0);
    ASSERT_TRUE(keys);
    QListView *list = keys->keysView();
    list->setFocus();
    // Row 1 is "two"; choosing the second row shows that the keys act on the current row and not
    // simply on the first one.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(keys->selectedKeys(), QSet<QString>{"two"});
    QTest::keyClick(list, Qt::Key_Delete);
    QMessageBox *confirm = keys->deleteConfirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("This permanently deletes the key \"two\". This cannot be undone."));
    // Escape has to mean Cancel here: the dialog goes and both keys stay on the server.
    QTest::keyClick(confirm, Qt::Key_Escape);
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_EQ(server.kv().keys("nsA").size(), 2);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(keys->editorSheet());
    EXPECT_EQ(keys->editorSheet()->keyNameField()->text(), QStringLiteral("two"));
    keys->editorSheet()->reject();
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    // Going back may either drop the keys screen or just hide it; both are accepted. The null test
    // has to come first, because a dropped screen cannot be asked whether it is visible.
    EXPECT_FALSE(view->keysView() && view->keysView()->isVisible());
}

TEST_F(KVScreens, tabGoesThroughTheHeaderThenTheSearchThenTheKeys)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "one", "v");
    auto view = shownKVView();
    auto *keys = openKeys(*view, 0);
    ASSERT_TRUE(keys);
    QList<QWidget *> chain;
    QWidget *w = keys->backButton();
    // The focus chain is a ring, so the walk begins at the back button and ends when it comes
    // round to it. The condition is tested after the step; tested before it, the loop would end at
    // once.
    do {
        // The ring runs through the whole window, so widgets outside the keys screen are skipped.
        if (keys->isAncestorOf(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != keys->backButton());
    const QList<QWidget *> expected{keys->backButton(), keys->deleteSelectedButton(), keys->addKeyButton(),
                                    keys->searchField(), keys->keysView()};
    // Starting at -1 lets the back button pass at index 0 and also catches a missing widget:
    // indexOf() gives -1 for one, which is not greater than any earlier position. Other widgets
    // may lie between the expected ones, as only the order is checked.
    qsizetype last = -1;
    for (QWidget *part : expected) {
        const qsizetype at = chain.indexOf(part);
        ASSERT_GT(at, last) << part->objectName().toStdString() << " is out of order";
        last = at;
    }
}

// ---- Editor -----------------------------------------------------------------------------------------

class KVEditor : public KVScreens
{
protected:
    // Brings the view model to the state in which a sheet can open: a namespace loaded and
    // selected, its keys listed. The namespace must be on the server before the load, or there
    // would be no first entry to select. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        KVScreens::SetUp();
        server.kv().addNamespace("acc1", "A", "nsA");
        vm->loadNamespaces("tok", "acc1");
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
        vm->selectNamespace(vm->namespaces()[0]);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    }

    // Without a key the sheet creates, with one it edits. The key need not be in the view model's
    // list: values put on the server after SetUp() are not listed until loadKeys() runs, so
    // several tests pass a KVKey built by hand.
    std::unique_ptr<KeyValueEditorSheet> editor(const std::optional<KVKey> &key)
    {
        auto sheet = std::make_unique<KeyValueEditorSheet>(vm, key, [this] { ++dismissed; });
        sheet->show();
        return sheet;
    }

    // The sheet is driven straight on the view model, with no KVView around it. The pointer is
    // shared with each sheet, and the tests keep using the model after a sheet has gone.
    std::shared_ptr<KVViewModel> vm = std::make_shared<KVViewModel>();
    // Goes up when a sheet reports that it is done, after a successful save as well as after
    // reject(). A refused or failed save leaves it as it was.
    int dismissed = 0;
};

TEST_F(KVEditor, saveIsOffWhileTheValueLoadsAndTheEditorIsReadOnly)
{
    server.kv().put("nsA", "k", "stored", 4102444800);
    // The delay holds the answer back, so the checks up to the wait see the sheet while it is
    // still loading.
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/nsA/values/k", Fault::delay(300));
    auto sheet = editor(KVKey{"k", 4102444800, std::nullopt});
    EXPECT_EQ(sheet->keyNameField()->text(), QStringLiteral("k"));
    EXPECT_FALSE(sheet->keyNameField()->isEnabled());
    EXPECT_TRUE(sheet->isLoadingValue());
    EXPECT_TRUE(sheet->valueEditor()->isReadOnly());
    EXPECT_FALSE(sheet->footer()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->ttlField()->text(), QString()); // never filled from the key
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    EXPECT_EQ(sheet->valueEditor()->toPlainText(), QStringLiteral("stored"));
    EXPECT_FALSE(sheet->valueEditor()->isReadOnly());
    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->footer()->primaryButton()->text(), QStringLiteral("Save"));
}

TEST_F(KVEditor, aFailedReadKeepsTheValueSafe)
{
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/nsA/values/k", Fault::error(500, 10000, "Boom"));
    auto sheet = editor(KVKey{"k", std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    EXPECT_TRUE(sheet->valueEditor()->isReadOnly());
    EXPECT_FALSE(sheet->footer()->primaryButton()->isEnabled());
    // Called directly because the disabled button cannot be clicked. The refusal has to sit in
    // save() too: otherwise another way into it could put the editor's content in place of a value
    // that was never read.
    sheet->save();
    // A request sent by mistake would need a moment to reach the server, so the log is read after
    // a short wait.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests("PUT", ".*").isEmpty());
}

TEST_F(KVEditor, aValueThatIsNotTextIsShownReadOnlyWithItsSize)
{
    // The length is given because the data contains a zero byte; without it the array would end
    // after five bytes. The first byte, 0x89, cannot begin a UTF-8 character, so the value is not
    // text.
    server.kv().put("nsA", "bin", QByteArray("\x89PNG\xff\x00\x01", 7));
    auto sheet = editor(KVKey{"bin", std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    EXPECT_EQ(sheet->valueNoticeText(),
              QStringLiteral("This value is not UTF-8 text (7 bytes) and can't be edited here."));
    EXPECT_TRUE(sheet->valueEditor()->isReadOnly());
    // Save stays on for a new TTL, and sends the bytes as they were read.
    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->valueBytes(), QByteArray("\x89PNG\xff\x00\x01", 7));
}

// A key's name and value holding direction controls and hidden characters read in their own order: the name
// written out and cut in its middle, the value written out and read-only until "Edit Value". What Save writes is
// the exact name and, unchanged, the exact bytes, before "Edit Value" and after it; an edit there keeps the rest.
TEST_F(KVEditor, hiddenCharactersAreShownWrittenOutAndSavedAsTheyAre)
{
    const QString name = QStringLiteral("k-\u202Eevil\u2066x");
    // The value mixes a direction control and a zero-width space with a tab and a CRLF, so each
    // kind shows how it is treated once the value is written out.
    const QByteArray stored = QStringLiteral("a\u202Eb\tc\r\nd\u200Be").toUtf8();
    server.kv().put("nsA", name, stored);
    // The key was stored after SetUp() had listed the namespace, so the list is loaded again to
    // get the key as the server reports it.
    vm->loadKeys(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    ASSERT_EQ(vm->keys().size(), 1);

    auto sheet = editor(vm->keys()[0]);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    ASSERT_TRUE(sheet->keyNameLabel());
    EXPECT_TRUE(sheet->keyNameLabel()->isVisible());
    EXPECT_EQ(sheet->keyNameLabel()->text(), QStringLiteral("k-<U+202E>evil<U+2066>x"));
    EXPECT_FALSE(sheet->keyNameField()->isVisible());
    EXPECT_TRUE(sheet->isValueWrittenOut());
    EXPECT_TRUE(sheet->valueEditor()->isReadOnly());
    // In the written-out form the tab becomes <U+0009> as well, but the CRLF stays an ordinary
    // line break. This text is for display only; the bytes below still have to be the stored ones.
    EXPECT_EQ(sheet->valueEditor()->toPlainText(), QStringLiteral("a<U+202E>b<U+0009>c\nd<U+200B>e"));
    EXPECT_EQ(sheet->valueNoticeText(), KeyValueEditorSheet::writtenOutNotice);
    EXPECT_TRUE(sheet->editValueButton()->isVisible());
    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->valueBytes(), stored);
    // Only the TTL changes, so this save has to send the value from its stored bytes. Taking the
    // editor's text would write the <U+...> marks into the value.
    sheet->ttlField()->setText(QStringLiteral("3600"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    ASSERT_TRUE(server.kv().entry("nsA", name));
    EXPECT_EQ(server.kv().entry("nsA", name)->value, stored);

    sheet = editor(vm->keys()[0]);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    QTest::mouseClick(sheet->editValueButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isValueWrittenOut());
    EXPECT_FALSE(sheet->valueEditor()->isReadOnly());
    EXPECT_FALSE(sheet->editValueButton()->isVisible());
    EXPECT_EQ(sheet->valueNoticeText(), QString());
    // After "Edit Value" the characters themselves are in the editor. The CRLF reads as "\n"
    // there, yet valueBytes() must still give "\r\n" for the untouched text.
    EXPECT_EQ(sheet->valueEditor()->toPlainText(), QStringLiteral("a\u202Eb\tc\nd\u200Be"));
    EXPECT_EQ(sheet->valueBytes(), stored);
    QTextCursor cursor(sheet->valueEditor()->document());
    cursor.movePosition(QTextCursor::End);
    sheet->valueEditor()->setTextCursor(cursor);
    QTest::keyClicks(sheet->valueEditor(), QStringLiteral("X"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 2; }));
    // The typed letter is the only difference, so the hidden characters and the CRLF have come
    // through an edit as well.
    EXPECT_EQ(server.kv().entry("nsA", name)->value, stored + "X");
}

// Opening a stored value and saving it, with or without an edit, writes back the bytes the user did not
// touch: line-break style, no-break spaces, line and paragraph separators, a byte order mark.
struct RoundTripCase
{
    const char *name;
    QByteArray stored;
    QByteArray afterEdit; // after "X" is typed at the end of the first line
};

// QPlainTextEdit does not give its text back as it got it: toPlainText() returns a no-break space
// as a plain space and separators as "\n". Saving that text would change bytes the user never
// touched, so each case is saved once as opened and once with a letter typed.
TEST_F(KVEditor, valuesGoBackByteForByte)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray nbsp("\xC2\xA0");
    const QByteArray ls("\xE2\x80\xA8");
    const QByteArray ps("\xE2\x80\xA9");
    const QByteArray emoji("\xF0\x9F\x98\x80");
    // Each edit adds "X" to the first line alone, which leaves every break and later character to
    // be compared. In "mixed" the three break styles must each stay in their place. The two
    // separator rows expect "X" before the separator, so it counts as the end of a line in the
    // editor.
    const QList<RoundTripCase> cases{
        {"crlf", "a\r\nb\r\n", "aX\r\nb\r\n"},
        {"lone cr", "a\rb", "aX\rb"},
        {"mixed", "a\r\nb\nc\rd", "aX\r\nb\nc\rd"},
        {"nbsp", "a" + nbsp + "b\nc", "a" + nbsp + "bX\nc"},
        {"line separator", "a" + ls + "b", "aX" + ls + "b"},
        {"paragraph separator", "a" + ps + "b", "aX" + ps + "b"},
        {"tabs", "\ta\tb\n\tc", "\ta\tbX\n\tc"},
        {"trailing newline", "a\n", "aX\n"},
        {"emoji", emoji + "\n" + emoji, emoji + "X\n" + emoji},
        {"byte order mark", bom + "a\nb", bom + "aX\nb"},
        {"empty", "", "X"},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same key; this put replaces what the previous round had stored.
        server.kv().put("nsA", "k", c.stored);
        auto sheet = editor(KVKey{"k", std::nullopt, std::nullopt});
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
        EXPECT_EQ(sheet->valueBytes(), c.stored);
        QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
        EXPECT_EQ(server.kv().entry("nsA", "k")->value, c.stored);

        // A second sheet reads the value again from the server, so the edit works on what the
        // first save wrote and not on state left in the first sheet.
        auto edited = editor(KVKey{"k", std::nullopt, std::nullopt});
        ASSERT_TRUE(waitUntil([&] { return !edited->isLoadingValue(); }));
        QTextCursor cursor(edited->valueEditor()->document());
        // A new cursor stands at the start of the document, so the end of its block is the end of
        // the first line.
        cursor.movePosition(QTextCursor::EndOfBlock);
        edited->valueEditor()->setTextCursor(cursor);
        QTest::keyClicks(edited->valueEditor(), QStringLiteral("X"));
        QTest::mouseClick(edited->footer()->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
        EXPECT_EQ(server.kv().entry("nsA", "k")->value, c.afterEdit);
    }
}

// Select all, Delete, Save empties a value, also one that held only a byte order mark or had text after it.
TEST_F(KVEditor, deletingAllTheTextStoresAnEmptyValue)
{
    for (const QByteArray &stored : {QByteArray("\xEF\xBB\xBF"), QByteArray("\xEF\xBB\xBF" "hello\r\nworld"),
                                     QByteArray("plain")}) {
        SCOPED_TRACE(stored.toHex().toStdString());
        server.kv().put("nsA", "k", stored);
        auto sheet = editor(KVKey{"k", std::nullopt, std::nullopt});
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
        sheet->valueEditor()->setFocus();
        // Real key presses, so the text goes through the editor's own editing as it would for a
        // user, and not through a setter.
        QTest::keyClick(sheet->valueEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(sheet->valueEditor(), Qt::Key_Delete);
        // The first value has nothing but the mark and therefore shows no text, so the keys change
        // nothing there. Its bytes must be empty all the same, because empty text always stands
        // for an empty value.
        EXPECT_TRUE(sheet->valueBytes().isEmpty());
        QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
        // An empty value is still a stored key; this tells it apart from a key that has
        // disappeared.
        ASSERT_TRUE(server.kv().entry("nsA", "k"));
        EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray());
    }
}

// A value that begins with a byte order mark keeps it first, whatever is typed at the very start.
TEST_F(KVEditor, typingAtTheStartKeepsTheByteOrderMarkFirst)
{
    const QByteArray bom("\xEF\xBB\xBF");
    server.kv().put("nsA", "k", bom + "hello\r\nworld");
    auto sheet = editor(KVKey{"k", std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    QTextCursor cursor(sheet->valueEditor()->document());
    cursor.movePosition(QTextCursor::Start);
    sheet->valueEditor()->setTextCursor(cursor);
    // The cursor is at position 0 of the text, but the mark is not part of that text, so what is
    // typed lands after it: mark, "Say ", then the old value with its CRLF.
    QTest::keyClicks(sheet->valueEditor(), QStringLiteral("Say "));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, bom + "Say hello\r\nworld");
}

TEST(KVValueTextEdits, ALeadingByteOrderMarkStaysFirst)
{
    const QString bom(QChar::ByteOrderMark);
    // The literal is split because a hex escape takes in every hex digit that follows: joined,
    // "\xBF" and "a" would be read as one escape, \xBFa.
    const auto value = KVValueText::fromBytes("\xEF\xBB\xBF" "a\nb");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->displayText(), QStringLiteral("a\nb"));
    struct Case
    {
        const char *name;
        QString edited;
        QByteArray bytes;
    };
    // bytesFor() is given the whole edited text and compares it with the stored value. All four
    // rows ask the same const object, so no row builds on the edit of another. Even "new", which
    // shares nothing with the old text, keeps the mark.
    const QList<Case> cases{
        {"typed at the start", "Xa\nb", "\xEF\xBB\xBF" "Xa\nb"},
        {"first character replaced", "Z\nb", "\xEF\xBB\xBF" "Z\nb"},
        {"everything replaced", "new", "\xEF\xBB\xBF" "new"},
        {"unchanged", "a\nb", "\xEF\xBB\xBF" "a\nb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = value->bytesFor(c.edited);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(bytes.count(QByteArrayView("\xEF\xBB\xBF")), 1) << "one mark, not a second inside the value";
    }
    // All the text deleted: the value is empty, the mark does not stay on its own.
    for (const QByteArray &stored : {QByteArray("\xEF\xBB\xBF" "a\nb"), QByteArray("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(stored.toHex().toStdString());
        EXPECT_EQ(KVValueText::fromBytes(stored)->bytesFor(QString()), QByteArray());
    }
    // A mark inside a value (not at its start) is the user's own character.
    EXPECT_EQ(KVValueText::fromBytes("a\xEF\xBB\xBF" "b")->displayText(), QStringLiteral("a") + bom + "b");
}

// bytesFor() restores the breaks of kept lines and has to choose one for new lines. In a CRLF
// value the line "new" therefore ends in "\r\n", although the editor's text only has "\n".
TEST(KVValueTextEdits, NewLinesTakeTheValuesStyleAndTheRestStays)
{
    const auto crlf = KVValueText::fromBytes("one\r\ntwo\r\nthree");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->displayText(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(crlf->bytesFor(QStringLiteral("one\ntwo\nnew\nthree")), QByteArray("one\r\ntwo\r\nnew\r\nthree"));
    EXPECT_EQ(crlf->bytesFor(QStringLiteral("one\nthree")), QByteArray("one\r\nthree")); // a line removed
    // QTextDocument separates its blocks with this character, so it has to count as a line break
    // like "\n". Here nothing else differs, and the stored bytes come back unchanged.
    EXPECT_EQ(crlf->bytesFor(QStringLiteral("one") + QChar(QChar::ParagraphSeparator) + "two\nthree"),
              QByteArray("one\r\ntwo\r\nthree"));
    EXPECT_EQ(crlf->bytesFor(QString()), QByteArray());
    // The byte 0xFF never occurs in UTF-8, so there is no text to give and the result is empty.
    EXPECT_FALSE(KVValueText::fromBytes(QByteArray("\xff\xfe", 2)));
    EXPECT_FALSE(KVValueText::fromBytes(QByteArray("ok\xc3", 3))); // cut inside a character
    // A value with several styles still has a single style for new lines. Here "\r" is both the
    // first break and the more frequent one, two against one.
    EXPECT_EQ(KVValueText::fromBytes("a\rb\rc\nd")->lineBreak(), QStringLiteral("\r"));
}

TEST_F(KVEditor, aRefusedTtlOrAFailedWriteKeepsEverythingAsTyped)
{
    auto sheet = editor(std::nullopt);
    EXPECT_EQ(sheet->footer()->primaryButton()->text(), QStringLiteral("Create"));
    // The blanks belong to the key name. It has to survive the refused TTL, the failed write and
    // the final save without being trimmed.
    QTest::keyClicks(sheet->keyNameField(), QStringLiteral(" my key "));
    QTest::keyClicks(sheet->valueEditor(), QStringLiteral("hello"));
    QTest::keyClicks(sheet->ttlField(), QStringLiteral("59"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorText(), KeyValueEditorSheet::ttlErrorText);
    // 59 is below the smallest TTL, so the sheet refuses it by itself and no request goes out.
    EXPECT_TRUE(server.requests("PUT", ".*").isEmpty());

    sheet->ttlField()->setText(QStringLiteral("3600"));
    // The pattern catches the write however the blanks in the key name are encoded in its path.
    server.injectFault("PUT", QRegularExpression(".*/values/.*"), Fault::error(403, 10000, "Authentication error"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    // The message about the TTL must go when a new attempt starts, or it would stand beside a
    // value that is now accepted.
    EXPECT_EQ(sheet->errorText(), QString());
    EXPECT_FALSE(sheet->footer()->primaryButton()->isEnabled()); // the write runs
    ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->keyNameField()->text(), QStringLiteral(" my key "));
    EXPECT_EQ(sheet->valueEditor()->toPlainText(), QStringLiteral("hello"));
    EXPECT_EQ(sheet->ttlField()->text(), QStringLiteral("3600"));
    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());
    EXPECT_EQ(server.requests("PUT", ".*").last().rawQuery, QByteArray("expiration_ttl=3600"));

    // The fault was used up by the first write, so the same button sends the kept input again and
    // this time it is stored.
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(server.kv().entry("nsA", " my key ")->value, QByteArray("hello"));
    EXPECT_EQ(vm->keys().first().name, QStringLiteral(" my key "));
}

// An edit that would keep an expiry the listing has not shown yet sends nothing: the sheet says why, keeps the
// edit, and Save tries again.
TEST_F(KVEditor, anEditKeepingAnExpiryNotListedYetSaysWhyAndTriesAgain)
{
    server.kv().put("nsA", "k", "v1");
    vm->loadKeys(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    // The listing starts to lag only after the first load, so the view model knows the key but
    // cannot see the expiry that the next write gives it.
    server.kv().lagListing("nsA");
    // Left empty until the callback runs, so the wait can tell a write that is still running from
    // one that has answered with false.
    std::optional<bool> written;
    vm->writeValue("k", "v2", 600, false, [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
    // The precondition of the test: the view model knows that the key has an expiry but not which
    // one. An edit with a blank TTL would have to send that expiry along, and leaving it out would
    // drop it.
    ASSERT_TRUE(vm->keys()[0].expirationUnreadable);

    auto sheet = editor(vm->keys()[0]);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    sheet->valueEditor()->setPlainText(QStringLiteral("v3"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !vm->isMutating(); }));
    EXPECT_EQ(sheet->errorText(),
              QStringLiteral("The key's new expiry is not listed yet, so the edit was not sent. Try again in a moment."));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dismissed, 0);
    // Still the value of the earlier write, so "v3" was held back and not sent without its expiry.
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v2"));
    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());

    server.kv().catchUpListing("nsA");
    // Read before the second save. The edit has to keep this exact moment; sending a TTL of 600
    // again would count from now and move it.
    const std::optional<qint64> stored = server.kv().entry("nsA", "k")->expiration;
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v3"));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);
}

// The edit sheet says what a blank TTL does and offers a plain removal of the expiry: judged by what the server
// stores. A blank TTL keeps the expiry; "Remove expiry" (from the keyboard) drops it, even while the listing
// cannot show the expiry yet; a new key offers no removal.
TEST_F(KVEditor, aBlankTtlKeepsTheExpiryAndRemoveExpiryDropsIt)
{
    constexpr qint64 expiry = 4102444800;
    server.kv().put("nsA", "k", "v1", expiry);
    vm->loadKeys(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    {
        // A new key has no expiry to keep or remove, so the box is missing and the placeholder
        // speaks of no expiration. The block closes this sheet before the edit sheet opens.
        auto created = editor(std::nullopt);
        EXPECT_FALSE(created->removeExpiryBox());
        EXPECT_TRUE(created->ttlField()->placeholderText().contains(QStringLiteral("no expiration")));
    }

    auto sheet = editor(vm->keys()[0]);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    EXPECT_EQ(sheet->ttlField()->placeholderText(), QStringLiteral("e.g. 3600, leave blank to keep the key's expiry"));
    ASSERT_TRUE(sheet->removeExpiryBox());
    EXPECT_FALSE(sheet->removeExpiryBox()->isChecked());
    sheet->valueEditor()->setPlainText(QStringLiteral("v2"));
    // Counted from here, so the wait answers to this save alone and not to sheets closed earlier
    // in the test.
    int closed = dismissed;
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == closed + 1; }));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v2"));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, expiry) << "a blank TTL dropped the expiry";

    // A TTL written whose expiry the listing does not show yet: removing needs no known expiry.
    server.kv().lagListing("nsA");
    std::optional<bool> written;
    vm->writeValue("k", "v3", 600, false, [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(vm->keys()[0].expirationUnreadable);
    ASSERT_TRUE(server.kv().entry("nsA", "k")->expiration.has_value());
    sheet = editor(vm->keys()[0]);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    // "59" alone would stop the save with the TTL error. With the removal ticked the field is
    // ignored, so a leftover must not block it.
    sheet->ttlField()->setText(QStringLiteral("59")); // left behind: the removal wins
    sheet->removeExpiryBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->removeExpiryBox(), Qt::Key_Space);
    EXPECT_TRUE(sheet->removeExpiryBox()->isChecked());
    EXPECT_FALSE(sheet->ttlField()->isEnabled());
    // Earlier saves have already sent PUTs, so the check below is for exactly one more.
    const int putsBefore = int(server.requests("PUT", ".*").size());
    closed = dismissed;
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == closed + 1; }))
        << sheet->errorText().toStdString() << " | " << StatusBarService::shared().messageText().toStdString();
    const auto puts = server.requests("PUT", ".*");
    ASSERT_EQ(puts.size(), putsBefore + 1);
    // A write replaces the key's expiry along with its value, so leaving the expiry out of the
    // query is what removes it.
    EXPECT_EQ(puts.last().rawQuery, QByteArray()) << "sent with an expiry";
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v3"));
    EXPECT_FALSE(server.kv().entry("nsA", "k")->expiration.has_value()) << "the expiry was kept";
    // The listing still lags at this point, so the view model has to take the missing expiry from
    // its own write. The unreadable flag must fall too, or the next edit would be held back for an
    // expiry that no longer exists.
    EXPECT_FALSE(vm->keys()[0].expiration.has_value());
    EXPECT_FALSE(vm->keys()[0].expirationUnreadable);
    server.kv().catchUpListing("nsA");
}

TEST_F(KVEditor, aReadEndingAfterTheSheetClosedIsDropped)
{
    server.kv().put("nsA", "k", "v");
    // The read takes longer than the sheet lives: it is closed and destroyed in the block below
    // while the answer is still on its way.
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/nsA/values/k", Fault::delay(200));
    {
        auto sheet = editor(KVKey{"k", std::nullopt, std::nullopt});
        sheet->reject();
        // Closing without saving reports to the owner too, and just once, even with a read still
        // running.
        EXPECT_EQ(dismissed, 1);
    }
    // Waits 300 ms against a delay of 200 ms, so the answer arrives inside the test. There is no
    // value to compare: a callback that still used the destroyed sheet would show as a crash or in
    // a memory checker.
    QTest::qWait(300); // the late answer must find nothing to write into
    SUCCEED();
}

} // namespace
