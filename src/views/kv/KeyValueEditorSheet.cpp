/*
 * Edits the value and expiry of one key, or creates a key. For an existing key the value is read
 * first, and showValue() then decides from its form whether the editor is writable, written out or
 * read-only, and which buttons show. Save checks the expiry, takes the bytes from valueBytes() and
 * hands them to the view model. File reads and writes run on a pool thread and report back on the
 * application's thread. refreshState() turns Save off while something is unfinished, and the ways
 * of closing meet in dismiss(), which tells the owner once.
 */
#include "views/kv/KeyValueEditorSheet.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/LocalFiles.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/r2/FileChooser.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

KitLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, parent);
    label->setSystemFont(12, QFont::DemiBold);
    label->setRole(C::secondaryLabel);
    return label;
}

// Returns a reference so that setFileChooserForTesting can replace the one instance. It starts
// empty, and an empty function makes chooseFile show the real dialog.
KeyValueEditorSheet::FileChooser &installedChooser()
{
    static KeyValueEditorSheet::FileChooser chooser;
    return chooser;
}

// No result means that nothing was chosen. AnyFile lets a save name a file that does not exist
// yet, while opening needs an existing one.
std::optional<QString> chooseFile(QWidget *parent, bool forSaving)
{
    if (installedChooser())
        return installedChooser()(parent, forSaving);
    auto *dialog = new QFileDialog(parent);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setWindowTitle(forSaving ? QStringLiteral("Save Value to File") : QStringLiteral("Replace from File"));
    dialog->setDirectory(QDir::homePath());
    dialog->setWindowModality(Qt::WindowModal);
    return FileChooser::runDialog(dialog);
}

// Runs `work` on a pool thread, then `done` with its result on the window's thread while `context` lives.
template <typename R>
void offThread(QObject *context, std::function<R()> work, std::function<void(R)> done)
{
    // The guard covers only `done`. `work` runs to its end even if the context is destroyed, so it
    // must own what it uses and not touch the context.
    QPointer<QObject> alive(context);
    QThreadPool::globalInstance()->start([alive, work = std::move(work), done = std::move(done)] {
        // The result sits behind a shared pointer because a value captured by the later lambda
        // would be const there and could not be moved into `done`.
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, result, done] {
                if (alive)
                    done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// A file's bytes as a value, or why they are not.
struct FileValue
{
    // Set when the file was read; otherwise failure holds the text to show.
    std::optional<KVValueShown> value;
    QString failure;
};

// Runs on a pool thread, so it works from the path alone and leaves every widget to the caller.
FileValue readFileValue(const QString &path)
{
    QFile file(path);
    const QString name = shownName(QFileInfo(path).fileName());
    // A lambda, so the error text is taken from the file when the failure happens, not now.
    const auto unreadable = [&] {
        return FileValue{std::nullopt, QStringLiteral("Could not read \"%1\": %2.").arg(name, file.errorString())};
    };
    const FileValue tooLarge{std::nullopt,
                             QStringLiteral("\"%1\" is larger than 25 MB, the most a value can hold.").arg(name)};
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    // Checked before reading, so a huge file is never loaded. A file of exactly the limit is
    // accepted.
    if (file.size() > KVValueShown::apiLimitBytes)
        return tooLarge;
    // Read to the limit and one byte past: a file that grew meanwhile is not cut silently.
    QByteArray bytes = file.read(KVValueShown::apiLimitBytes + 1);
    // The error is asked for because the size cannot tell: an empty result is also what an empty
    // file gives, and that is a valid value.
    if (file.error() != QFileDevice::NoError)
        return unreadable();
    if (bytes.size() > KVValueShown::apiLimitBytes)
        return tooLarge;
    return {KVValueShown::of(std::move(bytes)), QString()};
}

// Writes the bytes whole or not at all; the failure's text, or nothing.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    LocalFiles::FileWriter file(path, LocalFiles::Access::likeAnyNewFile);
    // The first step that fails ends the chain, so commit is reached only after every byte was
    // appended.
    if (!file.open() || !file.append(bytes) || !file.commit()) {
        file.cancel();
        QString failure = file.failureText();
        // Callers take an empty text as success. The added full stop also keeps a failure without
        // any text from looking like one.
        if (!failure.endsWith(QLatin1Char('.')))
            failure += QLatin1Char('.');
        return failure;
    }
    return QString();
}

} // namespace

// build() comes first because the connections and readValue() use its widgets. The view model is
// shared, so a change begun elsewhere turns Save off here as well. The last refreshState() sets
// the button for the starting state, such as a new key without a name.
KeyValueEditorSheet::KeyValueEditorSheet(std::shared_ptr<KVViewModel> viewModel, std::optional<KVKey> existingKey,
                                         std::function<void()> onDismiss, QWidget *parent)
    : ModalSheet(parent), m_viewModel(std::move(viewModel)), m_existingKey(std::move(existingKey)),
      m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("KeyValueEditorSheet"));
    build();
    connect(m_viewModel.get(), &KVViewModel::isMutatingChanged, this, &KeyValueEditorSheet::refreshState);
    connect(m_keyName, &QLineEdit::textChanged, this, &KeyValueEditorSheet::refreshState);
    if (m_existingKey) {
        m_keyName->setText(m_existingKey->name);
        readValue();
    }
    refreshState();
}

