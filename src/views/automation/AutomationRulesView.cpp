/*
 * Draws the automation rules as cards and carries out the requests that come from them. The
 * constructor builds the fixed layout once; rebuild() then fills it from the view model, first at
 * construction, again on rulesChanged, and after a failed enable. A card's signal hands a copy of
 * its rule to the matching method here, which writes through the view model instead of touching
 * the card. The state lives in the view model: cards are thrown away at each redraw, so a pointer
 * to one must not be kept past it. The edit sheet and the delete dialog sit in guarded pointers
 * that allow one of each at a time.
 */
#include "views/automation/AutomationRulesView.h"

#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AutomationViewModel.h"
#include "views/automation/AddAutomationRuleView.h"
#include "views/automation/AutomationRuleRow.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/GestureGuard.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SeparatorLine.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using DS = DesignSystem;

} // namespace

// The all-zones flag is tested first and wins over the list, so a rule with the flag set reads
// "all zones" even when zoneNames still holds entries. Names go through shownName() before they
// reach the text.
QString AutomationRulesView::deleteZoneText(const AutomationRule &rule)
{
    if (rule.updateAllZones)
        return QStringLiteral("all zones");
    if (rule.zoneNames.isEmpty())
        return QStringLiteral("no zones");
    QStringList shown;
    for (const QString &name : rule.zoneNames.mid(0, 2))
        shown << shownName(name);
    return shown.join(QStringLiteral(", "));
}

// Only the fixed first part goes through arg(). The zone text is appended afterwards, so a "%1"
// inside a zone name stays as it is and is not taken for a placeholder.
QString AutomationRulesView::deleteMessage(const AutomationRule &rule)
{
    // Rules of one zone differ by name only: the name says which one goes.
    return QStringLiteral("Are you sure you want to delete the automation rule \"%1\" for ").arg(shownName(rule.name))
         + deleteZoneText(rule) + QStringLiteral("? This action cannot be undone.");
}

// The order matters at the end: rebuild() uses the notice, the stack and the card column, so it
// can run only after all three exist.
AutomationRulesView::AutomationRulesView(std::shared_ptr<AutomationViewModel> viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    auto *title = new KitLabel(QStringLiteral("Automation Rules"));
    title->setPreferenceFont(15, QFont::DemiBold);
    header->addWidget(title);
    header->addStretch();
    auto *add = new PrimaryButton(QStringLiteral("Add Rule"));
    add->setObjectName(QStringLiteral("addRuleButton"));
    add->setSymbol(QStringLiteral("plus.circle.fill"));
    add->setToolTip(QStringLiteral("Add automation rule"));
    connect(add, &QPushButton::clicked, this, &AutomationRulesView::addRuleRequested);
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(separatorLine());

    // Said while this process runs with a rules file it could not read.
    m_fileNotice = new KitLabel;
    m_fileNotice->setObjectName(QStringLiteral("rulesFileNotice"));
    m_fileNotice->setPreferenceFont(13);
    m_fileNotice->setRole(DS::Color::red);
    m_fileNotice->setWrapping(true);
    m_fileNotice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fileNotice->setContentsMargins(16, 10, 16, 10);
    // Hidden until rebuild() finds a notice to show; an empty notice hides it again.
    m_fileNotice->hide();
    column->addWidget(m_fileNotice);

    m_stack = new QStackedWidget;
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(16);
    emptyColumn->addSpacing(100);
    auto *gears = new QLabel;
    setFollowingSymbol(gears, QStringLiteral("gearshape.2"), 64, DS::color(DS::Color::secondaryLabel, 0.5));
    gears->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(gears);
    auto *emptyTitle = new KitLabel(QStringLiteral("No automation rules"));
    emptyTitle->setPreferenceFont(18, QFont::DemiBold);
    emptyTitle->setRole(DS::Color::secondaryLabel);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyText = new KitLabel(QStringLiteral("Add a rule to automatically update DNS A records\nwhen your IP changes"));
    emptyText->setPreferenceFont(13);
    emptyText->setRole(DS::Color::secondaryLabel);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();
    // The empty page must be added before the scroll area: rebuild() picks the pages by index, 0
    // for this one and 1 for the list.
    m_stack->addWidget(empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("rulesList"));
    // The card column takes the width of the viewport, which is why the horizontal scroll bar can
    // stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *cards = new QWidget;
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    // This stretch stays the last item for good. It pushes the cards to the top, and rebuild()
    // counts on it both when clearing and when inserting.
    m_cards->addStretch();
    m_scroll->setWidget(cards);
    m_stack->addWidget(m_scroll);
    column->addWidget(m_stack, 1);

    connect(m_viewModel.get(), &AutomationViewModel::rulesChanged, this, &AutomationRulesView::rebuild);
    rebuild();
}

