/*
 * Builds the title sheet and links its field, footer and the view model's mutating state. Text
 * edits and mutation changes both lead to refreshState, which alone decides whether confirm is
 * enabled. Cancelling by button, container or dialog rejection goes through cancel(), which
 * reports at most once. Results leave through the two callbacks, and nothing here closes the
 * sheet.
 */
#include "views/kv/KVNamespaceEditorSheet.h"

#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The shared pointer keeps the view model alive as long as the sheet. It must not be null, since
// it is connected to and read without a check.
KVNamespaceEditorSheet::KVNamespaceEditorSheet(std::shared_ptr<KVViewModel> viewModel, const QString &title,
                                               const QString &text, const QString &confirmLabel,
                                               std::function<void(const QString &)> onConfirm,
                                               std::function<void()> onCancel, QWidget *parent)
    : ModalSheet(parent), m_viewModel(std::move(viewModel)), m_onConfirm(std::move(onConfirm)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("namespaceEditorSheet"));
    const auto &preferences = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(text, content);
    m_field->setObjectName(QStringLiteral("namespaceTitleField"));
    m_field->setPlaceholderText(QStringLiteral("Namespace title"));
    m_field->setFont(preferences.getFont(13));
    modalFieldBackground(m_field, preferences.getPrimaryColor());
    column->addWidget(m_field);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), confirmLabel, QString(), false, true, false,
                                      preferences.getPrimaryColor(), [this] { cancel(); }, [this] {
                                          // The disabled state is checked again before the title
                                          // is handed over. Confirming leaves m_ended unset, so
                                          // the sheet can still be cancelled afterwards.
                                          if (!m_footer->isPrimaryDisabled() && m_onConfirm)
                                              m_onConfirm(m_field->text());
                                      });
    setContainer(new ModalContainer(title, [this] { cancel(); }, content, m_footer));
    // Return in the field does nothing.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Push buttons in a QDialog are auto-default, so Return would otherwise press one. This
        // runs after setContainer so that the search finds the buttons placed in the sheet.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The footer is updated first, so listeners of textEdited see it matching the new text.
    // textChanged also fires when code sets the text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        refreshState();
        emit textEdited(t);
    });
    connect(m_viewModel.get(), &KVViewModel::isMutatingChanged, this, &KVNamespaceEditorSheet::refreshState);
    // Escape and the window's close are a cancel, unless the sheet was ended by its owner.
    connect(this, &QDialog::rejected, this, [this] { cancel(); });
    m_field->setFocus();
    // The initial text was set before the connection above, so the footer needs this first update.
    refreshState();
}

QString KVNamespaceEditorSheet::text() const
{
    return m_field->text();
}

void KVNamespaceEditorSheet::refreshState()
{
    // Trimming is only for the test: two spaces keep confirm off, while " a " enables it and is
    // passed on with its spaces.
    m_footer->setPrimaryDisabled(KVViewModel::trimBlanks(m_field->text()).isEmpty() || m_viewModel->isMutating());
}

void KVNamespaceEditorSheet::cancel()
{
    // The flag is set before the callback runs, so if onCancel rejects the dialog, the nested call
    // returns here instead of reporting a second cancel.
    if (m_ended)
        return;
    m_ended = true;
    if (m_onCancel)
        m_onCancel();
}

KVNamespaceEditorSheet *namespaceEditorSheet(std::shared_ptr<KVViewModel> viewModel, const QString &title,
                                             const QString &text, const QString &confirmLabel,
                                             std::function<void(const QString &)> onConfirm,
                                             std::function<void()> onCancel, QWidget *parent)
{
    return new KVNamespaceEditorSheet(std::move(viewModel), title, text, confirmLabel, std::move(onConfirm),
                                      std::move(onCancel), parent);
}
