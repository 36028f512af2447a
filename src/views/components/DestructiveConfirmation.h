#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// A window-modal confirmation of a destructive action: a red destructive button and "Cancel" (the default,
// also Escape). It deletes itself when closed, and stays within a window of the app's smallest size whatever
// the names: `names` (as shown) are those the message and the button hold; one longer than
// `confirmationNameLength` reads there with its middle elided and both ends kept, and is shown whole, selectable,
// in a scrolling field under the message (`wholeNames`). A long button label keeps its verb and both ends.
QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel,
                                     const QStringList &names = {});

inline constexpr int confirmationNameLength = 72;
// `name` as a confirmation's sentence holds it: whole up to confirmationNameLength characters, else both ends.
QString confirmationName(const QString &name);

// `text` with each of `names` longer than confirmationNameLength shortened as confirmationName does; those
// names are added to `whole` (when given), except one that a name already there holds.
QString withNamesShortened(const QString &text, const QStringList &names, QStringList *whole);

// Keeps `widget` between the box's message and its buttons, also when the box lays itself out anew.
void placeBelowMessage(QMessageBox *dialog, QWidget *widget);

// Shows `names` whole under the confirmation's message, selectable, in a field of four lines that scrolls.
void showWholeNames(QMessageBox *dialog, const QStringList &names);

// Lists `names` under the confirmation's message, as tall as them up to a few rows and scrolling beyond.
void listNamesInConfirmation(QMessageBox *dialog, const QStringList &names);

// The message as the confirmation shows it: a break opportunity (U+200B) in every long unbroken run.
QString wrappableText(const QString &text, int run = 40);
// The confirm button's label: at most 48 characters, a longer one elided in the middle.
QString buttonLabel(const QString &label);
