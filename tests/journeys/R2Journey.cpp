#include "journeys/Journey.h"

#include "support/FakeCloudflareServerR2.h"
#include "views/r2/FileChooser.h"
#include "views/r2/R2ObjectRow.h"

#include <QAbstractItemView>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The open and save panels answer with the paths the test chose.
class ChosenPaths : public FileChooser
{
public:
    QString upload;
    QString download;
    std::optional<QString> chooseFileToUpload(QWidget *) override { return upload; }
    std::optional<QString> chooseDownloadPath(QWidget *, const QString &) override { return download; }
};

// Puts the file dialogs back however the test ends.
struct RestoreChooser
{
    ~RestoreChooser() { FileChooser::setCurrent(nullptr); }
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// R2 Storage: create a bucket, upload a file, download it elsewhere (the same bytes), delete the object,
// then delete the bucket.
TEST_F(Journey, R2BucketUploadDownloadAndDelete)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QByteArray bytes;
    for (int i = 0; i < 50000; ++i)
        bytes.append(char(i * 31 % 251));
    {
        QFile source(files.filePath("report.pdf"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(bytes);
    }
    auto chooser = std::make_shared<ChosenPaths>();
    chooser->upload = files.filePath("report.pdf");
    chooser->download = files.filePath("copy-of-report.pdf");
    FileChooser::setCurrent(chooser);
    const RestoreChooser restore;

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    // The R2 screen is made with the account selected at that moment: wait until the only account is.
    waitUntil([&] {
        for (const Request &r : sent("GET", QStringLiteral("/zones")))
            if (r.queryValue(QStringLiteral("account.id")) == QStringLiteral("acc-acme"))
                return true;
        return false;
    }, QStringLiteral("the account to be selected"));
    settle();
    openSection(QStringLiteral("R2 Storage"));
    waitForText(QStringLiteral("No R2 buckets"));
    ASSERT_FALSE(sent("GET", QStringLiteral("/accounts/acc-acme/r2/buckets")).isEmpty());

    // Create a bucket with the header's "+".
    clickButton(QStringLiteral("Create bucket"));
    waitForDialog(QStringLiteral("New R2 Bucket"));
    typeInto(QStringLiteral("bucketNameField"), QStringLiteral("reports"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("New R2 Bucket")) == nullptr; }, QStringLiteral("the sheet to close"));
    ASSERT_TRUE(fake.r2().findBucket(QStringLiteral("acc-acme"), QStringLiteral("reports")));
    auto *buckets = waitFor<QAbstractItemView>(QStringLiteral("bucketsList"));

    // Open it and upload the file.
    clickRow(buckets, QStringLiteral("reports"));
    waitForText(QStringLiteral("No objects in this bucket"));
    clickButton(QStringLiteral("Upload File"));
    auto *objects = waitFor<QAbstractItemView>(QStringLiteral("objectsList"));
    waitForRow(objects, QStringLiteral("report.pdf"));
    const auto stored = fake.r2().object(QStringLiteral("acc-acme"), QStringLiteral("reports"), QStringLiteral("report.pdf"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, bytes);
    EXPECT_EQ(stored->contentType, "application/pdf");

    // Download it with the row's button to another path: the same bytes.
    clickRow(objects, QStringLiteral("report.pdf"), [](const QRect &r) { return R2ObjectRow::downloadButtonRect(r).center(); });
    waitUntil([&] { return contents(chooser->download) == bytes; }, QStringLiteral("the downloaded copy"));

    // Delete the object with the row's trash button.
    clickRow(objects, QStringLiteral("report.pdf"), [](const QRect &r) { return R2ObjectRow::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete Object"), QStringLiteral("Delete \"report.pdf\""));
    waitForText(QStringLiteral("No objects in this bucket"));
    EXPECT_TRUE(fake.r2().keys(QStringLiteral("acc-acme"), QStringLiteral("reports")).isEmpty());

    // Back to the buckets; delete the bucket with the Delete key.
    clickButton(QStringLiteral("Back to buckets"));
    buckets = waitFor<QAbstractItemView>(QStringLiteral("bucketsList"));
    buckets->setFocus();
    buckets->setCurrentIndex(waitForRow(buckets, QStringLiteral("reports")));
    QTest::keyClick(buckets, Qt::Key_Delete);
    answerDialog(QStringLiteral("Delete Bucket"), QStringLiteral("Delete \"reports\""));
    waitForText(QStringLiteral("No R2 buckets"));
    EXPECT_FALSE(fake.r2().findBucket(QStringLiteral("acc-acme"), QStringLiteral("reports")));
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}
