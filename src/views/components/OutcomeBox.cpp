#include "views/components/OutcomeBox.h"

#include "views/components/DestructiveConfirmation.h"
#include "views/components/OutcomeListView.h"
#include "views/components/TextBounds.h"

#include <QPushButton>

#include <algorithm>

namespace {

// The whole summary a selectable field holds: more than a reader scrolls through, but a bound on layout.
constexpr int wholeSummaryLimit = 20000;

} // namespace

QMessageBox *outcomeBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &summary,
                        const QStringList &names, const QList<OutcomeLine> &lines)
{
    QStringList whole;
    QString text = withNamesShortened(cutText(summary, wholeSummaryLimit), names, &whole);
    if (text.size() > outcomeSummaryLength) {
        // A server's text of any length: its start reads in the message, all of it in the field below.
        whole = QStringList{cutText(summary, wholeSummaryLimit)};
        text = cutText(text, outcomeSummaryLength);
    }
    auto *box = new QMessageBox(icon, title, wrappableText(text), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText); // names and the server's words
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!whole.isEmpty())
        showWholeNames(box, whole);
    if (!lines.isEmpty()) {
        auto *list = new OutcomeListView(lines, outcomeVisibleRows, box);
        list->setObjectName(QStringLiteral("outcomes"));
        // As wide as the window leaves room for: a name keeps more of both its ends.
        const int room = parent ? parent->window()->width() : 800;
        list->setMinimumWidth(std::clamp(room - 240, 360, 640));
        placeBelowMessage(box, list);
    }
    return box;
}