// Defined here and not in the header because turning the QPointer into a plain pointer needs the
// complete type, which the header only forward declares. Null when no sheet is open.
AddAutomationRuleView *AutomationRulesView::editSheet() const
{
    return m_editSheet;
}

// Null when no dialog exists; out of line for the same reason as editSheet().
QMessageBox *AutomationRulesView::deleteDialog() const
{
    return m_deleteDialog;
}

// Redraws from scratch: notes which control has the focus, drops the old cards, makes one card and
// one separator per rule, then picks the page and the notice. Nothing is carried over from an old
// card except the focus.
void AutomationRulesView::rebuild()
{
    const QList<AutomationRule> &rules = m_viewModel->rules();
    // A control of a card keeps the keyboard focus across the redraw (its card is made anew).
    // Focus the pointer left there comes back as the pointer's (no ring), the keyboard's as the keyboard's.
    QString focusedRule, focusedControl;
    bool keyboardFocus = false;
    // The focused widget is about to be deleted, so it is remembered by rule id and accessible
    // name, which the new card can be searched for. Focus outside the cards leaves focusedRule
    // empty and is not touched.
    if (QWidget *focus = QApplication::focusWidget()) {
        for (AutomationRuleRow *row : std::as_const(m_rows))
            if (row->isAncestorOf(focus)) {
                focusedRule = row->rule().id;
                focusedControl = focus->accessibleName();
                keyboardFocus = KeyboardFocusRing::hasKeyboardFocus(focus);
            }
    }
    // The list is emptied before the widgets go, so refreshTimes() cannot reach a card that waits
    // for deletion.
    m_rows.clear();
    // Stops at one item, the trailing stretch. Cards are deleted later and not at once because the
    // redraw may have been started by a signal from one of them. The layout item itself belongs to
    // the caller after takeAt(), hence the delete.
    while (m_cards->count() > 1) {
        QLayoutItem *item = m_cards->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const AutomationRule &rule : rules) {
        auto *row = new AutomationRuleRow(rule, m_viewModel->monitor());
        // Each request carries the rule as the card shows it.
        connect(row, &AutomationRuleRow::enabledToggled, this, [this, rule](bool on) { setEnabled(rule, on); });
        connect(row, &AutomationRuleRow::copyTriggerURLRequested, this, [this, rule] { copyTriggerURL(rule); });
        connect(row, &AutomationRuleRow::duplicateRequested, this, [this, rule] { duplicate(rule); });
        connect(row, &AutomationRuleRow::editRequested, this, [this, rule] { edit(rule); });
        connect(row, &AutomationRuleRow::deleteRequested, this, [this, rule] { confirmDelete(rule); });
        // Inserting at count - 1 keeps the stretch last. With the stretch alone the count is 1, so
        // the first card goes to index 0; the count is then 2 and its separator goes to index 1,
        // with the stretch now at 2.
        m_cards->insertWidget(m_cards->count() - 1, row);
        m_cards->insertWidget(m_cards->count() - 1, separatorLine());
        m_rows << row;
        // A rule that has gone matches no id, and its focus is not restored. Widgets that cannot
        // take focus are skipped even when their accessible name matches.
        if (!focusedRule.isEmpty() && rule.id == focusedRule)
            for (QWidget *control : row->findChildren<QWidget *>())
                if (control->accessibleName() == focusedControl && control->focusPolicy() != Qt::NoFocus)
                    control->setFocus(keyboardFocus ? Qt::ShortcutFocusReason : Qt::MouseFocusReason);
    }
    m_stack->setCurrentIndex(rules.isEmpty() ? 0 : 1);
    const QString notice = m_viewModel->rulesFileNotice();
    // An empty notice clears the text and the accessible name as well as hiding the label, so no
    // old message lingers for a screen reader.
    m_fileNotice->setText(notice);
    m_fileNotice->setAccessibleName(notice);
    m_fileNotice->setVisible(!notice.isEmpty());
}

// Updates the times inside the existing cards without a redraw, so focus and scroll position are
// left alone.
void AutomationRulesView::refreshTimes()
{
    for (AutomationRuleRow *row : std::as_const(m_rows))
        row->refreshTimes();
}

// This overload hides QWidget::setEnabled(bool) for callers that hold an AutomationRulesView; to
// disable the whole widget they must name the base class.
void AutomationRulesView::setEnabled(const AutomationRule &rule, bool enabled)
{
    // Deferred: the save rebuilds the cards, the one whose switch was clicked included.
    const QString id = rule.id;
    // The id is copied because the rule reference may be gone when the queued call runs. With this
    // view as the context object, the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this, id, enabled] {
        if (!m_viewModel->setRuleEnabled(id, enabled)) {
            StatusBarService::shared().show(saveFailedText(m_viewModel->lastSaveFailure()), StatusBarType::error, 4.0);
            rebuild(); // the switch goes back to what the file holds
        }
    }, Qt::QueuedConnection);
}

