#pragma once

#include "views/components/OutcomeLine.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>


// A window-modal box that tells what became of a change, written as its confirmation asked: the summary with
// `names` (as shown) it holds, a long one with both ends kept and shown whole, selectable, under it; then one
// line per outcome in a scrolling list (OutcomeListView). "OK" closes it (also Escape and Return). It
// deletes itself when closed, and stays inside a window of the app's smallest size whatever it holds: a
// summary of thousands of characters shows its start, and is whole in the selectable field.
QMessageBox *outcomeBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &summary,
                        const QStringList &names = {}, const QList<OutcomeLine> &lines = {});

// The summary's length the box's message shows; a longer one is cut there and shown whole below.
inline constexpr int outcomeSummaryLength = 300;
// Rows of outcomes shown at once; more scroll.
inline constexpr int outcomeVisibleRows = 7;
