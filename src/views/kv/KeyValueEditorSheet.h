#pragma once

#include "models/KVNamespace.h"
#include "viewmodels/KVValueText.h"
#include "views/components/ModalSheet.h"

#include <functional>
#include <memory>
#include <optional>

class KVViewModel;
class KitLabel;
class ModalFooterButtons;
class NameLabel;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class ActivityIndicator;
class QCheckBox;

// The sheet that adds a key ("New Key") or shows and edits an existing key's value ("Edit Key"). An
// existing key's value is read when the sheet opens; until it has arrived, and for good when the read
// fails, the editor is read-only and Save is off, so a value is never overwritten with something the user
// did not see. A value that is not UTF-8 text stays read-only, and Save sends its bytes as read (a TTL
// change). Saving never rewrites what the user did not edit: an unedited value goes back byte for byte,
// an edited one keeps the bytes and line breaks of everything outside the edit. A successful write
// dismisses the sheet, a failed one leaves everything as typed. On an edit a blank TTL keeps the key's expiry
// and "Remove expiry" writes the key without one.
// An existing key's name is shown written out and cut in its middle (it cannot be changed; the exact name is
// what is written). A value holding hidden or direction characters first shows them written out, read-only,
// so it reads in its own order; "Edit Value" puts the value itself in the editor.
// A value too large for the editor to lay out at once (KVValueShown's limits; the API allows 25 MiB) shows its
// start, read-only: "Save Value to File…" writes the whole of it to a file, "Replace from File…" takes a file's
// bytes as the value to save. What the editor shows is worked out off the window's thread, and so are the files.
class KeyValueEditorSheet : public ModalSheet
{
    Q_OBJECT
public:
    KeyValueEditorSheet(std::shared_ptr<KVViewModel> viewModel, std::optional<KVKey> existingKey,
                        std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~KeyValueEditorSheet() override;

    // The TTL field's rule: blank (spaces and tabs only) is no TTL (a new key gets no expiration, an edit keeps
    // the key's expiry); otherwise the text as typed
    // must be a signed decimal 64-bit integer of at least 60. Nothing when it is refused.
    static std::optional<std::optional<qint64>> parseExpirationTtl(const QString &text);
    static inline const QString ttlErrorText = QStringLiteral("TTL must be a number of at least 60 seconds");
    static QString notTextMessage(qsizetype byteCount);
    static const QString writtenOutNotice;
    static QString tooLargeMessage(qsizetype byteCount, bool isText);

    // Where "Save Value to File…" writes and what "Replace from File…" reads: file dialogs, unless a test set
    // another chooser (null restores them). Nothing when cancelled.
    using FileChooser = std::function<std::optional<QString>(QWidget *parent, bool forSaving)>;
    static void setFileChooserForTesting(FileChooser chooser);

    void save();

    // Parts a user sees, for tests.
    QLineEdit *keyNameField() const { return m_keyName; }
    // An existing key's name as shown (null for a new key).
    NameLabel *keyNameLabel() const { return m_keyNameLabel; }
    // Shown while the value is written out; it puts the value itself in the editor.
    QPushButton *editValueButton() const { return m_editValue; }
    bool isValueWrittenOut() const { return m_valueWrittenOut; }
    QPlainTextEdit *valueEditor() const { return m_value; }
    QLineEdit *ttlField() const { return m_ttl; }
    // "Remove expiry", on an edit only.
    QCheckBox *removeExpiryBox() const { return m_removeExpiry; }
    ModalFooterButtons *footer() const { return m_footer; }
    QString errorText() const;
    QString valueNoticeText() const;
    bool isLoadingValue() const { return m_isLoadingValue; }
    // Shown for a value too large for the editor.
    QPushButton *saveToFileButton() const { return m_saveToFile; }
    QPushButton *replaceFromFileButton() const { return m_replaceFromFile; }
    // What the last file choice came to ("" while none); an error shows in errorText.
    QString fileNoteText() const;
    // A file is being written or read.
    bool isBusyWithFile() const { return m_busyWithFile; }
    // The bytes Save would send for what the editor holds now.
    QByteArray valueBytes() const;

private:
    void build();
    void readValue();
    void refreshState();
    void dismiss();
    void editValueAsItIs();
    // Puts a value as read (or replaced from a file) in the editor.
    void showValue(KVValueShown value);
    void saveValueToFile();
    void replaceValueFromFile();
    void setBusyWithFile(bool busy);

    std::shared_ptr<KVViewModel> m_viewModel;
    std::optional<KVKey> m_existingKey;
    std::function<void()> m_onDismiss;
    bool m_isLoadingValue = false;
    bool m_dismissed = false;
    bool m_valueUnavailable = false; // the read failed: nothing may be saved
    QByteArray m_storedBytes;          // the value as read
    std::optional<KVValueText> m_storedText; // it as text, when it is UTF-8
    bool m_valueWrittenOut = false;    // the editor shows it written out, read-only
    bool m_busyWithFile = false;

    QLineEdit *m_keyName = nullptr;
    NameLabel *m_keyNameLabel = nullptr;
    QPushButton *m_editValue = nullptr;
    QPlainTextEdit *m_value = nullptr;
    ActivityIndicator *m_spinner = nullptr;
    KitLabel *m_valueNotice = nullptr;
    QPushButton *m_saveToFile = nullptr;
    QPushButton *m_replaceFromFile = nullptr;
    KitLabel *m_fileNote = nullptr;
    QLineEdit *m_ttl = nullptr;
    QCheckBox *m_removeExpiry = nullptr;
    KitLabel *m_error = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};