// An empty cause gives the bare message with no trailing full stop. AutomationView uses the same
// text when adding a rule fails.
QString AutomationRulesView::saveFailedText(const QString &cause)
{
    return cause.isEmpty() ? saveFailedMessage : saveFailedMessage + QStringLiteral(". ") + cause;
}

void AutomationRulesView::copyTriggerURL(const AutomationRule &rule)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(AutomationRuleRow::triggerURL(rule));
    StatusBarService::shared().show(QStringLiteral("Trigger URL copied to clipboard"), StatusBarType::success, 4.0);
}

// The copy is made before anything is written, and it is saved as a new rule through addRule(),
// the same path the add sheet uses.
void AutomationRulesView::duplicate(const AutomationRule &rule)
{
    const AutomationRule copy = rule.duplicated();
    // The copy is a new card under the pointer.
    GestureGuard::endGesture();
    if (m_viewModel->addRule(copy))
        StatusBarService::shared().show(QStringLiteral("Rule duplicated. The copy starts disabled."), StatusBarType::success, 4.0);
    else
        StatusBarService::shared().show(saveFailedText(m_viewModel->lastSaveFailure()), StatusBarType::error, 4.0);
}

// Opens the editor filled with the rule. The save callback closes the sheet only after the write
// succeeded; a failed write returns early and leaves it open. A second request is ignored while a
// sheet exists.
void AutomationRulesView::edit(const AutomationRule &rule)
{
    if (m_editSheet)
        return;
    auto vm = m_viewModel;
    // The sheet is a child of the window and not of this view, so it can outlive the view. The
    // callbacks therefore test this guarded pointer before they use any member.
    QPointer<AutomationRulesView> self(this);
    auto *sheet = new AddAutomationRuleView(
        vm->allZones(), vm->isLoadingZones(), vm->currentPublicIP().value_or(QString()), rule,
        [self](const AutomationRule &edited) {
            if (!self)
                return;
            if (!self->m_viewModel->saveEditedRule(edited)) {
                // The sheet stays with what was typed, saying why.
                const QString failure = saveFailedText(self->m_viewModel->lastSaveFailure());
                if (self->m_editSheet)
                    self->m_editSheet->showSaveFailure(failure);
                StatusBarService::shared().show(failure, StatusBarType::error, 4.0);
                return;
            }
            if (self->m_editSheet)
                self->m_editSheet->accept();
            StatusBarService::shared().show(QStringLiteral("Automation rule updated successfully"), StatusBarType::success, 4.0);
        },
        [self] {
            if (self && self->m_editSheet)
                self->m_editSheet->accept();
        },
        window());
    // Closing destroys the sheet, which resets m_editSheet to null and lets the next edit through.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Zones may arrive while the sheet is open. Using the sheet as the context object ends the
    // connection when it is destroyed, so the raw pointer in the lambda is not used after that.
    connect(vm.get(), &AutomationViewModel::zonesChanged, sheet,
            [sheet, vm] { sheet->setZones(vm->allZones(), vm->isLoadingZones()); });
    m_editSheet = sheet;
    sheet->open();
}

// Only asks; the deletion itself runs in deleteRule() from the confirm callback, which holds its
// own copy of the rule because the card may be redrawn while the dialog is open.
void AutomationRulesView::confirmDelete(const AutomationRule &rule)
{
    if (m_deleteDialog)
        return;
    // Collects the names exactly as the message shows them, the rule's first. With all zones
    // chosen the message contains no zone name, so none is added.
    QStringList names{shownName(rule.name)};
    if (!rule.updateAllZones)
        for (const QString &zone : rule.zoneNames.mid(0, 2))
            names << shownName(zone);
    QMessageBox *dialog = destructiveConfirmation(this, QStringLiteral("Delete Automation Rule"), deleteMessage(rule),
                                         QStringLiteral("Delete"), [this, rule] { deleteRule(rule); }, [] {}, names);
    m_deleteDialog = dialog;
    dialog->open();
}

void AutomationRulesView::deleteRule(const AutomationRule &rule)
{
    // The callback captures nothing of this view, so it can run after the view is gone. Without an
    // error text from the view model, a general message is shown.
    m_viewModel->deleteRule(rule.id, [](bool success, std::optional<QString> error) {
        if (success)
            StatusBarService::shared().show(QStringLiteral("Automation rule deleted successfully"), StatusBarType::success, 4.0);
        else
            StatusBarService::shared().show(error.value_or(QStringLiteral("Failed to delete automation rule")),
                                            StatusBarType::error, 4.0);
    });
}
