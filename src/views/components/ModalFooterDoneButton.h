#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class PrimaryButton;

// The footer of sheets that only inform: one primary button at the right.
class ModalFooterDoneButton : public QWidget
{
    Q_OBJECT
public:
    ModalFooterDoneButton(const QString &title, const QColor &primaryColor = {}, std::function<void()> onDone = {},
                          QWidget *parent = nullptr);
    PrimaryButton *button() const { return m_button; }

signals:
    void doneClicked();

private:
    PrimaryButton *m_button;
};
