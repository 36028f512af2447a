#include "viewmodels/KVValueText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

std::optional<KVValueText> KVValueText::fromBytes(const QByteArray &bytes)
{
    // A leading byte order mark is part of the value, so it must survive a round trip.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;

    KVValueText value;
    value.m_bytes = bytes;
    // A leading mark is not part of what the editor shows: typed at the very start, text goes after it.
    value.m_hasBom = text.startsWith(QChar::ByteOrderMark);
    if (value.m_hasBom)
        text.remove(0, 1);
    value.m_text = std::move(text);
    const QString &t = value.m_text;
    value.m_display.reserve(t.size());
    value.m_starts.reserve(t.size() + 1);
    int crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        value.m_starts.append(i);
        const QChar c = t.at(i);
        if (c == QLatin1Char('\r') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('\n')) {
            ++crlf;
            ++i;
            value.m_display.append(QLatin1Char('\n'));
        } else if (c == QLatin1Char('\r')) {
            ++cr;
            value.m_display.append(QLatin1Char('\n'));
        } else if (isLineBreak(c)) {
            lf += c == QLatin1Char('\n');
            value.m_display.append(QLatin1Char('\n'));
        } else {
            value.m_display.append(c);
        }
    }
    value.m_starts.append(t.size());
    if (crlf > lf && crlf >= cr)
        value.m_lineBreak = QStringLiteral("\r\n");
    else if (cr > lf && cr > crlf)
        value.m_lineBreak = QStringLiteral("\r");
    else
        value.m_lineBreak = QStringLiteral("\n");
    return value;
}

QByteArray KVValueText::bytesFor(const QString &editedText) const
{
    QString edited = editedText;
    edited.replace(QChar::LineSeparator, QLatin1Char('\n'));
    edited.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // No text is an empty value: a byte order mark only ever stands in front of text.
    if (edited.isEmpty())
        return {};
    if (edited == m_display)
        return m_bytes;

    // The unchanged start and end, in characters of the displayed text.
    const qsizetype shorter = std::min(edited.size(), m_display.size());
    qsizetype prefix = 0;
    while (prefix < shorter && edited.at(prefix) == m_display.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           edited.at(edited.size() - 1 - suffix) == m_display.at(m_display.size() - 1 - suffix))
        ++suffix;

    QString inserted = edited.mid(prefix, edited.size() - prefix - suffix);
    if (m_lineBreak != QLatin1String("\n"))
        inserted.replace(QLatin1Char('\n'), m_lineBreak);
    const qsizetype keptEnd = m_starts.at(m_display.size() - suffix);
    const QString bom = m_hasBom ? QString(QChar::ByteOrderMark) : QString();
    return (bom + m_text.left(m_starts.at(prefix)) + inserted + m_text.mid(keptEnd)).toUtf8();
}
