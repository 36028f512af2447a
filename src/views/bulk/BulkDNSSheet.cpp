/*
 * Carries the frame, the form parts and the run reporting that the bulk DNS sheets have in common.
 * A subclass builds its content with the static helpers, then calls buildFrame once with its
 * model, which must happen before makeCompletion or any run. From there the model's signals drive
 * the sheet: loading and rate limit changes update the footer and the waiting line, and message
 * changes become toasts. The completion from makeCompletion adds the list of failed zones, both as
 * a toast and on a panel in the sheet. Reactions that must survive a closed sheet hang on the
 * model and reach the sheet through a QPointer.
 */
#include "views/bulk/BulkDNSSheet.h"

#include "config/DesignSystem.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/ToldStatus.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/BulkDNSRunViewModel.h"
#include "viewmodels/DNSRecordRules.h"
#include "viewmodels/RateLimitWait.h"
#include "views/components/ChangeOnce.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/NameListView.h"
#include "views/components/OutcomeListView.h"
#include "views/components/ServerText.h"
#include "views/components/WaitCountdown.h"
#include "views/components/RoundedPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

BulkDNSSheet::BulkDNSSheet(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                           QWidget *parent)
    : ModalSheet(parent), m_selectedZoneIds(std::move(selectedZoneIds)), m_allZones(std::move(allZones)),
      m_onComplete(std::move(onComplete))
{
    // Reads the members, because the parameters have been moved from by now.
    m_selectedZones = selectedZonesOf(m_selectedZoneIds, m_allZones);
}

QList<Zone> BulkDNSSheet::selectedZonesOf(const QStringList &selectedZoneIds, const QList<Zone> &allZones)
{
    // The set makes each lookup constant in time and drops duplicates. With ids b, a, a, x and
    // zones a, b, c the result is a, b: an id without a zone is left out silently.
    const QSet<QString> ids(selectedZoneIds.begin(), selectedZoneIds.end());
    QList<Zone> selected;
    for (const Zone &zone : allZones) {
        if (ids.contains(zone.id))
            selected << zone;
    }
    return selected;
}

// The order matters: the first entry is what a new record form starts with, and its content
// placeholder is chosen to match.
QStringList BulkDNSSheet::recordTypes()
{
    return {"A", "AAAA", "CNAME", "MX", "TXT", "NS", "SRV", "CAA"};
}