KeyValueEditorSheet::~KeyValueEditorSheet() = default;

// The outer optional says whether the text is acceptable, the inner one whether there is a TTL.
// Blank text gives an inner empty, "3600" gives 3600, and "59", "-5" and "1h" give an outer empty.
std::optional<std::optional<qint64>> KeyValueEditorSheet::parseExpirationTtl(const QString &text)
{
    // The empty value is spelled with its type on purpose: std::nullopt here would make the outer
    // optional empty and report blank text as an error.
    if (KVViewModel::trimBlanks(text).isEmpty())
        return std::optional<qint64>();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern accepts digits of any length, so ok catches numbers beyond 64 bits, such as
    // 99999999999999999999.
    const qint64 seconds = text.toLongLong(&ok, 10);
    if (!ok || seconds < 60)
        return std::nullopt;
    return std::optional<qint64>(seconds);
}

QString KeyValueEditorSheet::notTextMessage(qsizetype byteCount)
{
    return (byteCount == 1 ? QStringLiteral("This value is not UTF-8 text (%1 byte) and can't be edited here.") : QStringLiteral("This value is not UTF-8 text (%1 bytes) and can't be edited here."))
        .arg(byteCount);
}

// The chooser applies to all sheets until it is replaced. Passing an empty function brings the
// real dialog back.
void KeyValueEditorSheet::setFileChooserForTesting(FileChooser chooser)
{
    installedChooser() = std::move(chooser);
}

// The wording differs because the start of the value is shown only when it is text.
QString KeyValueEditorSheet::tooLargeMessage(qsizetype byteCount, bool isText)
{
    const QString size = DisplayFormat::byteCount(byteCount);
    return (isText ? QStringLiteral("This value is %1, too large to edit here; its start is shown. Choose Save Value to "
                                    "File… to keep all of it, or Replace from File… to store a file instead.")
                   : QStringLiteral("This value is %1 of data that is not UTF-8 text, too large to edit here. Choose "
                                    "Save Value to File… to keep all of it, or Replace from File… to store a file "
                                    "instead."))
        .arg(size);
}

// isHidden() reports only whether the label itself was hidden, so this also works before the sheet
// is on screen, where isVisible() would be false. The two getters below do the same.
QString KeyValueEditorSheet::fileNoteText() const
{
    return m_fileNote->isHidden() ? QString() : m_fileNote->text();
}

const QString KeyValueEditorSheet::writtenOutNotice =
    QStringLiteral("This value holds hidden or direction characters, written out here as <U+XXXX>. Choose Edit Value "
                   "to edit the value as it is.");

