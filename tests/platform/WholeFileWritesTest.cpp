// Every file the app writes is whole or not there: the user's exports and downloads, the autostart entry
// and the app's own files all go through LocalFiles::FileWriter. A file-size limit stands in for a full disk.
#include <gtest/gtest.h>

#include "models/ZoneExport.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/LocalFiles.h"
#include "services/LaunchAtLoginService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWrite.h"
#include "support/RunSync.h"
#include "views/bulk/ExportZonesView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable file answers "<missing>" rather than empty bytes, so a comparison can tell a file
// that is gone from one that is there but empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders, then replaces whatever the file held. The ASSERT macros return from
// this helper only: a failure here marks the test failed, but the caller goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Hidden is needed because the writers' temporaries start with a dot; without it a leftover would
// not show. Folders are not listed.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// An export of some 12 KB: three 4 KiB blocks and part of a fourth.
ZoneExportData exportOfSomeRecords()
{
    ZoneExportData data;
    // A fixed time, because the export is built twice, once for the expected bytes and once for
    // the write, and both must come out identical.
    data.exportDate = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
    ExportedZone zone;
    zone.id = QStringLiteral("zone-1");
    zone.name = QStringLiteral("zones.test");
    zone.status = QStringLiteral("active");
    zone.type = QStringLiteral("full");
    for (int i = 0; i < 60; ++i) {
        ExportedDNSRecord record;
        record.name = QStringLiteral("host%1.zones.test").arg(i);
        record.type = QStringLiteral("A");
        record.content = QStringLiteral("192.0.2.%1").arg(i);
        record.proxied = true;
        zone.dnsRecords.append(record);
    }
    data.zones = {zone};
    return data;
}

// One of the app's writers, made to write `expected` to a file in `dir` named `name`.
struct Writer
{
    // Printed by PrintTo, and used in the test names once its spaces are removed.
    const char *label;
    // Prepares what the writer will write; answers its bytes and the destination's name.
    std::function<void(FakeCloudflareServer &server, const QString &dir, QByteArray &expected, QString &path)> prepare;
    // Writes; answers the failure text shown to the user, nothing when the writer reported success.
    std::function<std::optional<QString>(const QString &dir, const QString &path)> write;
};

// Both steps build the export anew, so the comparison holds only while exportOfSomeRecords() gives
// the same data on each call.
const Writer exportWriter{
    "zone export",
    [](FakeCloudflareServer &, const QString &dir, QByteArray &expected, QString &path) {
        expected = exportOfSomeRecords().toFileBytes();
        path = QDir(dir).filePath(QStringLiteral("zones.json"));
    },
    [](const QString &, const QString &path) { return ExportZonesView::writeExportFile(exportOfSomeRecords(), path); }};