// Call it from the subclass's constructor, not from this class's: it ends with the pure virtual
// refreshPrimary, which needs the subclass's version in place. The content should have its layout
// already, since the waiting line and the failures panel are added to the end of it and are placed
// nowhere without one.
void BulkDNSSheet::buildFrame(const QString &title, QWidget *content, const QString &primaryTitle,
                              const QString &primaryIcon, bool destructive, std::shared_ptr<BulkDNSRunViewModel> model)
{
    m_model = std::move(model);
    // Footer and container share this callback. It reads m_onComplete through the sheet, which
    // suits widgets of the sheet; the run's reactions below take a copy instead.
    auto onComplete = [this] {
        if (m_onComplete)
            m_onComplete();
    };
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), primaryTitle, primaryIcon, destructive, true, false,
                                      UserPreferencesService::shared().getPrimaryColor(), onComplete, {});
    // Under the form: the run's wait for the request budget, while it waits.
    m_waiting = new KitLabel;
    m_waiting->setObjectName(QStringLiteral("rateLimitWaiting"));
    m_waiting->setRole(DesignSystem::Color::secondaryLabel);
    m_waiting->setSystemFont(13);
    m_waiting->setWrapping(true);
    m_waiting->hide();
    if (content->layout())
        content->layout()->addWidget(m_waiting);
    m_waitTick = new WaitCountdown(this, [this] { refreshWaiting(); });
    // A run that failed somewhere names each failure here too: the toast that lists them lies under the
    // open sheet, and the user, still in the sheet, may correct the form and run it again.
    auto *failuresPanel = new RoundedPanel;
    failuresPanel->setObjectName(QStringLiteral("runFailures"));
    failuresPanel->setRadius(12);
    failuresPanel->setFill(DesignSystem::Color::red, 0.1);
    m_failures = failuresPanel;
    auto *failuresColumn = new QVBoxLayout(m_failures);
    failuresColumn->setContentsMargins(16, 16, 16, 16);
    m_failuresText = new KitLabel;
    m_failuresText->setRole(DesignSystem::Color::primaryLabel);
    m_failuresText->setSystemFont(13);
    m_failuresText->setWrapping(true);
    failuresColumn->addWidget(m_failuresText);
    m_failures->hide();
    if (content->layout())
        content->layout()->addWidget(m_failures);
    setContainer(new ModalContainer(title, onComplete, content, m_footer));

    BulkDNSRunViewModel *vm = m_model.get();
    // This connection and the next have the sheet as context, so Qt drops them when the sheet is
    // destroyed. They touch its widgets and must not outlive it.
    connect(vm, &BulkDNSRunViewModel::rateLimitWaitChanged, this, &BulkDNSSheet::refreshWaiting);
    connect(vm, &BulkDNSRunViewModel::isLoadingChanged, this, [this, vm] {
        m_footer->setLoading(vm->isLoading());
        // A new run's failures replace the last one's when it ends.
        if (vm->isLoading())
            m_failures->hide();
        refreshWaiting();
    });
    // The run's outcome is told through the app's toast whether or not the sheet is still there: the
    // run keeps the model alive, so these reactions outlive a sheet closed during the run.
    connect(vm, &BulkDNSRunViewModel::successMessageChanged, vm,
            [vm, delay = m_completionDelay, onComplete = m_onComplete, sheet = QPointer<BulkDNSSheet>(this)] {
        const QString text = vm->successMessageText();
        // A change to an empty message is a reset and not an outcome, so it must not start the
        // closing timer.
        if (text.isEmpty())
            return;
        StatusBarService::shared().showResult(text, StatusBarType::success);
        // Done: until the presenter closes it, the sheet takes no further press.
        if (sheet)
            ChangeOnce::made(sheet->container());
        // The presenter closes the sheet even if the user closed it already.
        QTimer::singleShot(*delay, qApp, [onComplete] {
            if (onComplete)
                onComplete();
        });
    });
    connect(vm, &BulkDNSRunViewModel::errorMessageChanged, vm, [vm] {
        const QString text = vm->errorMessageText();
        if (!text.isEmpty())
            StatusBarService::shared().show(text, statusTypeOf(vm->resultKind()), 4.0);
    });
    refreshPrimary();
}

void BulkDNSSheet::refreshWaiting()
{
    // Both conditions count: a deadline left over after the run has ended does not keep the line
    // on screen.
    const auto until = m_model->rateLimitWaitUntil();
    const bool waiting = until && m_model->isLoading();
    // Taken before setVisible changes the answer. The sheet scrolls to the line once when it
    // appears, and not again at each tick of the countdown, which would pull the user away from
    // the form.
    const bool appears = waiting && m_waiting->isHidden();
    m_waiting->setText(waiting ? rateLimitWaitingText(secondsUntil(*until)) : QString());
    m_waiting->setVisible(waiting);
    // It sits under the form, which may be scrolled.
    if (appears)
        bringIntoView(m_waiting);
    m_waitTick->follow(waiting);
}

QString BulkDNSSheet::waitingText() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // sheet is not on screen, and the text would be reported as empty.
    return m_waiting && !m_waiting->isHidden() ? m_waiting->text() : QString();
}

// Valid after buildFrame, which sets m_model. The returned function holds the model weakly, so a
// model that stores its own completion does not keep itself alive. The first argument of the call
// is ignored.
std::function<void(int, int, QStringList)> BulkDNSSheet::makeCompletion(const QString &summaryFallback)
{
    // Runs after the sheet may be gone: it reads only the model, which the run keeps alive.
    std::weak_ptr<BulkDNSRunViewModel> weak = m_model;
    BulkDNSRunViewModel *raw = m_model.get();
    return [weak, raw, summaryFallback, sheet = QPointer<BulkDNSSheet>(this)](int, int errorCount, QStringList lines) {
        // A run without errors, or one without lines to list, is left to the message toasts.
        if (errorCount < 1 || lines.isEmpty())
            return;
        const auto model = weak.lock();
        const std::optional<QString> summary = model ? model->errorMessage() : raw->errorMessage();
        // The model's message wins over the fallback. With neither there is no heading for the
        // list, so nothing is shown; the delete and update sheets pass an empty fallback and so
        // depend on the model's message.
        if (!summary && summaryFallback.isEmpty())
            return;
        const QString failures = BulkDNSRules::detailedToast(summary.value_or(summaryFallback), lines);
        // Drawn as its summary counted: "may or may not" (an earlier try left open included) is no failure.
        const ToldEnd::Kind kind = model ? model->resultKind() : raw->resultKind();
        StatusBarService::shared().showFailureList(failures, statusTypeOf(kind));
        // The toast above has been shown in either case; the panel is filled just when the sheet
        // still exists.
        if (sheet)
            sheet->showFailures(failures, kind);
    };
}

