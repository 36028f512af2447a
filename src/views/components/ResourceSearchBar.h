#pragma once

#include <QWidget>

class QLineEdit;

// A search row: magnifying glass and a borderless field on the control background. Emits
// textChanged on every keystroke.
class ResourceSearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit ResourceSearchBar(const QString &placeholder, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPreferences();
    QLineEdit *m_edit;
    class SymbolView *m_icon;
};
