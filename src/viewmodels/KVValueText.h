#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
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

// What the editor shows of a stored value at first, worked out off the window's thread: the window only ever sets
// a text whose layout is bounded. A value past the limits below is not put in the editor at all (a single line
// is laid out whole, and every line costs a block): its start is shown read-only and the whole goes to a file.
struct KVValueShown
{
    enum class Form
    {
        editable,   // `shown` is the value, to edit
        writtenOut, // `shown` is the value with its hidden characters written out, read-only until Edit Value
        notText,    // not UTF-8: nothing shown, saved as read
        tooLarge,   // `shown` is the written-out start of the value (empty when it is not text), read-only
    };

    QByteArray bytes; // the whole value as read
    Form form = Form::notText;
    std::optional<KVValueText> text; // the value as text, for the editable and written-out forms
    QString shown;
    bool isText = false;

    // The largest value the API stores.
    static constexpr qsizetype apiLimitBytes = 25 * 1024 * 1024;
    // The editor takes a value of at most this many bytes, lines, and characters a line (written out included).
    static constexpr qsizetype editableBytes = 1024 * 1024;
    static constexpr qsizetype editableLines = 8192;
    static constexpr qsizetype editableLineChars = 8192;
    // How much of a value too large for the editor is shown.
    static constexpr qsizetype previewChars = 4096;

    // Meant for a worker thread: it reads the whole value.
    static KVValueShown of(QByteArray bytes);
    // Tests: called on the thread that works out a value's shown form (null: nothing is).
    static void setObserverForTesting(std::function<void()> observer);
};