QString KeyValueEditorSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString KeyValueEditorSheet::valueNoticeText() const
{
    return m_valueNotice->isHidden() ? QString() : m_valueNotice->text();
}

// Adds the parts from top to bottom. Those that depend on the value start hidden, and showValue()
// reveals them once its form is known.
void KeyValueEditorSheet::build()
{
    const auto &preferences = UserPreferencesService::shared();
    const QColor accent = preferences.getPrimaryColor();
    const bool isNew = !m_existingKey;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto group = [&](const QString &label, QWidget *field) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(fieldLabel(label, content));
        box->addWidget(field);
        column->addLayout(box);
    };

    // Made for an existing key too, because the constructor connects to it and fills it. It is
    // then hidden and left out of the layout, and a label shows the name.
    m_keyName = new QLineEdit(content);
    m_keyName->setObjectName(QStringLiteral("keyNameField"));
    m_keyName->setPlaceholderText(QStringLiteral("my-key-name"));
    m_keyName->setFont(preferences.getFont(13));
    m_keyName->setEnabled(isNew); // an existing key keeps its name
    modalFieldBackground(m_keyName, accent);
    if (isNew) {
        group(QStringLiteral("Key Name"), m_keyName);
    } else {
        // A name the server sent: drawn written out and cut in its middle, never in a field that would draw it raw.
        m_keyName->hide();
        m_keyNameLabel = new NameLabel(m_existingKey->name, content);
        m_keyNameLabel->setObjectName(QStringLiteral("keyNameLabel"));
        m_keyNameLabel->setFont(preferences.getFont(13));
        m_keyNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        group(QStringLiteral("Key Name"), m_keyNameLabel);
    }

    auto *valueHost = new QWidget(content);
    // The editor and the spinner share one grid cell, so the spinner lies over the editor's top
    // left corner without moving anything.
    auto *stack = new QGridLayout(valueHost);
    stack->setContentsMargins(0, 0, 0, 0);
    m_value = new QPlainTextEdit(valueHost);
    m_value->setObjectName(QStringLiteral("valueEditor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_value->setFont(mono);
    m_value->setFixedHeight(220);
    // Tab goes to the next field, so a tab character can be pasted but not typed.
    m_value->setTabChangesFocus(true);
    // HexArgb keeps each colour's alpha, which the default name() would drop.
    m_value->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                          " padding: 4px; }")
                               .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                    DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                    DesignSystem::color(C::separator).name(QColor::HexArgb)));
    stack->addWidget(m_value, 0, 0);
    m_spinner = new ActivityIndicator(16, valueHost);
    m_spinner->setObjectName(QStringLiteral("valueSpinner"));
    stack->addWidget(m_spinner, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    m_spinner->setContentsMargins(8, 8, 8, 8);
    m_spinner->hide();
    group(QStringLiteral("Value"), valueHost);

    m_valueNotice = new KitLabel(QString(), content);
    m_valueNotice->setObjectName(QStringLiteral("valueNotice"));
    m_valueNotice->setSystemFont(12);
    m_valueNotice->setRole(C::secondaryLabel);
    m_valueNotice->setWrapping(true);
    m_valueNotice->hide();
    column->addWidget(m_valueNotice);
    m_editValue = new QPushButton(QStringLiteral("Edit Value"), content);
    m_editValue->setObjectName(QStringLiteral("editValueButton"));
    m_editValue->hide();
    connect(m_editValue, &QPushButton::clicked, this, &KeyValueEditorSheet::editValueAsItIs);
    column->addWidget(m_editValue, 0, Qt::AlignLeft);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    m_saveToFile = new QPushButton(QStringLiteral("Save Value to File…"), content);
    m_saveToFile->setObjectName(QStringLiteral("saveValueToFileButton"));
    m_saveToFile->hide();
    connect(m_saveToFile, &QPushButton::clicked, this, &KeyValueEditorSheet::saveValueToFile);
    fileRow->addWidget(m_saveToFile);
    m_replaceFromFile = new QPushButton(QStringLiteral("Replace from File…"), content);
    m_replaceFromFile->setObjectName(QStringLiteral("replaceFromFileButton"));
    m_replaceFromFile->hide();
    connect(m_replaceFromFile, &QPushButton::clicked, this, &KeyValueEditorSheet::replaceValueFromFile);
    fileRow->addWidget(m_replaceFromFile);
    fileRow->addStretch(1);
    column->addLayout(fileRow);
    m_fileNote = new KitLabel(QString(), content);
    m_fileNote->setObjectName(QStringLiteral("fileNote"));
    m_fileNote->setSystemFont(12);
    m_fileNote->setRole(C::secondaryLabel);
    m_fileNote->setWrapping(true);
    m_fileNote->hide();
    column->addWidget(m_fileNote);

    m_ttl = new QLineEdit(content);
    m_ttl->setObjectName(QStringLiteral("ttlField"));
    // A blank TTL on an edit keeps the key's expiry (it is sent again); removing it is a choice of its own.
    m_ttl->setPlaceholderText(isNew ? QStringLiteral("e.g. 3600, leave blank for no expiration")
                                    : QStringLiteral("e.g. 3600, leave blank to keep the key's expiry"));
    m_ttl->setFont(preferences.getFont(13));
    modalFieldBackground(m_ttl, accent);
    group(QStringLiteral("Expiration TTL (seconds, optional)"), m_ttl);
    // A new key has no expiry to remove, so m_removeExpiry stays null for it and save() must test
    // the pointer first.
    if (!isNew) {
        m_removeExpiry = new QCheckBox(QStringLiteral("Remove expiry"), content);
        m_removeExpiry->setObjectName(QStringLiteral("removeExpiry"));
        // One or the other: a TTL replaces the expiry, a removal drops it.
        connect(m_removeExpiry, &QCheckBox::toggled, m_ttl, [this](bool remove) {
            // Disabling keeps the field's text, so it counts again when the box is cleared.
            m_ttl->setEnabled(!remove);
            if (remove)
                m_error->hide();
        });
        column->addWidget(m_removeExpiry);
    }

    m_error = new KitLabel(QString(), content);
    m_error->setObjectName(QStringLiteral("ttlError"));
    m_error->setSystemFont(12);
    m_error->setRole(C::red);
    m_error->setWrapping(true);
    m_error->hide();
    column->addWidget(m_error);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), isNew ? QStringLiteral("Create") : QStringLiteral("Save"),
                                      QString(), false, true, false, accent, [this] { dismiss(); }, [this] { save(); });
    setContainer(new ModalContainer(isNew ? QStringLiteral("New Key") : QStringLiteral("Edit Key"), [this] { dismiss(); },
                                    content, m_footer));
    // Return in a field must not press a footer button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Buttons in a QDialog are auto-default unless told otherwise. The loop runs after
        // setContainer so that it finds the footer's buttons as well.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Escape and the window's close end the sheet like Cancel.
    connect(this, &QDialog::finished, this, [this] { dismiss(); });
    if (isNew)
        m_keyName->setFocus();
    else
        m_value->setFocus();
}

