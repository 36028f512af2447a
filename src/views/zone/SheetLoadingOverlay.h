#pragma once

#include <QWidget>

class QLabel;

// Lies over a whole sheet while its request runs: a dimming layer (black at 20%) and, centred on it,
// a card with a spinner above a short text. Follows the sheet's size.
class SheetLoadingOverlay : public QWidget
{
    Q_OBJECT
public:
    SheetLoadingOverlay(const QString &text, QWidget *sheet);
    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
    QWidget *m_card;
};
