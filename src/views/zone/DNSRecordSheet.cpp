/*
 * Builds the DNS record form, keeps its rows, hints and Save button in step with what is entered,
 * and passes a press of Save on to the subclass's send(). A change of type runs refreshTypeRows(),
 * which ends in refreshState(); edits to the checked fields and the view model's loading signal
 * run refreshState() directly. save() lets the values through only when no request runs, the
 * needed fields are filled, a token is at hand and priority and content read. The callback made by
 * outcome() then reports the end of the request and, after a success, closes the sheet with a
 * delay.
 */
#include "views/zone/DNSRecordSheet.h"

#include "config/DesignSystem.h"
#include "networking/ChangeOutcome.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/ToldStatus.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DNSRecordFormViewModel.h"
#include "views/components/ChangeOnce.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/FormField.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"
#include "views/components/ServerText.h"
#include "views/zone/RecordSwitch.h"
#include "views/zone/SheetLoadingOverlay.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// Writes the colour as #AARRGGBB, which Qt style sheets read with its alpha: black at alpha 128
// becomes "#80000000". The plain #RRGGBB form would drop the transparency.
QString hex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

QLabel *rowLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The same fixed width for every label makes the controls of all rows start at one left edge.
    label->setFixedWidth(FormField::labelWidth);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, DesignSystem::color(C::secondaryLabel));
    label->setPalette(pal);
    return label;
}

// Puts a label and its control into one widget, so that a caller can show or hide both together.
// The layout takes over label and control as children of the new widget, which itself has no
// parent until the caller adds it to a layout.
QWidget *row(QLabel *label, QWidget *control, bool stretchControl, Qt::Alignment align = Qt::AlignVCenter)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label, 0, align);
    layout->addWidget(control, stretchControl ? 1 : 0, align);
    // A control that does not stretch keeps its own width at the left; the empty stretch takes the
    // rest of the row.
    if (!stretchControl)
        layout->addStretch(1);
    return w;
}

} // namespace

DNSRecordSheet::DNSRecordSheet(Setup setup, std::shared_ptr<DNSRecordFormViewModel> viewModel, QWidget *parent)
    : ModalSheet(parent), m_setup(std::move(setup)), m_requests(std::move(viewModel))
{
    // `setup` and `viewModel` have been moved from by now, so everything from here on reads the
    // members.
    setObjectName(m_setup.texts.objectName);
    build();
    // The view model is shared and may outlive the sheet; with `this` as receiver, Qt drops the
    // connection when the sheet is destroyed.
    connect(m_requests.get(), &DNSRecordFormViewModel::isLoadingChanged, this, &DNSRecordSheet::refreshState);
    refreshTypeRows();
    refreshState();
}