void KeyValueEditorSheet::readValue()
{
    // Keeps Save off until the answer comes. Otherwise an early save could store something other
    // than the key's real value.
    m_isLoadingValue = true;
    m_value->setReadOnly(true);
    m_spinner->show();
    QPointer<KeyValueEditorSheet> self(this);
    m_viewModel->readValue(*m_existingKey, [self](std::optional<KVValueShown> value) {
        if (!self)
            return; // the sheet was closed meanwhile
        self->m_isLoadingValue = false;
        self->m_spinner->hide();
        // Without a value the editor stays read-only and m_valueUnavailable keeps Save off, so a
        // failed read cannot end in an empty value being stored.
        if (value)
            self->showValue(std::move(*value));
        else
            self->m_valueUnavailable = true; // the toast names the failure
        self->refreshState();
    });
}

// Serves both the value read from the server and one taken from a file, so it sets every part for
// the new form. When a small text file replaces a value that was too large, the editor becomes
// writable and the notice and both file buttons disappear.
void KeyValueEditorSheet::showValue(KVValueShown value)
{
    using Form = KVValueShown::Form;
    // The bytes and text move into the members here, so the sizes below must come from
    // m_storedBytes, not from value.bytes.
    m_storedBytes = std::move(value.bytes);
    m_storedText = std::move(value.text);
    m_valueWrittenOut = value.form == Form::writtenOut;
    // Within the editor's limits, or the start of a larger value: never more than it lays out at once.
    m_value->setPlainText(value.shown);
    m_value->setReadOnly(value.form != Form::editable);
    m_editValue->setVisible(value.form == Form::writtenOut);
    const bool tooLarge = value.form == Form::tooLarge;
    m_saveToFile->setVisible(tooLarge);
    m_replaceFromFile->setVisible(tooLarge);
    switch (value.form) {
    case Form::editable:
        m_valueNotice->hide();
        // Returns instead of breaking, because the code after the switch shows the notice.
        return;
    case Form::writtenOut:
        m_valueNotice->setText(writtenOutNotice);
        break;
    case Form::notText:
        m_valueNotice->setText(notTextMessage(m_storedBytes.size()));
        break;
    case Form::tooLarge:
        m_valueNotice->setText(tooLargeMessage(m_storedBytes.size(), value.isText));
        break;
    }
    m_valueNotice->show();
}

