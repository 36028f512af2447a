#pragma once

#include "views/components/ModalSheet.h"

#include <functional>
#include <memory>

class ModalFooterButtons;
class QLineEdit;
class R2ViewModel;

// The "New R2 Bucket" sheet: a name field and the naming note. "Create" is off while the name is blank
// (spaces and tabs) or an R2 change runs; the name goes to onCreate as typed. The note is guidance
// only: the API decides what names it takes.
class R2BucketSheet : public ModalSheet
{
    Q_OBJECT
public:
    R2BucketSheet(std::shared_ptr<R2ViewModel> viewModel, const QString &text,
                  std::function<void(const QString &)> onCreate, std::function<void()> onCancel,
                  QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    ModalFooterButtons *footer() const { return m_footer; }

signals:
    void textEdited(const QString &text);

private:
    void refreshState();
    void cancel();

    std::shared_ptr<R2ViewModel> m_viewModel;
    std::function<void(const QString &)> m_onCreate;
    std::function<void()> m_onCancel;
    QLineEdit *m_field = nullptr;
    ModalFooterButtons *m_footer = nullptr;
    bool m_ended = false;
};
