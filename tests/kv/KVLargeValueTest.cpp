/*
 * Opens the value editor sheet on large values held by a fake server and checks what is shown,
 * which thread works that out, how much memory it takes and which bytes a save sends back. The
 * fixture selects a namespace, counts by thread each report that a shown form was worked out, and
 * hands out sheets that have finished loading. One parameterized scenario runs over a table of
 * large values, and a second test moves values out to files and in from them. Both finish by
 * clicking the footer's primary button, waiting for the sheet's dismissal callback, and comparing
 * the server's entry with the expected bytes.
 */
#include <gtest/gtest.h>

#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/KVExpiryMarks.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FreshKVAccount.h"
#include "support/LongWork.h"
#include "support/ResidentMemory.h"
#include "support/RunSync.h"
#include "viewmodels/KVValueText.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

class KVLargeValue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startOnAFreshKVAccount(server);
        server.kv().addNamespace("acc1", "A", "nsA");
        vm->loadNamespaces("tok", "acc1");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // namespace list that never arrived.
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
        vm->selectNamespace(vm->namespaces()[0]);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
        // Every thread that works out a value's shown form is noted.
        KVValueShown::setObserverForTesting([this] {
            // This may run on a pool thread, so it touches nothing but the two atomic counters.
            if (QThread::currentThread() == qApp->thread())
                ++shownOnMainThread;
            else
                ++shownElsewhere;
        });
    }

    void TearDown() override
    {
        // Both hooks are set through static functions and would outlast the test; the observer
        // captures the fixture and the chooser captures a test's locals, so leaving them set would
        // have them reach destroyed objects.
        KVValueShown::setObserverForTesting({});
        KeyValueEditorSheet::setFileChooserForTesting({});
    }

    std::unique_ptr<KeyValueEditorSheet> openEditor(const QString &key)
    {
        // The key carries only its name, with no expiration or metadata. Dismissal is counted,
        // which is how a test sees that a save has ended.
        auto sheet = std::make_unique<KeyValueEditorSheet>(vm, KVKey{key, std::nullopt, std::nullopt},
                                                           [this] { ++dismissed; });
        sheet->show();
        // ASSERT_TRUE needs a function that returns void, so a timeout here is recorded and the
        // sheet is still returned.
        EXPECT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }, longWorkBound));
        return sheet;
    }

    // The longest text any widget of the sheet holds.
    static qsizetype longestText(const QWidget &sheet)
    {
        qsizetype longest = 0;
        for (const QLabel *label : sheet.findChildren<QLabel *>())
            longest = std::max(longest, label->text().size());
        for (const QLineEdit *field : sheet.findChildren<QLineEdit *>())
            longest = std::max(longest, field->text().size());
        // characterCount() includes the document's final paragraph separator, so an editor holding
        // 10 characters counts as 11.
        for (const QPlainTextEdit *editor : sheet.findChildren<QPlainTextEdit *>())
            longest = std::max(longest, qsizetype(editor->document()->characterCount()));
        return longest;
    }

    FakeCloudflareServer server;
    // Members are destroyed in reverse order, so the fixture lets go of the view model before the
    // server is destroyed.
    std::shared_ptr<KVViewModel> vm = std::make_shared<KVViewModel>();
    std::atomic<int> shownOnMainThread = 0;
    std::atomic<int> shownElsewhere = 0;
    int dismissed = 0;
};

// Only whole copies of part are added, so the result can be shorter than totalBytes but never ends
// inside a multi-byte character. For a 16-byte part and 3 * 1024 * 1024 bytes it is exactly
// 196,608 copies. An empty part would loop forever.
QByteArray repeated(const QByteArray &part, qsizetype totalBytes)
{
    QByteArray out;
    out.reserve(totalBytes);
    while (out.size() + part.size() <= totalBytes)
        out += part;
    return out;
}

struct LargeCase
{
    const char *label;
    // A function rather than the bytes themselves, so each large array is built when its test runs
    // and not when the table is registered.
    QByteArray (*value)();
    bool isText;
    const char *shownStart; // how the editor's text begins (UTF-8)
};

class KVLargeValueForms : public KVLargeValue, public ::testing::WithParamInterface<LargeCase>
{
};