// The flag also counts in refreshState(), so Save is off while a file is being read that may be
// about to replace the stored bytes.
void KeyValueEditorSheet::setBusyWithFile(bool busy)
{
    m_busyWithFile = busy;
    m_saveToFile->setEnabled(!busy);
    m_replaceFromFile->setEnabled(!busy);
    refreshState();
}

// Writes m_storedBytes, the whole value, and not the editor's text, which may be only its start.
void KeyValueEditorSheet::saveValueToFile()
{
    if (m_busyWithFile)
        return;
    const std::optional<QString> path = chooseFile(this, true);
    // Leaving without a path keeps the earlier error or note, as they are cleared only once a new
    // attempt begins.
    if (!path)
        return;
    m_error->hide();
    m_fileNote->hide();
    setBusyWithFile(true);
    // The write (and its sync) of up to 25 MiB goes on a pool thread.
    offThread<QString>(
        this, [path = *path, bytes = m_storedBytes] { return writeFile(path, bytes); },
        [this, path = *path](QString failure) {
            // Comes before the outcome is looked at, so the buttons work again after a failure
            // too. Using `this` is possible because offThread skips the callback once the sheet is
            // gone.
            setBusyWithFile(false);
            if (!failure.isEmpty()) {
                m_error->setText(failure);
                m_error->show();
                return;
            }
            m_fileNote->setText(QStringLiteral("The value was saved to %1.").arg(shownName(DisplayFormat::filePath(path))));
            m_fileNote->show();
        });
}

// Only changes what the sheet holds; nothing is sent until Save. If the file cannot be used, the
// earlier value and its notice stay as they were.
void KeyValueEditorSheet::replaceValueFromFile()
{
    if (m_busyWithFile)
        return;
    const std::optional<QString> path = chooseFile(this, false);
    if (!path)
        return;
    m_error->hide();
    m_fileNote->hide();
    setBusyWithFile(true);
    offThread<FileValue>(this, [path = *path] { return readFileValue(path); }, [this, path = *path](FileValue file) {
        setBusyWithFile(false);
        if (!file.value) {
            m_error->setText(file.failure);
            m_error->show();
            return;
        }
        showValue(std::move(*file.value));
        m_fileNote->setText(QStringLiteral("Save stores the contents of \"%1\" as the value.")
                                .arg(shownName(QFileInfo(path).fileName())));
        m_fileNote->show();
    });
}

