#pragma once

#include "views/components/ModalSheet.h"

#include <functional>

class ModalFooterButtons;
class QCheckBox;
class QLineEdit;
class SegmentedPicker;

// "Add Custom Domain": one field; "Add" is off while the name is blank (spaces and tabs) and sends the
// name as typed. Return in the field sends nothing. The sheet closes as soon as a button decides.
class PagesAddDomainSheet : public ModalSheet
{
    Q_OBJECT
public:
    PagesAddDomainSheet(std::function<void(const QString &name)> onAdd, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    ModalFooterButtons *footer() const { return m_footer; }

private:
    void refreshState();

    std::function<void(const QString &)> m_onAdd;
    QLineEdit *m_name = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};

// "Add Environment Variable": environment (Production or Preview, production first), name, the
// secret toggle and the value, masked while secret. "Save" is off while the name is blank or the
// value empty; it sends name and value as typed. Return in a field sends nothing.
class PagesEnvVarSheet : public ModalSheet
{
    Q_OBJECT
public:
    using OnSave = std::function<void(const QString &name, const QString &value, bool isSecret,
                                      const QString &environment)>;
    PagesEnvVarSheet(OnSave onSave, QWidget *parent = nullptr);

    SegmentedPicker *environmentPicker() const { return m_environment; }
    QLineEdit *nameField() const { return m_name; }
    QCheckBox *secretToggle() const { return m_secret; }
    QLineEdit *valueField() const { return m_value; }
    ModalFooterButtons *footer() const { return m_footer; }
    QString environment() const;

private:
    void refreshState();

    OnSave m_onSave;
    SegmentedPicker *m_environment = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_secret = nullptr;
    QLineEdit *m_value = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};
