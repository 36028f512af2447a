#pragma once

#include "models/AutomationAction.h"

#include <QWidget>

class KitLabel;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SwitchCheckBox;

// One action of a rule inside the rule editor: its position, type menu, move and remove buttons, a line
// about the type and the type's fields. It edits a copy and reports every change with the whole action;
// a type change keeps every other field, so switching back shows the earlier values again.
class AutomationActionRowEditor : public QWidget
{
    Q_OBJECT
public:
    AutomationActionRowEditor(const AutomationAction &action, int index, bool canMoveUp, bool canMoveDown,
                              QWidget *parent = nullptr);

    const AutomationAction &action() const { return m_action; }
    static QString symbolName(AutomationActionType type);
    static QString description(AutomationActionType type);

    // For tests.
    QComboBox *typePicker() const { return m_type; }
    QToolButton *moveUpButton() const { return m_up; }
    QToolButton *moveDownButton() const { return m_down; }
    QToolButton *deleteButton() const { return m_delete; }
    QLineEdit *recordTypeField() const { return m_recordType; }
    QLineEdit *recordNameField() const { return m_recordName; }

signals:
    void actionChanged(const AutomationAction &action);
    void moveUpRequested();
    void moveDownRequested();
    void deleteRequested();

private:
    void showFieldsOfType();
    void changed();

    AutomationAction m_action;
    QLabel *m_icon = nullptr;
    QComboBox *m_type = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    QToolButton *m_delete = nullptr;
    KitLabel *m_description = nullptr;
    QWidget *m_recordFields = nullptr;
    QLineEdit *m_recordType = nullptr;
    QLineEdit *m_recordName = nullptr;
    QWidget *m_proxiedRow = nullptr;
    SwitchCheckBox *m_proxied = nullptr;
    QComboBox *m_securityLevel = nullptr;
    KitLabel *m_purgeNote = nullptr;
    QWidget *m_httpsRow = nullptr;
    SwitchCheckBox *m_https = nullptr;
    QWidget *m_ntfyFields = nullptr;
    QLineEdit *m_ntfyServer = nullptr;
    QLineEdit *m_ntfyTopic = nullptr;
    QLineEdit *m_ntfyMessage = nullptr;
    QLineEdit *m_webhookURL = nullptr;
};
