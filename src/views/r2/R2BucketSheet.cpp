/*
 * Collects a name for a new bucket and turns its buttons, Escape and the window's close into two
 * callbacks. Edits and the view model's mutating flag both lead to refreshState(), which decides
 * whether the primary button can be pressed. Create hands over the text and leaves the sheet open,
 * so closing it is up to the owner. The ways to cancel meet in cancel(), where m_ended lets the
 * callback run only once.
 */
#include "views/r2/R2BucketSheet.h"

#include "config/DesignSystem.h"
#include "models/SearchRule.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

R2BucketSheet::R2BucketSheet(std::shared_ptr<R2ViewModel> viewModel, const QString &text,
                             std::function<void(const QString &)> onCreate, std::function<void()> onCancel,
                             QWidget *parent)
    : ModalSheet(parent), m_viewModel(std::move(viewModel)), m_onCreate(std::move(onCreate)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("bucketSheet"));
    const auto &preferences = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_field = new QLineEdit(text, content);
    m_field->setObjectName(QStringLiteral("bucketNameField"));
    m_field->setPlaceholderText(QStringLiteral("bucket-name"));
    m_field->setFont(preferences.getFont(13));
    modalFieldBackground(m_field, preferences.getPrimaryColor());
    column->addWidget(m_field);
    auto *note = new KitLabel(
        QStringLiteral("Bucket names must be lowercase, 3–63 characters, using only letters, numbers, and hyphens."),
        content);
    note->setObjectName(QStringLiteral("bucketNameNote"));
    note->setPreferenceFont(11);
    note->setRole(DesignSystem::Color::secondaryLabel);
    note->setWrapping(true);
    column->addWidget(note);

    // The lambdas read m_footer when clicked, not when created, so they may refer to the member
    // this statement is still assigning.
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Create"), QString(), false, true, false,
                                      preferences.getPrimaryColor(), [this] { cancel(); }, [this] {
                                          if (!m_footer->isPrimaryDisabled() && m_onCreate)
                                              m_onCreate(m_field->text());
                                      });
    setContainer(new ModalContainer(QStringLiteral("New R2 Bucket"), [this] { cancel(); }, content, m_footer));
    // Return in the field does nothing.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Push buttons in a QDialog are autoDefault from the start, and Return would click one.
        // The loop must follow setContainer(), as findChildren() sees only widgets already under
        // the sheet.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        refreshState();
        emit textEdited(t);
    });
    connect(m_viewModel.get(), &R2ViewModel::isMutatingChanged, this, &R2BucketSheet::refreshState);
    // Escape and the window's close are a cancel, unless the sheet was ended by its owner.
    connect(this, &QDialog::rejected, this, [this] { cancel(); });
    m_field->setFocus();
    // The field got its first text before textChanged was connected, so the button's state has to
    // be worked out once by hand.
    refreshState();
}

void R2BucketSheet::refreshState()
{
    m_footer->setPrimaryDisabled(isBlankSearch(m_field->text()) || m_viewModel->isMutating());
}

void R2BucketSheet::cancel()
{
    if (m_ended)
        return;
    // Set before the callback, so that a rejected signal raised while the callback closes the
    // sheet stops at the test above.
    m_ended = true;
    if (m_onCancel)
        m_onCancel();
}
