#include "views/components/DestructiveConfirmation.h"

#include "config/DesignSystem.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel)
{
    auto *dialog = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    dialog->setTextFormat(Qt::PlainText); // names come from the API
    auto *confirmButton = dialog->addButton(confirm, QMessageBox::DestructiveRole);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setStyleSheet(QStringLiteral("color: %1;").arg(DesignSystem::color(DesignSystem::Color::red).name()));
    auto *cancelButton = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    dialog->setDefaultButton(cancelButton);
    dialog->setEscapeButton(cancelButton);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(confirmButton, &QAbstractButton::clicked, parent, std::move(onConfirm));
    QObject::connect(cancelButton, &QAbstractButton::clicked, parent, std::move(onCancel));
    return dialog;
}