void BulkDNSSheet::showFailures(const QString &failures, ToldEnd::Kind kind)
{
    // Red is kept for a run whose kind is failed; the other kinds get orange. The fill is set on
    // each call because the panel is reused from run to run.
    m_failures->setFill(kind == ToldEnd::Kind::failed ? DesignSystem::Color::red : DesignSystem::Color::orange, 0.1);
    // The summary above, each failed zone a line of the result list: the sheet keeps its width and its
    // layout's cost whatever the number of zones.
    m_failuresWhole = failures;
    const SplitOutcomes split = splitOutcomes(failures);
    setServerText(m_failuresText, split.summary);
    // The list of the previous run goes at once, which also takes it out of the layout, so two
    // lists do not stand together. The pointer is cleared because the new text may have no lines,
    // and failureList() would otherwise return a deleted widget.
    delete m_failureList;
    m_failureList = nullptr;
    if (!split.lines.isEmpty()) {
        // The list is as tall as its content up to the limit: 3 lines give 3 rows, 40 lines give 6
        // rows and the rest scrolls.
        m_failureList = new OutcomeListView(split.lines, std::min<int>(int(split.lines.size()), failureRows), m_failures);
        m_failureList->setObjectName(QStringLiteral("runFailureList"));
        m_failures->layout()->addWidget(m_failureList);
    }
    m_failures->show();
    // Comes after show(), as the panel sits at the end of the column and may lie below the visible
    // part of the form.
    bringIntoView(m_failures);
}

QString BulkDNSSheet::failuresText() const
{
    return m_failures && !m_failures->isHidden() ? m_failuresWhole : QString();
}

// The toast is raised here, so a caller that gets nothing just returns.
std::optional<QString> BulkDNSSheet::tokenOrToast()
{
    const std::optional<QString> token = KeychainService::cachedToken();
    if (!token)
        toastError(QStringLiteral("Failed to load API token"));
    return token;
}

void BulkDNSSheet::toastError(const QString &text)
{
    StatusBarService::shared().show(text, StatusBarType::error, 4.0);
}

