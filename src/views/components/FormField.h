#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// One labelled text row of a record form: the label (110 wide, secondary colour), a plain text field
// with a fixed rounded outline (it does not change with focus), then flexible space.
class FormField : public QWidget
{
    Q_OBJECT
public:
    FormField(const QString &label, const QString &value, const QString &placeholder, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &value);
    QString placeholder() const;

    QLabel *label() const { return m_label; }
    QLineEdit *lineEdit() const { return m_field; }

    static constexpr int labelWidth = 110;
    // The font of form labels and of the edit form's fields.
    static QFont labelFont();

signals:
    void valueChanged(const QString &value);

private:
    QLabel *m_label;
    QLineEdit *m_field;
};