// Creates every widget once, for all types; refreshTypeRows() later only shows or hides rows. The
// order counts at the end: the container needs the footer, the button loop needs the container's
// buttons, and the overlay comes last, which ends the time in which refreshState() returns early.
void DNSRecordSheet::build()
{
    const QColor accent = UserPreferencesService::shared().getPrimaryColor();
    const Look &look = m_setup.look;
    const DNSRecordRules::FormValues &initial = m_setup.initial;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // Makes a line edit in the sheet's font with the focus ring in the accent colour. Used for TTL
    // and priority in both looks, and for name and content when they are not outlined.
    const auto textField = [&](const QString &objectName, const QString &value, const QString &placeholder) {
        auto *field = new QLineEdit(value, content);
        field->setObjectName(objectName);
        field->setPlaceholderText(placeholder);
        field->setFont(look.font);
        modalFieldBackground(field, accent);
        return field;
    };
    // Name and content: a FormField with its fixed outline, or a labelled field with a focus ring.
    const auto textRow = [&](const QString &label, const QString &objectName, const QString &value,
                             const QString &placeholder, QLineEdit *&edit, FormField *&field) -> QWidget * {
        // Both looks set `edit`, so the rest of the class can use m_nameEdit and m_contentEdit
        // without asking which look is on. `field` is set only here and otherwise stays null. The
        // object name goes to the FormField in this look and to the line edit itself in the other.
        if (look.outlinedTextRows) {
            field = new FormField(label, value, placeholder, content);
            field->setObjectName(objectName);
            edit = field->lineEdit();
            return field;
        }
        edit = textField(objectName, value, placeholder);
        return row(rowLabel(label, look.font, content), edit, true);
    };

    auto *info = new ModalSection(QStringLiteral("Record Information"), nullptr, content);
    info->contentLayout()->addWidget(textRow(QStringLiteral("Name"), QStringLiteral("nameField"), initial.name,
                                             m_setup.texts.namePlaceholder, m_nameEdit, m_nameField));

    QWidget *typeControl = nullptr;
    if (m_setup.typeEditable) {
        m_typePicker = new QComboBox(content);
        m_typePicker->setObjectName(QStringLiteral("typePicker"));
        m_typePicker->addItems(DNSRecordRules::recordTypes());
        // findText() gives -1 for a type that is not offered; the picker then starts at the first
        // type instead of showing an empty choice. The index is set before the signal is
        // connected, so this does not yet run refreshTypeRows().
        m_typePicker->setCurrentIndex(std::max(0, m_typePicker->findText(initial.type)));
        m_typePicker->setFont(look.font);
        // Tab and click give the picker the focus, turning the mouse wheel over it does not.
        m_typePicker->setFocusPolicy(Qt::StrongFocus);
        // No focus look of its own: the keyboard's ring marks it, a choice made with the mouse leaves none.
        m_typePicker->setStyleSheet(
            // The arrow's own box is drawn by nothing: the base style's frame around it showed as a dark edge.
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                           " padding: 8px 12px; }"
                           " QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                           " width: 16px; border: none; background: transparent; }"
                           " QComboBox::down-arrow { image: url(%4); width: 10px; height: 10px; }")
                .arg(hex(DesignSystem::color(C::textBackground)), hex(accent), hex(DesignSystem::color(C::separator)),
                     DesignSystem::isDark() ? QStringLiteral(":/larkspan/icons/symbols/chevron-down-light.svg")
                                            : QStringLiteral(":/larkspan/icons/symbols/chevron-down.svg")));
        m_typePicker->setMinimumWidth(140);
        connect(m_typePicker, &QComboBox::currentTextChanged, this, &DNSRecordSheet::refreshTypeRows);
        typeControl = m_typePicker;
    } else {
        // Without a picker the type is fixed: m_typePicker stays null, and currentType() answers
        // with the initial type.
        auto *typeText = new QLabel(initial.type, content);
        typeText->setObjectName(QStringLiteral("typeText"));
        typeText->setTextFormat(Qt::PlainText);
        typeText->setFont(look.font);
        typeText->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                               " padding: 8px 12px; }")
                                    .arg(hex(DesignSystem::color(C::textBackground)),
                                         hex(DesignSystem::color(C::primaryLabel)), hex(DesignSystem::color(C::separator))));
        typeControl = typeText;
    }
    info->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Type"), look.font, content), typeControl, false));

    info->contentLayout()->addWidget(textRow(QStringLiteral("Content"), QStringLiteral("contentField"), initial.content,
                                             m_setup.texts.contentPlaceholder, m_contentEdit, m_contentField));
    // SRV and CAA are sent as data read from the content: Save waits for a content that reads.
    m_contentHint = new QLabel(content);
    // The text of this hint depends on the type and is filled in by refreshTypeRows();
    // refreshState() decides whether it shows.
    m_contentHint->setObjectName(QStringLiteral("contentHint"));
    m_contentHint->setTextFormat(Qt::PlainText);
    m_contentHint->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(hex(DesignSystem::color(C::orange))));
    m_contentHint->hide();
    info->contentLayout()->addWidget(m_contentHint, 0, Qt::AlignRight);
    column->addWidget(info);

    auto *settings = new ModalSection(QStringLiteral("Settings"), nullptr, content);
    m_ttl = textField(QStringLiteral("ttlField"), initial.ttl, QStringLiteral("Auto"));
    settings->contentLayout()->addWidget(row(rowLabel(QStringLiteral("TTL"), look.font, content), m_ttl, true));

    m_proxied = new RecordSwitch(accent, content);
    m_proxied->setObjectName(QStringLiteral("proxiedSwitch"));
    m_proxied->setChecked(initial.proxied);
    // The row is kept as a member because the label has to come and go with the switch.
    m_proxiedRow = row(rowLabel(QStringLiteral("Proxied"), look.font, content), m_proxied, false);
    settings->contentLayout()->addWidget(m_proxiedRow);

    m_priority = textField(QStringLiteral("priorityField"), initial.priority, QStringLiteral("10"));
    m_priorityRow = row(rowLabel(QStringLiteral("Priority"), look.font, content), m_priority, true);
    settings->contentLayout()->addWidget(m_priorityRow);
    // A priority that does not read sends none and the server would keep the old one: Save waits for one.
    m_priorityHint = new QLabel(QStringLiteral("A priority from 0 to 65535 is required for this record type."), content);
    m_priorityHint->setObjectName(QStringLiteral("priorityHint"));
    m_priorityHint->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(hex(DesignSystem::color(C::orange))));
    m_priorityHint->hide();
    settings->contentLayout()->addWidget(m_priorityHint, 0, Qt::AlignRight);

    m_comment = new QPlainTextEdit(initial.comment, content);
    m_comment->setObjectName(QStringLiteral("commentEditor"));
    m_comment->setFont(look.font);
    // Tab moves on to the next control rather than putting a tab character into the comment, so
    // the form can be walked through by keyboard.
    m_comment->setTabChangesFocus(true);
    m_comment->setFixedHeight(look.commentHeight);
    // The three colours go in with one arg() call and the radius, a number, with a second one,
    // which fills the remaining %4.
    QString commentStyle = QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: %4px; padding: 8px; }")
                               .arg(hex(DesignSystem::color(C::textBackground)), hex(DesignSystem::color(C::primaryLabel)),
                                    hex(DesignSystem::color(C::separator)))
                               .arg(look.cornerRadius);
    // The ring is 1 thicker than the plain border, so the padding gives 1 back: 2 + 7 equals 1 +
    // 8, and the text does not move when the editor gets the focus.
    if (look.commentFocusRing)
        commentStyle += QStringLiteral("QPlainTextEdit:focus { border: 2px solid %1; padding: 7px; }").arg(hex(accent));
    m_comment->setStyleSheet(commentStyle);
    auto *commentLabel = rowLabel(QStringLiteral("Comment"), look.font, content);
    // The row is aligned at the top, where the editor's padding pushes its first line down by 8;
    // the same margin keeps the label level with that line.
    commentLabel->setContentsMargins(0, 8, 0, 0);
    settings->contentLayout()->addWidget(row(commentLabel, m_comment, true, Qt::AlignTop));
    column->addWidget(settings);

    // A failure stays here until the sheet is pressed again or closed; the toast alone would leave it.
    m_failureNote = new QLabel(content);
    m_failureNote->setObjectName(QStringLiteral("failureNote"));
    // The note shows text told by the request, so markup in it is displayed as written and not
    // interpreted.
    m_failureNote->setTextFormat(Qt::PlainText);
    m_failureNote->setWordWrap(true);
    m_failureNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failureNote->setFont(look.font);
    m_failureNote->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(hex(DesignSystem::color(C::red))));
    m_failureNote->hide();
    column->addWidget(m_failureNote);

    const auto refresh = [this] { refreshState(); };
    // The name matters to the Save button only when it is required. Content and priority are
    // watched in any case, because they also decide their hints.
    if (m_setup.needsNameAndContent)
        connect(m_nameEdit, &QLineEdit::textChanged, this, refresh);
    connect(m_contentEdit, &QLineEdit::textChanged, this, refresh);
    connect(m_priority, &QLineEdit::textChanged, this, refresh);

    // Both the footer's Cancel and the container's close control go through cancel(), so neither
    // can close the sheet while a request runs.
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), m_setup.texts.saveTitle, QString(), false,
                                      m_setup.needsNameAndContent, false, accent, [this] { cancel(); },
                                      [this] { save(); });
    setContainer(new ModalContainer(m_setup.texts.title, [this] { cancel(); }, content, m_footer));

    // No button is the dialog's default: Return in a single-line field presses Create or Save (the sheet
    // frame's rule), nothing else.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_overlay = new SheetLoadingOverlay(m_setup.texts.busyText, this);
}

