#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// A window-modal confirmation of a destructive action: a red destructive button and "Cancel" (the default,
// also Escape). It deletes itself when closed. A long name in the message wraps and is shown whole; a long
// button label keeps its verb and both ends of the name, the whole label as its tool tip.
QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel);

// Lists `names` under the confirmation's message, as tall as them up to a few rows and scrolling beyond.
void listNamesInConfirmation(QMessageBox *dialog, const QStringList &names);

// The message as the confirmation shows it: a break opportunity (U+200B) in every long unbroken run.
QString wrappableText(const QString &text);
// The confirm button's label: at most 48 characters, a longer one elided in the middle.
QString buttonLabel(const QString &label);
