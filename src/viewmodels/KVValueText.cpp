#include "viewmodels/KVValueText.h"

#include "models/HiddenCharacters.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Whether the text would read otherwise than it is: a character it holds is hidden or reorders what follows
// (tabs and line breaks read as they are), or marks are stacked on one letter past a few.
bool readsOtherwise(const QString &text)
{
    const QString withoutTabs = QString(text).remove(QLatin1Char('\t'));
    return shownName(withoutTabs, LineBreaks::Kept).size() != withoutTabs.size();
}

// Whether the editor lays the text out within its bounds: few enough lines, none too long.
bool fitsEditor(const QString &text)
{
    qsizetype lines = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char('\n'))
            continue;
        if (i - start > KVValueShown::editableLineChars || lines > KVValueShown::editableLines)
            return false;
        ++lines;
        start = i + 1;
    }
    return true;
}

// The start of the character at `at` or before it: never inside a UTF-8 sequence (its bytes after the first
// are 10xxxxxx).
qsizetype characterStart(const QByteArray &bytes, qsizetype at)
{
    for (int back = 0; back < 3 && at > 0 && at < bytes.size() && (quint8(bytes.at(at)) & 0xC0) == 0x80; ++back)
        --at;
    return at;
}

// Whether the whole value is UTF-8, decoded a slice at a time so that no text of the whole is ever held.
bool isUtf8(const QByteArray &bytes)
{
    constexpr qsizetype slice = 1024 * 1024;
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = characterStart(bytes, std::min(bytes.size(), from + slice));
        const qsizetype end = to > from ? to : std::min(bytes.size(), from + slice);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString part = decoder(QByteArrayView(bytes).sliced(from, end - from));
        if (decoder.hasError())
            return false;
        from = end;
    }
    return true;
}

// The value's start as the editor would show it written out, at most previewChars long.
QString writtenOutStart(const QByteArray &bytes)
{
    const qsizetype cut = characterStart(bytes, std::min(bytes.size(), KVValueShown::previewChars * 4));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString head = decoder(QByteArrayView(bytes).first(cut));
    if (head.startsWith(QChar::ByteOrderMark))
        head.remove(0, 1);
    head.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineBreak : {QChar(QLatin1Char('\r')), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        head.replace(lineBreak, QLatin1Char('\n'));
    return shownName(head, LineBreaks::Kept).left(KVValueShown::previewChars);
}

std::function<void()> &shownObserver()
{
    static std::function<void()> observer;
    return observer;
}

} // namespace

void KVValueShown::setObserverForTesting(std::function<void()> observer)
{
    shownObserver() = std::move(observer);
}

KVValueShown KVValueShown::of(QByteArray bytes)
{
    if (shownObserver())
        shownObserver()();
    KVValueShown value;
    value.bytes = std::move(bytes);
    if (value.bytes.size() <= editableBytes) {
        value.text = KVValueText::fromBytes(value.bytes);
        value.isText = value.text.has_value();
        if (!value.text)
            return value;
        const QString &display = value.text->displayText();
        const bool writtenOut = readsOtherwise(display);
        value.shown = writtenOut ? shownName(display, LineBreaks::Kept) : display;
        if (fitsEditor(value.shown)) {
            value.form = writtenOut ? Form::writtenOut : Form::editable;
            return value;
        }
        value.text.reset();
        value.shown.truncate(previewChars);
        value.form = Form::tooLarge;
        return value;
    }
    value.form = Form::tooLarge;
    value.isText = isUtf8(value.bytes);
    if (value.isText)
        value.shown = writtenOutStart(value.bytes);
    return value;
}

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
