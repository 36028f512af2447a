/*
 * Checks the settings store, the notification signal and the file helpers by what they leave on
 * disk, in memory and in emitted signals. The settings tests all go through the one object behind
 * Defaults::shared(), so a test that points it at a temporary file has to point it back before
 * that folder goes. Calling useFile with the current path makes the store read the file again,
 * which tells a saved value from one held only in memory. Failed writes are provoked by a
 * FileSizeLimit that lives for a single write, after which the old bytes, the signals and the next
 * write are checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/Defaults.h"
#include "platform/LocalFiles.h"
#include "platform/NotificationCenter.h"
#include "support/FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Empty bytes stand for an empty file and for one that could not be opened alike.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writing a file anew and renaming it into place gives the path another inode, so an equal number
// shows that the file was not replaced, even by one with the same bytes. Gives 0 when stat fails.
ino_t inode(const QString &path)
{
    // The word struct is needed: a function named stat hides the type of that name.
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Points the shared store at a file of its own for one test.
struct ScopedDefaultsFile
{
    // The old file name is taken in the initializer, before the body switches the store; read
    // after useFile it would be the new path.
    explicit ScopedDefaultsFile(const QString &path) : previous(Defaults::shared().fileName())
    {
        Defaults::shared().useFile(path);
    }
    // Also runs when an ASSERT leaves the test early. Declare the object after its QTemporaryDir:
    // destruction goes in reverse order, so the store lets go of the file before the folder is
    // deleted.
    ~ScopedDefaultsFile() { Defaults::shared().useFile(previous); }
    QString previous;
};

} // namespace

TEST(Defaults, TypedReadsFallBackOnMissingOrForeignValues)
{
    auto &d = Defaults::shared();
    d.setValue("t.bool", true);
    d.setValue("t.text", "hello");
    d.setValue("t.junk", "maybe");
    EXPECT_TRUE(d.boolValue("t.bool"));
    // "maybe" is no flag, so the caller's fallback comes back. Asking with both true and false
    // rules out a fixed answer.
    EXPECT_TRUE(d.boolValue("t.junk", true));
    EXPECT_FALSE(d.boolValue("t.junk", false));
    EXPECT_FALSE(d.boolValue("t.missing"));
    EXPECT_EQ(d.stringValue("t.text"), "hello");
    d.remove("t.bool");
    EXPECT_FALSE(d.contains("t.bool"));
}

TEST(Defaults, ValuesSurviveAReopen)
{
    auto &d = Defaults::shared();
    d.setValue("com.larkspan.preferences.x", "kept");
    const QString file = d.fileName();
    // The same path again makes the store load from disk, so the value below comes from the file
    // and not from what setValue left in memory.
    d.useFile(file);
    EXPECT_EQ(d.stringValue("com.larkspan.preferences.x"), "kept");
}

TEST(NotificationCenter, DeliversTheName)
{
    QSignalSpy spy(&NotificationCenter::shared(), &NotificationCenter::posted);
    NotificationCenter::shared().post("com.larkspan.openSettings");
    // Read straight after post, with no event loop run in between: the signal has to arrive within
    // the call. ASSERT, because at(0) below needs an entry.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "com.larkspan.openSettings");
}

TEST(LocalFiles, AtomicWriteIsPrivateAndMoveAsideKeepsTheBytes)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the write has to create it.
    const QString path = dir.filePath("sub/file.bin");
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "abc"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The result is the path the file was moved to. It is empty when there is nothing to move, as
    // in the second call at the end, when the file is already gone.
    const QString aside = LocalFiles::moveAside(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    QFile f(aside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "abc");
    EXPECT_TRUE(LocalFiles::moveAside(path).isEmpty());
}

TEST(LocalFiles, AppDataDirIsOwnerOnly)
{
    const QFileInfo info(LocalFiles::appDataDir());
    EXPECT_TRUE(info.isDir());
    // On a folder the execute bit is the right to pass through it, so it is masked in for others
    // along with reading.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), 0);
}

TEST(Defaults, SettingsFileAndFolderArePrivateAlsoWhenTheyExisted)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Larkspan");
    const QString path = folder + "/Larkspan.conf";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The block closes the file, and so flushes it, before the store opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nkept=1\n");
    }
    // Read and write for the owner and read for the rest, 0644; with the execute bits added the
    // folder gets 0755. Both start readable by everyone, so the checks below can pass only if the
    // store narrows them.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(folder, open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::setPermissions(path, open);

    auto &d = Defaults::shared();
    const QString previous = d.fileName();
    d.useFile(path);
    d.setValue("com.larkspan.preferences.y", "written");
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & others, 0);
    EXPECT_EQ(QFileInfo(path).permissions() & others, 0);
    // Keys under [General] are read without a group prefix. That the line is still there shows the
    // existing file was taken over, not started afresh.
    EXPECT_EQ(d.stringValue("kept"), "1");

    // A new file in a new folder starts private.
    const QString fresh = dir.filePath("new/Larkspan/Larkspan.conf");
    // Neither "new" nor "new/Larkspan" exists yet; the permissions are checked on the inner
    // folder, which holds the file.
    d.useFile(fresh);
    d.setValue("com.larkspan.preferences.y", "written");
    EXPECT_EQ(QFileInfo(QFileInfo(fresh).absolutePath()).permissions() & others, 0);
    EXPECT_EQ(QFileInfo(fresh).permissions() & others, 0);
    // Put back by hand. No ASSERT stands between the switch and this line; one added there could
    // return early and leave the shared store on a deleted folder.
    d.useFile(previous);
}

TEST(LocalFiles, StaleTemporariesOfAKilledWriteAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("automation_rules.json");
    // An ASSERT in a lambda returns from the lambda only: a file that cannot be made fails the
    // test but does not stop it.
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch("automation_rules.json");
    touch("automation_rules.json.Ab3xYz"); // what QSaveFile leaves when killed
    touch("automation_rules.json.000000");
    touch("automation_rules.json.Ab3xYz.Cd4eFg"); // a temporary's own temporary and lock
    touch("automation_rules.json.Ab3xYz.lock");
    touch("automation_rules.json.corrupt-20240101T000000Z"); // kept on purpose
    touch("automation_rules.json.abc");
    touch("automation_rules.json.Ab3xYz7");
    touch("automation_logs.json.Ab3xYz"); // another file's
    touch("automation_rules.json.Ab3xYz.Cd4eFg7");
    touch("automation_rules.json.lock");
    // Eleven files, four removed: the suffixes .Ab3xYz and .000000, six letters or digits each,
    // and .Ab3xYz followed by a second such suffix or by .lock. Three or seven characters do not
    // match, nor does .lock directly after the name, so seven files stay.
    EXPECT_EQ(LocalFiles::removeStaleTemporaries(path), 4);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // entryList sorts in its own way, so the names are sorted again by character code, where '.'
    // comes before '7': "Ab3xYz.Cd4eFg7" stands ahead of "Ab3xYz7".
    left.sort();
    EXPECT_EQ(left, (QStringList{"automation_logs.json.Ab3xYz", "automation_rules.json", "automation_rules.json.Ab3xYz.Cd4eFg7",
                                 "automation_rules.json.Ab3xYz7", "automation_rules.json.abc",
                                 "automation_rules.json.corrupt-20240101T000000Z", "automation_rules.json.lock"}));

    // A real atomic write leaves nothing behind.
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "new"));
    EXPECT_EQ(LocalFiles::removeStaleTemporaries(path), 0);
}

TEST(LocalFiles, AShortWriteFailsAndKeepsTheOldFile)
{
    // As on a full disk: the file may not grow past a few bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(LocalFiles::writeAtomically(path, "old"));
    // Starts as the opposite of what is expected, and is declared outside the block so that the
    // checks run once the limit is gone.
    bool written = true;
    {
        FileSizeLimit tiny(16);
        ASSERT_TRUE(tiny.isSet());
        written = LocalFiles::writeAtomically(path, QByteArray(1000, 'x'));
    }
    EXPECT_FALSE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
}

TEST(Defaults, TheFileIsWhatQSettingsItselfWrites)
{
    // Stored files are read by QSettings: the same values must give the same bytes.
    QTemporaryDir dir;
    // Picked for what the INI format has to escape or mark: a letter outside ASCII, quotes, a
    // semicolon, line breaks, a control byte, raw bytes, a list and a key in a group.
    const QVariantMap values{{"com.larkspan.preferences.flag", true},
                             {"com.larkspan.preferences.count", 42},
                             {"com.larkspan.preferences.name", QStringLiteral("Zoë, \"quoted\"; @at")},
                             {"com.larkspan.dnsHistory", QByteArray("[{\"a\":\"b\\n\"}]\n\x01")},
                             {"com.larkspan.list", QStringList{"a", "b c"}},
                             {"group/inner", QStringLiteral("x")}};
    const QString ours = dir.filePath("ours.conf");
    {
        ScopedDefaultsFile file(ours);
        ASSERT_TRUE(Defaults::shared().setValues(values));
    }
    const QString theirs = dir.filePath("theirs.conf");
    {
        // QSettings writes its pending changes when destroyed, so the block must end before the
        // two files are compared.
        QSettings settings(theirs, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    EXPECT_EQ(contents(ours), contents(theirs));
    EXPECT_EQ(QFileInfo(ours).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Opens the file once more after the first scope gave it up, so the reads below go through the
    // parsing of the escaped text.
    ScopedDefaultsFile reopened(ours);
    EXPECT_EQ(Defaults::shared().bytesValue("com.larkspan.dnsHistory"), values["com.larkspan.dnsHistory"].toByteArray());
    EXPECT_EQ(Defaults::shared().stringValue("com.larkspan.preferences.name"), values["com.larkspan.preferences.name"]);
    EXPECT_EQ(Defaults::shared().value("group/inner").toString(), "x");
    // Leading, trailing and doubled slashes are dropped from a key, so this names "group/inner".
    // By the same rule "//" below comes out empty, and setting it still reports success.
    EXPECT_EQ(Defaults::shared().value("/group//inner/").toString(), "x");
    EXPECT_TRUE(Defaults::shared().setValue("//", 1)) << "an empty key is dropped, as QSettings drops it";
}

TEST(Defaults, AWriteThatDoesNotFitKeepsTheOldFileAndTheChangeInMemory)
{
    struct Case
    {
        const char *name;
        QByteArray value; // grows the file past the limit
        rlim_t slack;     // how far the file may grow
    };
    // In the first case 40 bytes replace the 3 of "old", at least 37 more where 8 are allowed. In
    // the second 100 KiB meet a slack of 8 KiB, so the limit is passed while much of the value is
    // still to be written.
    const Case cases[] = {
        {"a small change at the limit", QByteArray(40, 's'), 8},
        {"a value larger than the write buffer", QByteArray(100 * 1024, 'L'), 8 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Larkspan.conf");
        ScopedDefaultsFile file(path);
        auto &d = Defaults::shared();
        // A large neighbour value: a file cut short or half rewritten would show in the comparison
        // of bytes, and the value is looked for again at the end.
        ASSERT_TRUE(d.setValue("com.larkspan.dnsHistory", QByteArray(20 * 1024, 'h')));
        ASSERT_TRUE(d.setValue("com.larkspan.preferences.z", "old"));
        const QByteArray before = contents(path);

        // Both spies start after the two setup writes, so they count just the one that fails.
        QSignalSpy failures(&d, &Defaults::writeFailed);
        QSignalSpy changes(&d, &Defaults::changed);
        bool written = true;
        {
            FileSizeLimit limit(before.size() + c.slack);
            ASSERT_TRUE(limit.isSet());
            written = d.setValue("com.larkspan.preferences.z", c.value);
        }
        EXPECT_FALSE(written);
        const QByteArray after = contents(path);
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not over 20 KiB of
        // content.
        EXPECT_TRUE(after == before) << "the file now has " << after.size() << " bytes, had " << before.size();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Larkspan.conf"}) << "no temporary left";
        ASSERT_EQ(failures.count(), 1);
        EXPECT_EQ(failures.at(0).at(0).toString(), "Could not save the settings: the file is too large.");
        // The change is announced although the write failed, because the value in memory did
        // change.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(d.bytesValue("com.larkspan.preferences.z"), c.value);

        // The change was kept: the next write that fits saves it.
        ASSERT_TRUE(d.setValue("com.larkspan.preferences.other", 1));
        // Read from disk again: z can have its new value here only if the write made for the other
        // key carried it along.
        d.useFile(path);
        EXPECT_EQ(d.bytesValue("com.larkspan.preferences.z"), c.value);
        EXPECT_EQ(d.bytesValue("com.larkspan.dnsHistory"), QByteArray(20 * 1024, 'h'));
    }
}

// After a failed write memory holds what the file lacks: setting a value again, the same or any other
// already stored, writes the file again.
TEST(Defaults, AValueThatDidNotReachTheFileIsWrittenWhenSetAgain)
{
    const QByteArray big(4096, 'B');
    const struct
    {
        const char *name;
        // Gives back what the setter returned; each way of setting again has to report success.
        std::function<bool(Defaults &)> setAgain;
    } cases[] = {
        {"the same value", [&](Defaults &d) { return d.setValue("com.larkspan.preferences.z", big); }},
        {"another key's stored value", [](Defaults &d) { return d.setValue("com.larkspan.preferences.a", "kept"); }},
        {"several stored values", [&](Defaults &d) {
             return d.setValues({{"com.larkspan.preferences.a", "kept"}, {"com.larkspan.preferences.z", big}});
         }},
        {"a key removed that was not there", [](Defaults &d) { return d.remove("com.larkspan.preferences.none"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Larkspan.conf");
        ScopedDefaultsFile file(path);
        auto &d = Defaults::shared();
        ASSERT_TRUE(d.setValues({{"com.larkspan.preferences.a", "kept"}, {"com.larkspan.preferences.z", "old"}}));
        {
            // 4096 bytes in place of "old" pass a slack of 8 by far, so this write fails and
            // leaves z changed in memory only.
            FileSizeLimit limit(contents(path).size() + 8);
            ASSERT_TRUE(limit.isSet());
            ASSERT_FALSE(d.setValue("com.larkspan.preferences.z", big));
        }
        QSignalSpy changes(&d, &Defaults::changed);
        // The counter belongs to the shared store and runs on across tests, so only differences of
        // it mean anything.
        const quint64 writes = d.writeCount();
        EXPECT_TRUE(c.setAgain(d));
        EXPECT_EQ(d.writeCount() - writes, 1u);
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address. For the removal the number of change signals is left open.
        if (c.name != std::string("a key removed that was not there")) {
            EXPECT_EQ(changes.count(), 0) << "nothing changed in memory";
        }

        // Loading from disk shows that the big value was saved, even where the call named another
        // key or removed one that was never there.
        d.useFile(path);
        EXPECT_EQ(d.bytesValue("com.larkspan.preferences.z"), big);
        EXPECT_EQ(d.stringValue("com.larkspan.preferences.a"), "kept");
        // Once written, the same value writes nothing again.
        const quint64 after = d.writeCount();
        EXPECT_TRUE(c.setAgain(d));
        EXPECT_EQ(d.writeCount(), after);
    }
}

// Setting what the file already holds, as read back after a start or as set earlier, writes nothing; a
// value that differs (also only in how it is written) is written.
TEST(Defaults, AnUnchangedValueTouchesNoFile)
{
    const struct
    {
        const char *name;
        QVariant stored;
        QVariant set;
        // Whether the file has to be written. Equal meaning is not enough: the bytes "x" are
        // stored with a marker that the text "x" lacks, and the flag true is stored as "true", not
        // "1".
        bool writes;
    } cases[] = {
        {"the same flag", true, true, false},
        {"the same number", 300, 300, false},
        {"the same fraction", 2.5, 2.5, false},
        {"the same text", QStringLiteral("purple"), QStringLiteral("purple"), false},
        {"the same bytes", QByteArray("[{\"a\":1}]"), QByteArray("[{\"a\":1}]"), false},
        {"the same list", QStringList{"a", "b"}, QStringList{"a", "b"}, false},
        {"another flag", true, false, true},
        {"another number", 300, 301, true},
        {"another text", QStringLiteral("purple"), QStringLiteral("teal"), true},
        {"text where bytes were", QByteArray("x"), QStringLiteral("x"), true},
        {"a flag where its text in another spelling was", QStringLiteral("1"), true, true},
    };
    for (const auto &c : cases) {
        // An INI file holds only text, so after a reload 300 comes back as "300". Comparing it as
        // a number with what is being set would see a change; both rounds must agree that there is
        // none.
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reopened ? ", read back from the file" : ", set before"));
            QTemporaryDir dir;
            const QString path = dir.filePath("Larkspan.conf");
            ScopedDefaultsFile file(path);
            auto &d = Defaults::shared();
            ASSERT_TRUE(d.setValues({{"com.larkspan.value", c.stored}, {"com.larkspan.dnsHistory", QByteArray(4096, 'h')}}));
            if (reopened)
                d.useFile(path);
            const QFileInfo before(path);
            // Taken before the sets below, to be compared with the path's state after them.
            const ino_t inodeBefore = inode(path);
            const QByteArray bytesBefore = contents(path);
            const quint64 writes = d.writeCount();
            QSignalSpy changes(&d, &Defaults::changed);

            EXPECT_TRUE(d.setValue("com.larkspan.value", c.set));
            // Sets the same value again next to an unchanged neighbour. In the rows that write,
            // the call before has already done so; this one must add nothing.
            EXPECT_TRUE(d.setValues({{"com.larkspan.value", c.set}, {"com.larkspan.dnsHistory", QByteArray(4096, 'h')}}));

            const QFileInfo after(path);
            // One and not two in the writing rows, for two calls: only the first finds a
            // difference. The change signal follows the same count.
            EXPECT_EQ(d.writeCount() - writes, c.writes ? 1u : 0u);
            EXPECT_EQ(changes.count(), c.writes ? 1 : 0);
            if (!c.writes) {
                EXPECT_EQ(after.fileTime(QFileDevice::FileModificationTime), before.fileTime(QFileDevice::FileModificationTime));
                EXPECT_EQ(after.fileTime(QFileDevice::FileMetadataChangeTime), before.fileTime(QFileDevice::FileMetadataChangeTime));
                EXPECT_EQ(inode(path), inodeBefore);
                EXPECT_EQ(contents(path), bytesBefore);
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Larkspan.conf"});
        }
    }
}

TEST(Defaults, AFailedWriteNamesItsCause)
{
    const struct
    {
        // An errno value. A full device and a used-up quota share one text; EIO, and 0 for no
        // error number at all, get the general one.
        int error;
        const char *text;
    } cases[] = {
        {ENOSPC, "Could not save the settings: no space left on the device."},
        {EDQUOT, "Could not save the settings: no space left on the device."},
        {EFBIG, "Could not save the settings: the file is too large."},
        {EACCES, "Could not save the settings: permission denied."},
        {EPERM, "Could not save the settings: permission denied."},
        {EIO, "Could not save the settings: the file could not be written."},
        {0, "Could not save the settings: the file could not be written."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Defaults::writeFailureText(c.error), c.text) << c.error;
}
