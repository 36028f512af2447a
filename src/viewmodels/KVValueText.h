#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A stored KV value as the editor shows it, and the way back to bytes. The editor only knows one kind
// of line break, so CRLF, a lone CR, U+2028 and U+2029 all show as "\n"; saving puts back the stored
// bytes of everything the user did not touch and writes new line breaks in the value's own style.
class KVValueText
{
public:
    // Nothing when the bytes are not UTF-8 text. A leading byte order mark is kept, but out of the
    // editor's text: it stays first whatever is typed at the start.
    static std::optional<KVValueText> fromBytes(const QByteArray &bytes);

    // The text for the editor: one "\n" per line break of the value, without a leading byte order mark.
    const QString &displayText() const { return m_display; }
    // The bytes to store for the editor's text (line breaks as "\n", U+2028 or U+2029): the stored bytes
    // when the text is unchanged, otherwise the changed span in the value's style between the stored
    // bytes of the unchanged start and end. An empty text is an empty value (no byte order mark alone).
    QByteArray bytesFor(const QString &editedText) const;
    // The line break that new lines get: the value's most common one ("\n" when it has none).
    const QString &lineBreak() const { return m_lineBreak; }

private:
    QByteArray m_bytes;
    QString m_text;            // the value as decoded, without its leading byte order mark
    bool m_hasBom = false;
    QString m_display;         // the value with each line break as "\n"
    QList<qsizetype> m_starts; // where each character of m_display begins in m_text, and m_text's size last
    QString m_lineBreak;
};