// The type as it stands in the form. All type-dependent rules ask here, so they work the same for
// a picker and for a fixed type.
QString DNSRecordSheet::currentType() const
{
    return m_typePicker ? m_typePicker->currentText() : m_setup.initial.type;
}

// Reads all fields as they are, including those in hidden rows and without trimming. A priority
// typed for one type is therefore still in the result after switching to a type that hides the
// row.
DNSRecordRules::FormValues DNSRecordSheet::values() const
{
    DNSRecordRules::FormValues v;
    v.name = m_nameEdit->text();
    v.type = currentType();
    v.content = m_contentEdit->text();
    v.ttl = m_ttl->text();
    v.proxied = m_proxied->isChecked();
    v.priority = m_priority->text();
    v.comment = m_comment->toPlainText();
    return v;
}

void DNSRecordSheet::save()
{
    // refreshState() disables the container during a request, but save() can also be called
    // directly; this keeps a second request from starting.
    if (m_requests->isLoading())
        return;
    const auto v = values();
    if (m_setup.needsNameAndContent && (v.name.isEmpty() || v.content.isEmpty())) {
        StatusBarService::shared().show(QStringLiteral("Name and Content are required"), StatusBarType::error, 4.0);
        return;
    }
    const auto token = KeychainService::cachedToken();
    if (!token) {
        // The subclass hears of the missing token first, then the toast is shown; the form keeps
        // its values for another try.
        noteMissingToken();
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    // No toast here: refreshState() already shows the matching hint beside the field and has
    // disabled Save.
    if (isPriorityMissing() || isContentUnreadable())
        return;
    // The earlier failure is cleared only once the form really goes out. A press stopped by one of
    // the checks above leaves the note standing.
    m_lastFailure.clear();
    setShownKeepingFooter(m_failureNote, false);
    send(*token, v);
}

// True when the type needs a priority and the field does not read as one. Types without a priority
// are never held up by what their hidden field contains.
bool DNSRecordSheet::isPriorityMissing() const
{
    return DNSRecordRules::isPriorityType(currentType()) && !DNSRecordRules::readPriority(m_priority->text());
}

// True when the type is sent as data and the content cannot be turned into it; for other types the
// content is not judged. With an empty priority field the content is tried with "0", so a
// well-formed content raises only the priority hint.
bool DNSRecordSheet::isContentUnreadable() const
{
    const QString type = currentType();
    // A missing priority has its own hint: the content is judged as if one were there.
    const QString priority = DNSRecordRules::readPriority(m_priority->text()) ? m_priority->text() : QStringLiteral("0");
    return DNSRecordRules::isDataType(type) && !DNSRecordRules::dataFromContent(type, m_contentEdit->text(), priority);
}

// Makes the callback that a subclass can give to its request. The delay is copied when outcome()
// is called, so a later setFollowUpDelay() does not change a callback already made. `handOver` is
// used only on success and may be empty.
std::function<void(bool, std::optional<ToldEnd>, std::function<void()>)>
DNSRecordSheet::outcome(const QString &successText, const QString &fallback, StatusBarType successType)
{
    // May run after the sheet is gone: it holds what it needs and checks the sheet.
    return [sheet = QPointer<DNSRecordSheet>(this), delay = m_followUpDelay, successText, fallback,
            successType](bool success, std::optional<ToldEnd> error, std::function<void()> handOver) {
        if (!success) {
            // A request that failed without telling why counts as a plain failure with the
            // fallback text.
            const ToldEnd told = error.value_or(ToldEnd{ToldEnd::Kind::failed, fallback});
            const QString &text = told.text;
            // "May or may not", and a retry that sent nothing while its earlier try is open, are no failures:
            // drawn by their kind, as every road draws them.
            const StatusBarType type = statusTypeOf(told.kind);
            StatusBarService::shared().show(text, type, 4.0);
            if (sheet) {
                // The colour is set anew each time, because the note may still carry the one of an
                // earlier failure of another kind.
                sheet->m_failureNote->setStyleSheet(
                    QStringLiteral("QLabel { color: %1; }")
                        .arg(hex(DesignSystem::color(type == StatusBarType::error ? C::red : C::orange))));
                sheet->m_lastFailure = text;
                setServerText(sheet->m_failureNote, text);
                sheet->setShownKeepingFooter(sheet->m_failureNote, true);
                sheet->bringIntoView(sheet->m_failureNote);
            }
            return;
        }
        StatusBarService::shared().show(successText, successType, 4.0);
        // Made: the sheet shows it for the follow-up and takes no further press.
        if (sheet)
            ChangeOnce::made(sheet->container());
        // The application is the timer's context, not the sheet; with the sheet as context,
        // destroying it would cancel the timer and `handOver` would be lost.
        QTimer::singleShot(delay, QCoreApplication::instance(), [sheet, handOver = std::move(handOver)] {
            if (handOver)
                handOver();
            // Checked again after the delay and after handOver(), since the sheet may have gone
            // during either.
            if (sheet)
                sheet->accept();
        });
    };
}

void DNSRecordSheet::cancel()
{
    if (m_requests->isLoading())
        return;
    reject();
}

// This and the similar checks below ask isHidden(), not isVisible(): a row that was not hidden
// itself counts as shown even while the sheet is not yet on screen.
bool DNSRecordSheet::isProxiedRowShown() const
{
    return !m_proxiedRow->isHidden();
}

bool DNSRecordSheet::isPriorityRowShown() const
{
    return !m_priorityRow->isHidden();
}

QString DNSRecordSheet::failureNote() const
{
    return m_failureNote->isHidden() ? QString() : m_lastFailure;
}

bool DNSRecordSheet::isLoadingOverlayShown() const
{
    return !m_overlay->isHidden();
}

// Fits the form to the current type: which rows show, which hints hold their place, and the hint
// and example texts for the content. Runs once after build() and again at every change of the
// picker.
void DNSRecordSheet::refreshTypeRows()
{
    const QString type = currentType();
    // Hidden rows keep their values; what is sent follows the record-data rules.
    m_proxiedRow->setVisible(DNSRecordRules::isProxiableType(type));
    m_priorityRow->setVisible(DNSRecordRules::isPriorityType(type));
    // A hint that comes and goes as the user types keeps its place while its type can show it, so the
    // fields and buttons under it stay where the pointer aims.
    const auto keepPlace = [](QWidget *hint, bool keep) {
        // With the flag set, the layout reserves the hint's space while it is hidden. For a type
        // that cannot show the hint the flag is off, so no gap is left.
        QSizePolicy policy = hint->sizePolicy();
        policy.setRetainSizeWhenHidden(keep);
        hint->setSizePolicy(policy);
    };
    keepPlace(m_contentHint, DNSRecordRules::isDataType(type));
    keepPlace(m_priorityHint, DNSRecordRules::isPriorityType(type));
    m_contentHint->setText(DNSRecordRules::contentFormHint(type));
    const QString example = DNSRecordRules::contentPlaceholder(type);
    // An example for the type wins over the sheet's general placeholder, which serves types that
    // have none.
    m_contentEdit->setPlaceholderText(example.isEmpty() ? m_setup.texts.contentPlaceholder : example);
    // Needed after a type change because the same priority and content may be valid for one type
    // and not for another.
    refreshState();
    // Only a picker can change the type later, and with it the number of rows; the sheet then
    // takes the size that fits them.
    if (m_typePicker)
        adjustSize();
}

// Brings everything that depends on loading and on valid input up to date. It works from the
// current state alone, so it can be called at any time and repeatedly.
void DNSRecordSheet::refreshState()
{
    if (!m_footer || !m_overlay)
        return; // still being built
    const bool loading = m_requests->isLoading();
    setBusy(loading);
    // A change that was made keeps the container disabled after loading has ended, so nothing can
    // be pressed during the follow-up delay.
    if (container())
        container()->setEnabled(!loading && !ChangeOnce::isMade(container()));
    m_footer->setLoading(loading);
    const bool priorityMissing = isPriorityMissing();
    m_priorityHint->setVisible(priorityMissing);
    const bool contentUnreadable = isContentUnreadable();
    m_contentHint->setVisible(contentUnreadable);
    // Any one reason disables Save: with name and content required, a filled name and an empty
    // content are enough, even if the priority reads.
    m_footer->setPrimaryDisabled(priorityMissing || contentUnreadable || (m_setup.needsNameAndContent &&
                                                     (m_nameEdit->text().isEmpty() || m_contentEdit->text().isEmpty())));
    // The overlay is in no layout, so it is given the sheet's present size here, and it is raised
    // to lie above the container.
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
}
