#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As QSettings spells a key: no leading, trailing or doubled slashes. Two spellings of one key must be
// one entry here, since the written file is checked against the number of entries.
QString normalizedKey(const QString &key)
{
    if (!key.contains(u'/'))
        return key;
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'/' && (out.isEmpty() || out.endsWith(u'/')))
            continue;
        out += c;
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

// The file holds the DNS history and account names: it and its folder are the user's alone, also when an
// older version left them readable by others. A written file starts 0600 (mkstemp) and keeps that mode.
void makePrivate(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// QSettings does not notice a short write (a full disk, a size limit) and would commit the file cut
// short. The INI writer puts one line per key (a value never spans lines) and ends every line with a
// newline, so a cut file lacks at least the end of its last line.
bool holdsEveryKey(const QByteArray &data, qsizetype keys)
{
    if (keys == 0)
        return data.isEmpty();
    if (!data.endsWith('\n'))
        return false;
    qsizetype lines = 0;
    for (qsizetype start = 0; start < data.size();) {
        const qsizetype end = data.indexOf('\n', start);
        if (end > start && data.at(start) != '[')
            ++lines;
        start = end + 1;
    }
    return lines == keys;
}

// QSettings keeps no errno: write on past the cut end until the cause shows again.
int causeOfShortWrite(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno;
    static const char zeros[4096] = {};
    int cause = 0;
    for (qsizetype total = 0; total < 64 * 1024;) {
        const ssize_t n = ::write(fd, zeros, sizeof zeros);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            cause = n < 0 ? errno : 0;
            break;
        }
        total += n;
    }
    ::close(fd);
    return cause;
}

// Whether writing `value` over `stored` would leave the file saying the same. A value read back from the
// file is text where it was written as a Boolean or a number: that text is what the number writes.
bool sameValue(const QVariant &stored, const QVariant &value)
{
    if (!stored.isValid() || !value.isValid())
        return false;
    if (stored.metaType() == value.metaType())
        return stored == value;
    if (stored.metaType().id() != QMetaType::QString)
        return false;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toString() == value.toString();
    default:
        return false;
    }
}

} // namespace

Defaults &Defaults::shared()
{
    static Defaults instance;
    return instance;
}

Defaults::Defaults()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Larkspan";
    useFile(dir + "/Larkspan.conf");
}

void Defaults::useFile(const QString &path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    makePrivate(m_path);
    m_values.clear();
    m_unsaved = false;
    const QSettings stored(path, QSettings::IniFormat);
    for (const QString &key : stored.allKeys())
        m_values.insert(key, stored.value(key));
}

QString Defaults::writeFailureText(int errorNumber)
{
    QString reason;
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        reason = QStringLiteral("no space left on the device");
        break;
    case EFBIG:
        reason = QStringLiteral("the file is too large");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("permission denied");
        break;
    default:
        reason = QStringLiteral("the file could not be written");
    }
    return QStringLiteral("Could not save the settings: %1.").arg(reason);
}

// Writes everything into a temporary beside the file ("<name>.XXXXXX", what the start-up clean-up
// removes after a kill), checks that it is whole, then renames it over the file.
bool Defaults::write()
{
    ++m_writeCount;
    makePrivate(m_path);
    QByteArray staged = QFile::encodeName(m_path) + ".XXXXXX";
    int cause = 0;
    const int fd = ::mkstemp(staged.data());
    if (fd < 0) {
        cause = errno;
    } else {
        ::close(fd);
        const QString stagedName = QFile::decodeName(staged);
        bool whole = false;
        {
            QSettings out(stagedName, QSettings::IniFormat);
            for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
                out.setValue(it.key(), it.value());
            out.sync();
            whole = out.status() == QSettings::NoError;
        }
        if (whole) {
            QFile file(stagedName);
            whole = file.open(QIODevice::ReadOnly) && holdsEveryKey(file.readAll(), m_values.size());
        }
        if (whole && ::rename(staged.constData(), QFile::encodeName(m_path).constData()) == 0) {
            m_unsaved = false;
            return true;
        }
        cause = whole ? errno : causeOfShortWrite(staged);
        ::unlink(staged.constData());
    }
    m_unsaved = true;
    emit writeFailed(writeFailureText(cause));
    return false;
}

QVariant Defaults::value(const QString &key, const QVariant &fallback) const
{
    return m_values.value(normalizedKey(key), fallback);
}

bool Defaults::contains(const QString &key) const
{
    return m_values.contains(normalizedKey(key));
}

void Defaults::insert(const QString &key, const QVariant &value)
{
    // QSettings drops an empty key; kept here it would make every write look cut short.
    const QString k = normalizedKey(key);
    if (!k.isEmpty())
        m_values.insert(k, value);
}

bool Defaults::holds(const QString &key, const QVariant &value) const
{
    const QString k = normalizedKey(key);
    // QSettings drops an empty key: setting one changes nothing.
    return k.isEmpty() || sameValue(m_values.value(k), value);
}

bool Defaults::setValue(const QString &key, const QVariant &value)
{
    // A value the file already holds costs no write (the file may carry the whole DNS history). After a
    // failed write memory holds more than the file, so any value set is written again.
    const bool same = holds(key, value);
    if (same && !m_unsaved)
        return true;
    insert(key, value);
    const bool written = write();
    if (!same)
        emit changed(key);
    return written;
}

bool Defaults::setValues(const QVariantMap &values)
{
    QStringList changedKeys;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!holds(it.key(), it.value()))
            changedKeys << it.key();
    }
    if (changedKeys.isEmpty() && !m_unsaved)
        return true;
    for (const QString &k : std::as_const(changedKeys))
        insert(k, values.value(k));
    const bool written = write();
    for (const QString &k : std::as_const(changedKeys))
        emit changed(k);
    return written;
}

bool Defaults::remove(const QString &key)
{
    const QString k = normalizedKey(key);
    const QString below = k + u'/';
    bool removed = m_values.remove(k) > 0;
    for (auto it = m_values.lowerBound(below); it != m_values.end() && it.key().startsWith(below);) {
        it = m_values.erase(it);
        removed = true;
    }
    const bool written = (!removed && !m_unsaved) || write();
    emit changed(key);
    return written;
}

bool Defaults::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    // INI stores every value as text; only a real Boolean spelling counts.
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return fallback;
}

QString Defaults::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return fallback;
    return v.toString();
}

QByteArray Defaults::bytesValue(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

QString Defaults::fileName() const
{
    return m_path;
}

bool Defaults::sync()
{
    return write();
}