// Hands back two things: the layout to fill, and through `content` the widget that owns it. The
// widget has no parent yet; buildFrame passes it to the container.
QVBoxLayout *BulkDNSSheet::contentColumn(QWidget **content)
{
    *content = new QWidget;
    auto *layout = new QVBoxLayout(*content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    return layout;
}

QColor BulkDNSSheet::primaryTint()
{
    QColor fill = UserPreferencesService::shared().getPrimaryColor();
    fill.setAlphaF(0.1);
    return fill;
}

QWidget *BulkDNSSheet::selectionInfo(const QColor &fill, const QFont &countFont, const QString &description,
                                     const QFont &descriptionFont, QVBoxLayout **layoutOut) const
{
    QVBoxLayout *layout = nullptr;
    // Counts the zones that were found and not the ids: 3 ids of which 2 have a zone show
    // "Selected Zones: 2", in step with the names listed below.
    QWidget *box = infoBox(fill, QStringLiteral("Selected Zones: %1").arg(m_selectedZones.size()), countFont, description,
                           descriptionFont, &layout);
    // The zones the run will change, by name, under their count.
    QStringList names;
    for (const Zone &zone : m_selectedZones)
        names << zone.name;
    auto *list = new NameListView(names, 4);
    list->setObjectName(QStringLiteral("selectedZoneNames"));
    // infoBox adds the count at index 0 and the description at index 1, so inserting at 1 puts the
    // names between them. A change of order there must be followed here.
    layout->insertWidget(1, list);
    if (layoutOut)
        *layoutOut = layout;
    return box;
}

QStringList BulkDNSSheet::listedZoneNames() const
{
    // The cast is unchecked, so the object name must stay reserved for the NameListView made in
    // selectionInfo. A sheet without that box gives an empty list.
    const auto *list = static_cast<const NameListView *>(findChild<QListWidget *>(QStringLiteral("selectedZoneNames")));
    return list ? list->names() : QStringList();
}

QWidget *BulkDNSSheet::infoBox(const QColor &fill, const QString &countText, const QFont &countFont,
                               const QString &description, const QFont &descriptionFont, QVBoxLayout **layoutOut)
{
    auto *box = new RoundedPanel;
    box->setRadius(12);
    box->setFillColor(fill);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *count = new KitLabel(countText);
    count->setObjectName(QStringLiteral("selectedZonesCount"));
    count->setFont(countFont);
    layout->addWidget(count);
    auto *text = new KitLabel(description);
    text->setRole(DesignSystem::Color::secondaryLabel);
    text->setFont(descriptionFont);
    text->setWrapping(true);
    layout->addWidget(text);
    if (layoutOut)
        *layoutOut = layout;
    return box;
}

QWidget *BulkDNSSheet::formRow(const QString &label, QWidget *control, const QString &hint, bool alignTop)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new KitLabel(label);
    title->setRole(DesignSystem::Color::secondaryLabel);
    title->setSystemFont(13);
    title->setFixedWidth(110);
    const Qt::Alignment align = alignTop ? Qt::AlignTop : Qt::AlignVCenter;
    // The 8 pixels match the upper padding of textField, so the label lines up with the text in
    // the field and not with its border.
    if (alignTop)
        title->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(title, 0, align);
    if (hint.isEmpty()) {
        layout->addWidget(control, 1, align);
    } else {
        // Control and hint share one widget, so the hint wraps to the width of the control and
        // both move or hide with the row.
        auto *stack = new QWidget;
        auto *stackLayout = new QVBoxLayout(stack);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->setSpacing(4);
        stackLayout->addWidget(control);
        auto *hintLabel = new KitLabel(hint);
        hintLabel->setRole(DesignSystem::Color::secondaryLabel);
        hintLabel->setSystemFont(11);
        hintLabel->setWrapping(true);
        stackLayout->addWidget(hintLabel);
        layout->addWidget(stack, 1, align);
    }
    return row;
}

QLineEdit *BulkDNSSheet::textField(const QString &placeholder)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    const QColor fill = DesignSystem::color(DesignSystem::Color::textBackground);
    const QColor border = DesignSystem::color(DesignSystem::Color::separator);
    // The native frame is off and the border is drawn here. HexArgb writes the alpha as well
    // (#AARRGGBB), so a translucent colour stays translucent in the style sheet.
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 8px 12px; background: %1; border: 1px solid %2; "
                                        "border-radius: 6px; }")
                             .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return field;
}

QComboBox *BulkDNSSheet::typePicker(const QStringList &options, const QStringList &values)
{
    auto *picker = new QComboBox;
    // The two lists run in parallel: the option is the text shown, the value is the item data read
    // back with currentData(). value(i) yields an empty string where the values are shorter,
    // instead of reading past the end.
    for (int i = 0; i < options.size(); ++i)
        picker->addItem(options[i], values.value(i));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return picker;
}

QComboBox *BulkDNSSheet::searchTypePicker()
{
    // Index 0 carries an empty value, which callers read as no type filter; "A" follows at index
    // 1. The setters of the search type fall back to index 0 and rely on this order.
    return typePicker(QStringList{QStringLiteral("All Types")} + recordTypes(), QStringList{QString()} + recordTypes());
}