// prepare stores the object in the fake server and write fetches it through a real client, so
// account, bucket and key must agree in both. The client reports a failure by exception, which
// becomes the failure text here.
const Writer downloadWriter{
    "R2 download",
    [](FakeCloudflareServer &server, const QString &dir, QByteArray &expected, QString &path) {
        expected.clear();
        // Counting numbers do not repeat in a fixed pattern, so a block lost or written twice
        // changes the bytes. The loop ends after 2221, at exactly 10000 bytes.
        for (int i = 0; expected.size() < 10000; ++i)
            expected += QByteArray::number(i) + ' ';
        server.r2().put(QStringLiteral("acc1"), QStringLiteral("bucket"), QStringLiteral("docs/report.bin"), expected);
        path = QDir(dir).filePath(QStringLiteral("report.bin"));
    },
    [](const QString &, const QString &path) -> std::optional<QString> {
        const CloudflareAPIClient client(QStringLiteral("test-token"));
        try {
            runSync(client.downloadR2Object(QStringLiteral("acc1"), QStringLiteral("bucket"),
                                            QStringLiteral("docs/report.bin"), path));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }};

// A program path long enough that its entry spans two blocks.
QString longProgramPath()
{
    QString path;
    // Folders 0 to 9 add 50 characters each and later ones 51, so the loop stops after folder 98
    // with 5039 characters; the program name makes it 5048.
    for (int i = 0; path.size() < 5000; ++i)
        path += QStringLiteral("/folder-%1-").arg(i) + QString(40, u'x');
    return path + QStringLiteral("/larkspan");
}

// The service is given a folder, not a file, so the name set in prepare has to be the one the
// service itself uses there. Both steps take the same program path, which makes the entries equal.
const Writer autostartWriter{
    "autostart entry",
    [](FakeCloudflareServer &, const QString &dir, QByteArray &expected, QString &path) {
        expected = LaunchAtLoginService::desktopEntry(longProgramPath());
        path = QDir(dir).filePath(QStringLiteral("larkspan.desktop"));
    },
    [](const QString &dir, const QString &) {
        LaunchAtLoginService service(dir, longProgramPath());
        service.setEnabled(true);
        // setEnabled's result is not looked at; a failed write is known from this message alone.
        return service.lastErrorMessage();
    }};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Writer. Otherwise the object would be shown as raw bytes.
void PrintTo(const Writer &writer, std::ostream *os)
{
    *os << writer.label;
}

// How much of the file fits under the size limit: all of it, everything but its last block, or not
// even the first block.
enum class Room { plenty, lastBlockCut, belowFirstBlock };

const char *roomName(Room room)
{
    switch (room) {
    case Room::plenty:
        return "plenty";
    case Room::lastBlockCut:
        return "lastBlockCut";
    case Room::belowFirstBlock:
        return "belowFirstBlock";
    }
    return "";
}

// Turns a room into a limit in bytes for a file of the given size.
rlim_t limitFor(Room room, qsizetype size)
{
    switch (room) {
    case Room::plenty:
        return rlim_t(size + 64 * 1024);
    case Room::lastBlockCut:
        // The largest multiple of 4096 that is below size: 10000 bytes give 9999 / 4096 * 4096 =
        // 8192. Subtracting one first matters for a size that is itself a multiple: 8192 gives
        // 4096, so at least one byte is always cut off.
        return rlim_t((size - 1) / 4096 * 4096);
    case Room::belowFirstBlock:
        return 1000;
    }
    return 0;
}

// Each pair of writer and room gets a folder and a fake server of its own. ReadOnlyTargets reuses
// the fixture and its parameters.
class WholeFileWrites : public ::testing::TestWithParam<std::tuple<Writer, Room>>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no writer works on a
        // folder that was not made.
        ASSERT_TRUE(dir.isValid());
        server.addAccount(QStringLiteral("Main"), QStringLiteral("acc1"));
        server.r2().addBucket(QStringLiteral("acc1"), QStringLiteral("bucket"));
        // Set on the class, not on an object, so it has to come before the download writer makes
        // its client, which is given only a token.
        CloudflareAPIClient::setBaseURL(server.baseURL());
    }

    QTemporaryDir dir;
    FakeCloudflareServer server;
};

TEST_P(WholeFileWrites, HoldEveryByteOrReportTheCauseAndKeepTheOldFile)
{
    const auto &[writer, room] = GetParam();
    QByteArray expected;
    QString path;
    writer.prepare(server, dir.path(), expected, path);
    // With 4096 bytes or fewer, limitFor would answer 0 for lastBlockCut, and that case would no
    // longer test a write that fails after a good start.
    ASSERT_GT(expected.size(), 4096) << "the cut must fall in a later block than the first";
    const QByteArray old = "what was there before";
    // Put in place before the limit is set, so that the limit bears on the writer alone and the
    // old file is complete.
    put(path, old);

    std::optional<QString> failure;
    {
        // The inner block bounds the limit's life to the write; the checks below run after it.
        FileSizeLimit limit(limitFor(room, expected.size()));
        ASSERT_TRUE(limit.isSet());
        failure = writer.write(dir.path(), path);
    }

    EXPECT_EQ(filesIn(dir.path()), QStringList{QFileInfo(path).fileName()}) << "no temporary is left";
    if (room == Room::plenty) {
        EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not thousands of
        // bytes.
        EXPECT_TRUE(contents(path) == expected) << "the file has " << contents(path).size() << " of "
                                                << expected.size() << " bytes";
    } else {
        // Fatal, because the next check dereferences the optional.
        ASSERT_TRUE(failure) << "reported saved; the file has " << contents(path).size() << " of "
                             << expected.size() << " bytes";
        // All three writers must give the same sentence: the bare file name without its folder,
        // then the system's text for EFBIG.
        EXPECT_EQ(*failure, QStringLiteral("Could not save \"%1\": File too large").arg(QFileInfo(path).fileName()));
        EXPECT_EQ(contents(path), old);
    }
}

