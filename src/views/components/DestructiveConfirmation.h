#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// A window-modal confirmation of a destructive action: a red destructive button and "Cancel" (the default,
// also Escape). It deletes itself when closed.
QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel);

// Lists `names` under the confirmation's message, as tall as them up to a few rows and scrolling beyond.
void listNamesInConfirmation(QMessageBox *dialog, const QStringList &names);
