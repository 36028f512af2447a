#pragma once

#include "models/Zone.h"

#include "views/components/ModalSheet.h"

class ModalFooterButtons;
class QComboBox;
class QLineEdit;

// "Add Route": a zone picker and a URL pattern. Add is offered once a zone is chosen and the pattern
// is not blank; the pattern is handed on as typed.
class AddRouteSheet : public ModalSheet
{
    Q_OBJECT
public:
    AddRouteSheet(const QList<Zone> &zones, QWidget *parent = nullptr);
    QComboBox *zonePicker() const { return m_zone; }
    QLineEdit *patternField() const { return m_pattern; }
    ModalFooterButtons *footer() const { return m_footer; }
    QString zoneId() const;

signals:
    void addRequested(const QString &zoneId, const QString &pattern);

private:
    void refresh();
    QComboBox *m_zone;
    QLineEdit *m_pattern;
    ModalFooterButtons *m_footer;
};

// "Add Secret": a name and a masked value. Save is offered once the name is not blank and the value is
// not empty (a value of spaces is a value).
class AddSecretSheet : public ModalSheet
{
    Q_OBJECT
public:
    explicit AddSecretSheet(QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *valueField() const { return m_value; }
    ModalFooterButtons *footer() const { return m_footer; }

signals:
    void saveRequested(const QString &name, const QString &value);

private:
    void refresh();
    QLineEdit *m_name;
    QLineEdit *m_value;
    ModalFooterButtons *m_footer;
};

// Blank: nothing left once spaces and tabs are trimmed from both ends.
bool isBlankField(const QString &text);