// Three writers times three rooms make nine tests.
INSTANTIATE_TEST_SUITE_P(
    EveryWriter, WholeFileWrites,
    ::testing::Combine(::testing::Values(exportWriter, downloadWriter, autostartWriter),
                       ::testing::Values(Room::plenty, Room::lastBlockCut, Room::belowFirstBlock)),
    [](const ::testing::TestParamInfo<std::tuple<Writer, Room>> &info) {
        QString name = QString::fromLatin1(std::get<0>(info.param).label);
        // GoogleTest does not accept spaces in a parameter name: "zone export" with lastBlockCut
        // becomes "zoneexport_lastBlockCut".
        name.remove(u' ');
        return (name + u'_' + QString::fromLatin1(roomName(std::get<1>(info.param)))).toStdString();
    });

// Replacing needs only the folder's permission; a file the user made read-only is refused all the same.
class ReadOnlyTargets : public WholeFileWrites
{
};

TEST_P(ReadOnlyTargets, AreRefusedWithTheirCauseAndKept)
{
    // The room is not used: no size limit is set in this test, so the missing write permission is
    // the one obstacle the writer meets.
    const Writer &writer = std::get<0>(GetParam());
    QByteArray expected;
    QString path;
    writer.prepare(server, dir.path(), expected, path);
    const QByteArray old = "what was there before";
    put(path, old);
    // Without any write bit: root, who passes every permission check, is refused too.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    const std::optional<QString> failure = writer.write(dir.path(), path);

    ASSERT_TRUE(failure) << "the read-only file was replaced";
    EXPECT_EQ(*failure, QStringLiteral("Could not save \"%1\": Permission denied").arg(QFileInfo(path).fileName()));
    EXPECT_EQ(contents(path), old);
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission, set-id and sticky
    // bits. An unchanged 0444 shows that the writer did not loosen the mode to get its way.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QFileInfo(path).fileName()});
}

// One room is enough as the test ignores it, and so the test names leave it out.
INSTANTIATE_TEST_SUITE_P(EveryWriter, ReadOnlyTargets,
                         ::testing::Combine(::testing::Values(exportWriter, downloadWriter, autostartWriter),
                                            ::testing::Values(Room::plenty)),
                         [](const ::testing::TestParamInfo<std::tuple<Writer, Room>> &info) {
                             QString name = QString::fromLatin1(std::get<0>(info.param).label);
                             name.remove(u' ');
                             return name.toStdString();
                         });

// Streamed: the chunks as they come, nothing in place before commit, nothing left after a cancel.
TEST(FileWriter, StreamsIntoATemporaryThatReplacesTheFileOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("object.bin");
    put(path, "old");

    {
        LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.append("first "));
        ASSERT_TRUE(file.append(QByteArray(70000, 'z')));
        EXPECT_EQ(contents(path), "old");
        // The untouched target and the temporary beside it.
        EXPECT_EQ(filesIn(dir.path()).size(), 2);
        file.cancel();
    }
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"object.bin"});

    {
        // Neither committed nor cancelled: the destructor alone has to discard the temporary, as
        // happens when a caller returns early.
        LocalFiles::FileWriter dropped(path, LocalFiles::Access::likeAnyNewFile);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.append("never committed"));
    }
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"object.bin"});

    LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.append("first "));
    ASSERT_TRUE(file.append(QByteArray(70000, 'z')));
    ASSERT_TRUE(file.commit());
    // "first " is 6 bytes, and 70000 more make 70006.
    EXPECT_EQ(file.written(), 70006);
    EXPECT_EQ(contents(path), "first " + QByteArray(70000, 'z'));
    // The writer is still alive here, so it is commit, not the destructor, that leaves no
    // temporary behind.
    EXPECT_EQ(filesIn(dir.path()), QStringList{"object.bin"});
}

