#include "models/R2UploadSent.h"

#include <QRegularExpression>

R2UploadSent::R2UploadSent()
{
    // Without OpenSSL the upload still goes; it is then judged by size and time.
    try {
        m_md5 = std::make_unique<Crypto::Md5>();
    } catch (const CryptoError &) {
    }
}

void R2UploadSent::add(const QByteArray &piece)
{
    m_bytes += piece.size();
    if (!m_md5)
        return;
    try {
        m_md5->add(piece);
    } catch (const CryptoError &) {
        m_md5.reset(); // a digest with a gap in it would judge wrongly
    }
}

std::optional<QByteArray> R2UploadSent::md5Hex() const
{
    if (!m_md5)
        return std::nullopt;
    try {
        return m_md5->hex();
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> R2UploadSent::md5OfEtag(const QString &etag)
{
    static const QRegularExpression md5(QStringLiteral("^(?:W/)?\"?([0-9A-Fa-f]{32})\"?$"));
    const QRegularExpressionMatch match = md5.match(etag.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1().toLower();
}

QDateTime R2UploadSent::lastModifiedTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date}) {
        const QDateTime time = QDateTime::fromString(trimmed, format);
        if (time.isValid())
            return time;
    }
    return {};
}

bool R2UploadSent::heldBy(const R2Object &object) const
{
    const std::optional<QByteArray> sent = md5Hex();
    const std::optional<QByteArray> stored = object.etag ? md5OfEtag(*object.etag) : std::nullopt;
    if (sent && stored)
        return *sent == *stored;
    if (object.size != m_bytes || !object.lastModified || !m_began.isValid())
        return false;
    const QDateTime modified = lastModifiedTime(*object.lastModified);
    const QDateTime beganSecond = m_began.addMSecs(-m_began.time().msec());
    return modified.isValid() && modified >= beganSecond;
}
