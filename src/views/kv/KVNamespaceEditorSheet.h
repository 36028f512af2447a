#pragma once

#include "views/components/ModalSheet.h"

#include <functional>
#include <memory>

class KVViewModel;
class ModalFooterButtons;
class QLineEdit;

// The small sheet of the namespaces screen that asks for a namespace title: "New KV Namespace" and
// "Rename Namespace" are both made by namespaceEditorSheet. The confirm button is off while the title
// is blank (spaces and tabs) or a KV change runs; the title goes to onConfirm as typed.
class KVNamespaceEditorSheet : public ModalSheet
{
    Q_OBJECT
public:
    KVNamespaceEditorSheet(std::shared_ptr<KVViewModel> viewModel, const QString &title, const QString &text,
                           const QString &confirmLabel, std::function<void(const QString &)> onConfirm,
                           std::function<void()> onCancel, QWidget *parent = nullptr);

    QLineEdit *textField() const { return m_field; }
    ModalFooterButtons *footer() const { return m_footer; }
    QString text() const;

signals:
    void textEdited(const QString &text);

private:
    void refreshState();
    void cancel();

    std::shared_ptr<KVViewModel> m_viewModel;
    std::function<void(const QString &)> m_onConfirm;
    std::function<void()> m_onCancel;
    QLineEdit *m_field = nullptr;
    ModalFooterButtons *m_footer = nullptr;
    bool m_ended = false;
};

KVNamespaceEditorSheet *namespaceEditorSheet(std::shared_ptr<KVViewModel> viewModel, const QString &title,
                                             const QString &text, const QString &confirmLabel,
                                             std::function<void(const QString &)> onConfirm,
                                             std::function<void()> onCancel, QWidget *parent);