// The temporary is hidden, named for the app and the user's alone; it is recorded while it exists, and
// the finished file gets the mode a new file gets.
TEST(FileWriter, TheTemporaryIsHiddenNamedForTheAppAndPrivateUntilTheCommit)
{
    QTemporaryDir dir;
    // Fixes the mode a new file gets, 0666 without 022 = 0644, whatever mask the tests were
    // started with. The mask belongs to the whole process, hence it is put back below.
    const mode_t mask = ::umask(022);
    const QString path = dir.filePath("photo.jpg");
    {
        LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.append("bytes"));
        const QStringList files = filesIn(dir.path());
        // The target did not exist before, so the only file is the temporary.
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.photo\\.jpg\\.larkspan-[A-Za-z0-9]{6}$")).match(files[0]).hasMatch())
            << files[0].toStdString();
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(files[0])).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // The record has to name the full path while the write is open, since that is what a later
        // clean-up finds the temporary by.
        EXPECT_TRUE(contents(LocalFiles::writesInProgressFile()).contains(QFile::encodeName(dir.filePath(files[0]))));
        ASSERT_TRUE(file.commit());
    }
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"photo.jpg"});
    EXPECT_FALSE(QFile::exists(LocalFiles::writesInProgressFile())) << "nothing is in progress any more";
    ::umask(mask);

    // A name at the length limit still has a temporary beside it.
    const QString longName = dir.filePath(QString(255, u'n'));
    // The usual naming would need 1 + 255 + 10 + 6 = 272 characters, beyond the 255 that common
    // file systems allow, so the temporary cannot carry the whole target name. The false result
    // means there is no failure text.
    EXPECT_FALSE(LocalFiles::replaceFile(longName, "long", LocalFiles::Access::likeAnyNewFile));
    EXPECT_EQ(contents(longName), "long");
}

// What a killed export or download leaves is removed by the next start's clean-up, and only that: a
// file that merely looks alike, or a write going on now, is left alone.
TEST(FileWriter, TheTemporaryOfAKilledWriteIsRemovedByTheCleanUpAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    put(path, "old photo");
    ASSERT_TRUE(killDuringWrite(path, QByteArray(50000, 'p')));
    const QStringList afterKill = filesIn(dir.path());
    // The old photo and the temporary the killed process could not remove.
    ASSERT_EQ(afterKill.size(), 2) << afterKill.join(u' ').toStdString();

    // The first name fits the pattern of a real temporary in full, so it survives only if the
    // clean-up goes by the record and not by names. The second lacks the dot and the app's name,
    // the third has four random characters instead of six.
    const QStringList lookAlikes{".photo.jpg.larkspan-Ab12Cd", "photo.jpg.Ab12Cd", ".photo.jpg.larkspan-Ab12"};
    for (const QString &name : lookAlikes)
        put(dir.filePath(name), "the user's");
    // Opened before the clean-up and kept open across it, so that the record holds a live write
    // next to the killed one.
    LocalFiles::FileWriter ongoing(dir.filePath("other.jpg"), LocalFiles::Access::likeAnyNewFile);
    ASSERT_TRUE(ongoing.open());

    // The answer is the number of temporaries removed: the killed write's, not the ongoing one's.
    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 1);

    QStringList expected = lookAlikes + QStringList{"photo.jpg"};
    expected.sort();
    QStringList left = filesIn(dir.path());
    // The ongoing temporary ends in characters that differ from run to run, so it is taken out by
    // its prefix here and counted separately below.
    left.removeIf([](const QString &name) { return name.startsWith(".other.jpg.larkspan-"); });
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(contents(path), "old photo");
    EXPECT_EQ(filesIn(dir.path()).size(), expected.size() + 1) << "the write going on keeps its temporary";
    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 0);
    // The write must still be able to finish after the clean-up has passed over it.
    ASSERT_TRUE(ongoing.append("other"));
    ASSERT_TRUE(ongoing.commit());
    EXPECT_EQ(contents(dir.filePath("other.jpg")), "other");
    // Once the last write in the record is done, the record file itself goes too.
    EXPECT_FALSE(QFile::exists(LocalFiles::writesInProgressFile()));
}