// The returned struct holds plain pointers: the widgets belong to the parent of the layout, so the
// struct must not be used once that is gone.
BulkDNSSheet::RecordFields BulkDNSSheet::addRecordFields(QBoxLayout *layout)
{
    const QString hint = QStringLiteral("Use '@' to use zone's domain name (e.g. @ → %1)").arg(exampleDomain());
    RecordFields fields;
    fields.name = textField(exampleDomain() + QStringLiteral(" or @"));
    fields.type = typePicker(recordTypes(), recordTypes());
    // A new picker stands on its first entry, so the placeholder is the one for that type until
    // refreshRecordFields replaces it.
    fields.content = textField(contentPlaceholder(recordTypes().value(0)));
    fields.ttl = textField(QStringLiteral("Auto"));
    // Real text and not just the placeholder, so values() returns "Auto" for an untouched field.
    fields.ttl->setText(QStringLiteral("Auto"));
    fields.proxied = new QCheckBox;
    fields.priority = textField(QStringLiteral("10"));
    fields.comment = textField(QStringLiteral("Optional comment"));
    fields.name->setObjectName(QStringLiteral("nameField"));
    fields.type->setObjectName(QStringLiteral("typePicker"));
    fields.content->setObjectName(QStringLiteral("contentField"));
    fields.ttl->setObjectName(QStringLiteral("ttlField"));
    fields.priority->setObjectName(QStringLiteral("priorityField"));
    fields.comment->setObjectName(QStringLiteral("commentField"));
    layout->addWidget(formRow(QStringLiteral("Name"), fields.name, hint, true));
    layout->addWidget(formRow(QStringLiteral("Type"), fields.type));
    layout->addWidget(formRow(QStringLiteral("Content"), fields.content, hint, true));
    layout->addWidget(formRow(QStringLiteral("TTL"), fields.ttl));
    // The whole row is kept and not just the control, so that refreshRecordFields hides the label
    // along with it.
    fields.proxiedRow = formRow(QStringLiteral("Proxied"), fields.proxied);
    layout->addWidget(fields.proxiedRow);
    fields.priorityRow = formRow(QStringLiteral("Priority"), fields.priority);
    layout->addWidget(fields.priorityRow);
    layout->addWidget(formRow(QStringLiteral("Comment"), fields.comment, {}, true));
    return fields;
}

// `required` is passed separately because it need not be one of the record fields: the update
// sheet gives its search name. The other fields are not watched, as the button does not depend on
// them.
void BulkDNSSheet::watchRecordFields(const RecordFields &fields, QLineEdit *required)
{
    connect(required, &QLineEdit::textChanged, this, &BulkDNSSheet::refreshPrimary);
    connect(fields.content, &QLineEdit::textChanged, this, &BulkDNSSheet::refreshPrimary);
    connect(fields.type, &QComboBox::currentIndexChanged, this, &BulkDNSSheet::refreshPrimary);
}

void BulkDNSSheet::refreshRecordFields(const RecordFields &fields, QLineEdit *required)
{
    // A call before the footer or the required field exists does nothing.
    if (!m_footer || !required)
        return;
    // Both are needed: a name with no content leaves the button disabled, and so does content with
    // no name.
    m_footer->setPrimaryDisabled(required->text().isEmpty() || fields.content->text().isEmpty());
    fields.priorityRow->setVisible(DNSRecordRules::isPriorityType(fields.type->currentText()));
    // Only some types can be proxied: the switch is offered for those alone.
    fields.proxiedRow->setVisible(DNSRecordRules::isProxiableType(fields.type->currentText()));
    fields.content->setPlaceholderText(contentPlaceholder(fields.type->currentText()));
}

QString BulkDNSSheet::contentPlaceholder(const QString &type)
{
    // The types whose content has a shape of its own show an example of it, as the single-record form does.
    const QString example = DNSRecordRules::contentPlaceholder(type);
    return example.isEmpty() ? exampleAddress() + QStringLiteral(" or @") : example;
}

BulkDNSRules::FormValues BulkDNSSheet::RecordFields::values() const
{
    // Hiding the proxied row does not clear its check box. A box ticked for a proxiable type would
    // otherwise still count after a switch to another type; here it reads as false, and the tick
    // returns if the user switches back.
    const bool proxiable = DNSRecordRules::isProxiableType(type->currentText());
    return {name->text(), type->currentText(), content->text(), ttl->text(), proxiable && proxied->isChecked(),
            priority->text(), comment->text()};
}

void BulkDNSSheet::RecordFields::setValues(const BulkDNSRules::FormValues &values)
{
    name->setText(values.name);
    // The picker is not editable, so a type it does not list leaves the current selection as it
    // was.
    type->setCurrentText(values.type);
    content->setText(values.content);
    ttl->setText(values.ttl);
    proxied->setChecked(values.proxied);
    priority->setText(values.priority);
    comment->setText(values.comment);
}
