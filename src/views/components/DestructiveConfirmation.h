#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// A window-modal confirmation of a destructive action: a red destructive button and "Cancel" (the default,
// also Escape). It deletes itself when closed.
QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel);