// A write whose record cannot be written does not start: a kill would leave a temporary nobody knows of.
TEST(FileWriter, AWriteWhoseRecordFailsDoesNotStartAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
    {
        // One byte is less than any entry of the record needs, so open() fails at the record,
        // before there is a temporary.
        const FileSizeLimit limit(1);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(file.open());
    }
    // Read after the limit's block has ended: the writer keeps the cause of its failed open.
    EXPECT_EQ(file.errorString(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(file.failureText(), QStringLiteral("Could not save \"photo.jpg\": ") + file.errorString());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << "no temporary was made";
    EXPECT_FALSE(QFile::exists(LocalFiles::writesInProgressFile()));
}

// A temporary on a drive that is not mounted now is kept in the record, and removed once it is back.
TEST(FileWriter, ATemporaryThatCannotBeReachedStaysInTheRecord)
{
    QTemporaryDir dir;
    const QString drive = dir.filePath("usb");
    const QString temporary = drive + "/.photo.jpg.larkspan-Ab12Cd";
    // Gives the id of a process that has ended. The child must be waited for, as an unreaped one
    // still holds its id and would look like a running writer. _exit keeps it from running the
    // parent's exit handlers.
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    QFile record(LocalFiles::writesInProgressFile());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    // One entry per line: the writer's process id, a space, and the path percent-encoded except
    // for its slashes. The encoding turns a space or line break in a path into %20 or %0A, so it
    // cannot split the entry.
    record.write(QByteArray::number(qint64(gone)) + ' ' + QFile::encodeName(temporary).toPercentEncoding("/") + '\n');
    record.close();

    // The folder "usb" does not exist yet, so nothing can be removed, and the entry must outlast
    // this attempt for the next one to work.
    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 0);
    EXPECT_TRUE(contents(LocalFiles::writesInProgressFile()).contains("/usb/.photo.jpg.larkspan-Ab12Cd"));

    ASSERT_TRUE(QDir().mkpath(drive));
    put(temporary, "half a photo");
    // The same entry now leads to a file, which is removed, and the emptied record goes with it.
    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 1);
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_FALSE(QFile::exists(LocalFiles::writesInProgressFile()));
}

// Another running copy of the app is writing: its temporary is left alone until it has gone.
TEST(FileWriter, TheCleanUpLeavesAnotherRunningCopysWriteAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    // The child tells the parent through this pipe that its temporary exists, so the clean-up
    // below cannot run too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // Made after the fork, so that the write belongs to the child's process and not to the
        // test's.
        LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
        const char done = file.open() && file.append("half a photo") ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(1);
    }
    ::close(ready[1]);
    char done = 0;
    // Waits for the child's byte. The parent has closed its own writing end, so a child that dies
    // early makes this return 0 instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(done, 'y');
    ASSERT_EQ(filesIn(dir.path()).size(), 1);

    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 0);
    EXPECT_EQ(filesIn(dir.path()).size(), 1) << "the other copy's write keeps its temporary";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructors, so the temporary is still there. The wait above has reaped the
    // child, so its id no longer belongs to a process and the write counts as left behind.
    EXPECT_EQ(LocalFiles::removeLeftTemporaries(), 1);
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(LocalFiles::writesInProgressFile()));
}

// replaceFile answers the text itself. An unexpected success would answer nothing, which equals
// neither text.
TEST(FileWriter, AFailureNamesTheFileAndTheSystemsCause)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QString path;
        QString text;
    } cases[] = {
        {"a folder that is not there", dir.filePath("gone/zones.json"),
         QStringLiteral("Could not save \"zones.json\": No such file or directory")},
        {"a folder in place of the file", dir.path(),
         QStringLiteral("Could not save \"%1\": Is a directory").arg(QFileInfo(dir.path()).fileName())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalFiles::replaceFile(c.path, "bytes", LocalFiles::Access::likeAnyNewFile), c.text);
    }
}

// The app's files are the user's alone; a file the user asked for is made like any other and a replaced
// one keeps the mode it had.
TEST(FileWriter, ModesFollowWhoTheFileIsFor)
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(022);
    const struct
    {
        const char *name;
        LocalFiles::Access access;
        // Mode of a file already in place; with none, the writer creates the file.
        std::optional<mode_t> existing;
        mode_t expected;
    } cases[] = {
        {"an app file", LocalFiles::Access::privateToUser, std::nullopt, 0600},
        {"an app file that was readable", LocalFiles::Access::privateToUser, 0644, 0600},
        {"a new export", LocalFiles::Access::likeAnyNewFile, std::nullopt, 0644},
        {"a replaced export", LocalFiles::Access::likeAnyNewFile, 0640, 0640},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name serves as file name, so no case finds the file of another.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.existing) {
            put(path, "old");
            // Set explicitly, since the mode put() leaves depends on the mask.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), *c.existing), 0);
        }
        ASSERT_FALSE(LocalFiles::replaceFile(path, "new", c.access));
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_EQ(contents(path), "new");
    }
    ::umask(mask);
}

} // namespace