void KeyValueEditorSheet::editValueAsItIs()
{
    if (!m_valueWrittenOut || !m_storedText)
        return;
    // This flag makes valueBytes() return the stored bytes. Left set, it would make Save ignore
    // whatever is typed from here on.
    m_valueWrittenOut = false;
    m_valueNotice->hide();
    m_editValue->hide();
    m_value->setPlainText(m_storedText->displayText());
    m_value->setReadOnly(false);
    m_value->setFocus();
}

// Works the state out afresh from all conditions, so it can be called after any change and in any
// order. The name matters only for a new key, and one made of blanks alone counts as missing.
void KeyValueEditorSheet::refreshState()
{
    const bool blankName = !m_existingKey && KVViewModel::trimBlanks(m_keyName->text()).isEmpty();
    m_footer->setPrimaryDisabled(blankName || m_viewModel->isMutating() || m_isLoadingValue || m_valueUnavailable ||
                                 m_busyWithFile);
}

void KeyValueEditorSheet::save()
{
    // The button's state is the one rule for whether saving is allowed, and it is tested here for
    // calls that do not come from the button.
    if (m_footer->isPrimaryDisabled())
        return;
    m_error->hide();
    const bool removeExpiry = m_removeExpiry && m_removeExpiry->isChecked();
    // A removal sends no TTL, whatever the field still holds.
    const std::optional<std::optional<qint64>> ttl =
        removeExpiry ? std::optional<std::optional<qint64>>(std::in_place) : parseExpirationTtl(m_ttl->text());
    // Only the outer optional is tested: empty means the field's text is not a TTL. "No TTL" is a
    // filled outer with an empty inner, which is why the removal is built with std::in_place.
    if (!ttl) {
        m_error->setText(ttlErrorText);
        m_error->show();
        return;
    }
    QPointer<KeyValueEditorSheet> self(this);
    // A new name is sent exactly as typed: blanks are trimmed for the emptiness test, not for the
    // key.
    const QString keyName = m_existingKey ? m_existingKey->name : m_keyName->text();
    m_viewModel->writeValue(keyName, valueBytes(), *ttl, !m_existingKey, [self](bool success) {
        if (!self)
            return;
        // Only success closes the sheet. After a failure it stays open with its text, so the edit
        // can be saved again.
        if (success) {
            self->dismiss();
        } else if (const auto &refusal = self->m_viewModel->expiryRefusal()) {
            // Nothing was sent: the sheet keeps the edit and says why; Save tries again.
            self->m_error->setText(*refusal);
            self->m_error->show();
        }
    }, removeExpiry);
    refreshState();
}

// The bytes come from one of three places: the stored bytes when the editor does not hold the real
// value, the stored text's own conversion for an edited value, or plain UTF-8 for a new key.
QByteArray KeyValueEditorSheet::valueBytes() const
{
    if (m_existingKey && (!m_storedText || m_valueWrittenOut))
        return m_storedBytes; // not text, or shown written out: read-only, sent as read
    // The raw text keeps what plain text would change (a no-break space becomes a space there); its
    // block and line separators are the editor's line breaks.
    QString text = m_value->document()->toRawText();
    // Must come before the replacements below, since bytesFor is given the raw text with its
    // separators still in it.
    if (m_storedText)
        return m_storedText->bytesFor(text);
    // Two typed lines "a" and "b" arrive with U+2029 between them and leave as three bytes, with
    // one newline in the middle.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toUtf8();
}

void KeyValueEditorSheet::dismiss()
{
    if (m_dismissed)
        return;
    // Set before accept(), which emits finished and so calls dismiss() again. That inner call then
    // returns at once, and the owner's callback runs a single time.
    m_dismissed = true;
    // After Escape the dialog is already hidden when finished arrives, so there is nothing left to
    // accept.
    if (isVisible())
        accept();
    // Comes last because the owner may arrange the sheet's deletion in this callback.
    if (m_onDismiss)
        m_onDismiss();
}
