#pragma once

#include "models/AutomationRule.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AddAutomationRuleView;
class AutomationRuleRow;
class AutomationViewModel;
class KitLabel;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The rules area of the automation screen: "Add Rule", then the cards or the empty state. It carries out
// what the cards ask for (enable, copy the trigger URL, duplicate, edit, delete after confirmation) and
// reports each outcome as a toast; a success toast only follows a write that reached the file.
class AutomationRulesView : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationRulesView(std::shared_ptr<AutomationViewModel> viewModel, QWidget *parent = nullptr);

    // "Are you sure you want to delete the automation rule \"<name>\" for <zones>? This action cannot be undone."
    static QString deleteMessage(const AutomationRule &rule);
    static QString deleteZoneText(const AutomationRule &rule);
    static inline const QString saveFailedMessage = QStringLiteral("Failed to save automation rule");
    // The failure toast with its cause when one is known: "Failed to save automation rule. Could not save …".
    static QString saveFailedText(const QString &cause);

    QList<AutomationRuleRow *> rows() const { return m_rows; }
    AddAutomationRuleView *editSheet() const;
    QMessageBox *deleteDialog() const;
    void refreshTimes();

    // What the cards ask for (also reached by tests).
    void setEnabled(const AutomationRule &rule, bool enabled);
    void copyTriggerURL(const AutomationRule &rule);
    void duplicate(const AutomationRule &rule);
    void edit(const AutomationRule &rule);
    void confirmDelete(const AutomationRule &rule);

signals:
    void addRuleRequested();

private:
    void rebuild();
    void deleteRule(const AutomationRule &rule);

    std::shared_ptr<AutomationViewModel> m_viewModel;
    KitLabel *m_fileNotice = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<AutomationRuleRow *> m_rows;
    QPointer<AddAutomationRuleView> m_editSheet;
    QPointer<QMessageBox> m_deleteDialog;
};