// A value the editor could not lay out at once opens with only its start, written out, made on a pool thread;
// no widget holds more than a bounded text, memory grows by a small multiple of the value, and Save with nothing
// changed sends the bytes as read.
TEST_P(KVLargeValueForms, opensAsItsStartAndIsSavedAsRead)
{
    const QByteArray stored = GetParam().value();
    server.kv().put("nsA", "big", stored);
    // The baseline is read once the server already holds its copy, and the peak is reset after
    // that, so the difference covers what opening the sheet adds.
    const qint64 before = ResidentMemory::statusKb("VmRSS:");
    ResidentMemory::resetPeak();
    auto sheet = openEditor("big");
    // Unused when the address sanitizer is on, because the check that reads it is then compiled
    // out. For the 200,000-byte case the limit is 1,200,000 bytes plus the fixed 64 MB, so the
    // fixed part dominates there; for the largest values the multiple of six does.
    [[maybe_unused]] const qint64 grewKb = ResidentMemory::statusKb("VmHWM:") - before;

    EXPECT_EQ(shownOnMainThread, 0);
    // Exactly one computation for the whole opening: a second one would repeat the cost on a large
    // value.
    EXPECT_EQ(shownElsewhere, 1);
    EXPECT_TRUE(sheet->valueEditor()->isReadOnly());
    // The extra one is the paragraph separator that characterCount() includes.
    EXPECT_LE(longestText(*sheet), KVValueShown::previewChars + 1);
    EXPECT_TRUE(sheet->valueEditor()->toPlainText().startsWith(QString::fromUtf8(GetParam().shownStart)))
        << sheet->valueEditor()->toPlainText().left(40).toStdString();
    EXPECT_EQ(sheet->valueNoticeText(), KeyValueEditorSheet::tooLargeMessage(stored.size(), GetParam().isText));
    EXPECT_TRUE(sheet->saveToFileButton()->isVisible());
    EXPECT_TRUE(sheet->replaceFromFileButton()->isVisible());
    EXPECT_FALSE(sheet->editValueButton()->isVisible());
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps what is freed for a while
    // The value is held as its bytes (the server's copies and the answer's among them), not as text or layout.
    EXPECT_LT(grewKb * 1024, 6 * stored.size() + 64 * 1024 * 1024) << grewKb << " kB";
#endif

    EXPECT_TRUE(sheet->footer()->primaryButton()->isEnabled());
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }, longWorkBound));
    EXPECT_EQ(server.requests("PUT", ".*/values/big").size(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print both large arrays.
    EXPECT_TRUE(server.kv().entry("nsA", "big")->value == stored);
}

// The hidden-character case repeats 12 bytes (nine letters and a three-byte U+200B) 600,000 times,
// which makes 6,000,000 characters. The single line of 200,000 letters is small in bytes but has
// no break. The data case passes its length of 4 because the zero byte would otherwise end the
// literal early, and 0xff cannot occur in UTF-8. Labels become test names, so they must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, KVLargeValueForms,
    ::testing::Values(
        LargeCase{"textAtTheApisLimit",
                  [] { return repeated("line of a value\n", KVValueShown::apiLimitBytes); }, true,
                  "line of a value\nline of a value\n"},
        LargeCase{"sixMillionCharactersWithHiddenOnes",
                  [] { return repeated(QStringLiteral("abcdefghi\u200B").toUtf8(), 7'200'000); }, true,
                  "abcdefghi<U+200B>abcdefghi<U+200B>"},
        LargeCase{"oneLineTooLongToLayOut", [] { return QByteArray(200'000, 'x'); }, true, "xxxxxxxx"},
        LargeCase{"dataAtTheApisLimit", [] { return repeated(QByteArray("\xff\xfe\x00\x01", 4), KVValueShown::apiLimitBytes); },
                  false, ""}),
    [](const auto &info) { return std::string(info.param.label); });

// The whole value goes to the file the user picks, byte for byte; a file's bytes replace it, and Save sends them.
TEST_F(KVLargeValue, theWholeValueGoesToAFileAndAFileReplacesIt)
{
    const QByteArray stored = repeated("0123456789abcdef", 3 * 1024 * 1024);
    server.kv().put("nsA", "big", stored);
    QTemporaryDir dir;
    const QString saved = dir.filePath("value.bin");
    const QString replacement = dir.filePath("new.txt");
    const QString tooLarge = dir.filePath("huge.bin");
    QString chosen;
    // The chooser reads chosen by reference at the time of the click, so each step sets the path
    // first. The same answer serves saving and opening.
    KeyValueEditorSheet::setFileChooserForTesting([&](QWidget *, bool) { return std::optional<QString>(chosen); });
    auto sheet = openEditor("big");

    chosen = saved;
    QTest::mouseClick(sheet->saveToFileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isBusyWithFile(); }));
    EXPECT_EQ(sheet->errorText(), QString());
    EXPECT_TRUE(sheet->fileNoteText().startsWith(QStringLiteral("The value was saved to ")));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == stored);

    // A file past the API's limit is refused, and the value stays as read.
    {
        // One byte over the limit tests the boundary itself, and resize() sets the length without
        // the test building that much data. The block closes the file before the sheet opens it.
        QFile huge(tooLarge);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(KVValueShown::apiLimitBytes + 1));
    }
    chosen = tooLarge;
    QTest::mouseClick(sheet->replaceFromFileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isBusyWithFile(); }));
    EXPECT_EQ(sheet->errorText(), QStringLiteral("\"huge.bin\" is larger than 25 MB, the most a value can hold."));
    EXPECT_TRUE(sheet->valueBytes() == stored);

    {
        // Leaving the block closes the file, which flushes the write; otherwise the sheet could
        // read an empty file.
        QFile small(replacement);
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write("replaced\r\nvalue");
    }
    chosen = replacement;
    QTest::mouseClick(sheet->replaceFromFileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isBusyWithFile(); }));
    EXPECT_EQ(sheet->errorText(), QString());
    EXPECT_EQ(sheet->fileNoteText(), QStringLiteral("Save stores the contents of \"new.txt\" as the value."));
    // Small enough to edit: it is in the editor as text.
    EXPECT_FALSE(sheet->valueEditor()->isReadOnly());
    // The editor's text has plain \n line ends, so the \r\n of the file cannot be recovered from
    // it. The stored value checked below still has \r\n, so an unedited save must send the file's
    // bytes and not the editor's text.
    EXPECT_EQ(sheet->valueEditor()->toPlainText(), QStringLiteral("replaced\nvalue"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(server.kv().entry("nsA", "big")->value, QByteArray("replaced\r\nvalue"));
    // Covers the replacement too: neither the value first read nor the file's contents had its
    // shown form worked out on the main thread.
    EXPECT_EQ(shownOnMainThread, 0);
}

} // namespace
