// The history screen's dialogs: the confirmations before a rollback, a whole-batch rollback and
// clearing, the rollback itself (run to its end even when the screen goes away) and its result.
#include "views/components/DestructiveConfirmation.h"
#include "views/components/OutcomeBox.h"
#include "views/components/OutcomeListView.h"
#include "views/history/HistoryView.h"

#include "models/HiddenCharacters.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/RollbackService.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include <QCoroTask>

// Describes a rollback by the inverse of the logged action: an addition is deleted, an edit set
// back, a deletion recreated. An action outside the three gives an empty text.
QString HistoryView::rollbackConfirmationMessage(const DNSHistoryEntry &entry)
{
    const QString quoted = QLatin1Char('"') + shownName(entry.recordName) + QLatin1Char('"');
    switch (entry.action) {
    case DNSHistoryAction::added:
        return QStringLiteral("This will delete the ") + entry.recordType + QStringLiteral(" record ") + quoted
             + QStringLiteral(" that this entry added.");
    case DNSHistoryAction::edited:
        return QStringLiteral("This will change ") + quoted + QStringLiteral(" back to its value before this edit.");
    case DNSHistoryAction::deleted:
        return QStringLiteral("This will recreate the ") + entry.recordType + QStringLiteral(" record ") + quoted
             + QStringLiteral(" that this entry deleted, with a new record ID (Cloudflare doesn't restore the original ID).");
    }
    return {};
}

QString HistoryView::batchConfirmationMessage(int count)
{
    return QStringLiteral("This will attempt to reverse all %1 record change%2 from this bulk operation. Each reversal is "
                          "logged as a new history entry. This cannot be undone automatically.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Sums up a batch run in one sentence, with trouble first. Success 3, unconfirmed 1 and failed 2
// give "Rolled back 3, may or may not have rolled back 1, failed on 2:", where the colon leads
// into the lines that showResult puts below.
QString HistoryView::batchResultMessage(const RollbackBatchResult &result)
{
    if (result.failed > 0 || result.unconfirmed > 0) {
        // Each failed or unconfirmed entry is a line of its own under this (batchResultLines).
        QString head = QStringLiteral("Rolled back %1").arg(result.success);
        if (result.unconfirmed > 0)
            head += QStringLiteral(", may or may not have rolled back %1").arg(result.unconfirmed);
        if (result.failed > 0)
            head += QStringLiteral(", failed on %1").arg(result.failed);
        return head + QLatin1Char(':');
    }
    const auto plural = [](int n) { return n == 1 ? QString() : QStringLiteral("s"); };
    // Has to come before the next case, which for 4 earlier reversals and no new one would read
    // "Rolled back 0 changes; 4 had already been rolled back."
    if (result.alreadyReversed > 0 && result.success == 0)
        return QStringLiteral("Nothing to roll back: all %1 change%2 had already been rolled back.")
            .arg(result.alreadyReversed)
            .arg(plural(result.alreadyReversed));
    if (result.alreadyReversed > 0)
        return QStringLiteral("Rolled back %1 change%2; %3 had already been rolled back.")
            .arg(result.success)
            .arg(plural(result.success))
            .arg(result.alreadyReversed);
    return QStringLiteral("Rolled back all %1 change%2.").arg(result.success).arg(plural(result.success));
}

QList<OutcomeLine> HistoryView::batchResultLines(const RollbackBatchResult &result, const QStringList &recordNames)
{
    // An error reads "<record name>: <why>": the name is the longest of the run's names it starts with, so a
    // name holding ": " stays whole; a line that starts with none is split at its first ": ".
    QStringList longest = recordNames;
    // Longest first matters when one name begins another. With the names "a" and "a: b", the error
    // "a: b: timeout" is matched by "a: b" and leaves "timeout"; trying "a" first would leave "b:
    // timeout".
    std::sort(longest.begin(), longest.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString separator = QStringLiteral(": ");
    QList<OutcomeLine> lines;
    for (const QString &error : result.errors) {
        qsizetype at = -1;
        for (const QString &name : std::as_const(longest))
            if (!name.isEmpty() && error.startsWith(name + separator)) {
                at = name.size();
                break;
            }
        if (at < 0)
            at = error.indexOf(separator);
        // -1 means no separator at all and 0 an error that starts with one. Neither yields a name,
        // so the whole error is kept as the reason.
        if (at > 0)
            lines.append({error.left(at), error.mid(at + separator.size())});
        else
            lines.append({QString(), error});
    }
    return lines;
}

QString HistoryView::clearMessage(int totalEventCount)
{
    return (totalEventCount == 1 ? QStringLiteral("This will permanently delete %1 history entry (DNS changes and automation runs). "
                                                  "This cannot be undone.")
                                 : QStringLiteral("This will permanently delete all %1 history entries (DNS changes and automation runs). "
                                                  "This cannot be undone."))
        .arg(totalEventCount);
}

// Switches the busy state of the whole screen. The perform methods set it before starting the
// runner, and the runner clears it before showing the result, so the overlay never outlives the
// run on a screen that is still there.
void HistoryView::setRollingBack(bool rolling)
{
    m_isRollingBack = rolling;
    m_model->setBusy(rolling);
    // The overlay is sized at each switch because the view may have been resized since the last
    // one.
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(rolling);
    if (rolling)
        m_overlay->raise();
}

// Keeps to one dialog at a time: the former one is closed before the new one is remembered. open()
// returns at once instead of waiting for an answer, so callers go on running while the box is up.
void HistoryView::showDialog(QMessageBox *box)
{
    if (m_dialog)
        m_dialog->close();
    // Under the automatic format, a name such as <b>x</b> would be taken for rich text and lose
    // its tags.
    box->setTextFormat(Qt::PlainText); // record names and the server's messages
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_dialog = box;
    box->open();
}

// Records the outcome and opens its box. An unconfirmed rollback counts as an error here too, with
// its own title. The stored message joins the headline and the lines, one per row, while the box
// gets them separately. rollbackFinished is emitted once the box is open, without waiting for the
// user to dismiss it.
void HistoryView::showResult(RollbackResult result, const QString &message, const QStringList &names,
                             const QList<OutcomeLine> &lines)
{
    const bool isError = result != RollbackResult::complete;
    m_rollbackResultIsError = isError;
    QString whole = message;
    for (const OutcomeLine &line : lines)
        whole += QLatin1Char('\n') + OutcomeListView::wholeLine(line);
    m_rollbackResultMessage = whole;
    const QString title = result == RollbackResult::failed        ? QStringLiteral("Rollback Failed")
                        : result == RollbackResult::mayOrMayNot ? QStringLiteral("Rollback Unconfirmed")
                                                                 : QStringLiteral("Rollback Complete");
    showDialog(outcomeBox(this, isError ? QMessageBox::Warning : QMessageBox::Information, title, message, names, lines));
    emit rollbackFinished();
}

void HistoryView::confirmRollback(const DNSHistoryEntry &entry)
{
    // The callback holds its own copy of the entry, since the caller's reference need not live
    // until the user answers.
    showDialog(destructiveConfirmation(this, QStringLiteral("Roll Back This Change"), rollbackConfirmationMessage(entry),
                                       QStringLiteral("Roll Back"), [this, entry] { performRollback(entry); }, [] {},
                                       {shownName(entry.recordName)}));
}

void HistoryView::confirmBatchRollback(const QString &batchId)
{
    const auto counts = batchCounts(DNSHistoryService::shared().entries());
    // Falls back to counting the batch's own entries when the tally has none for this id, so the
    // question still names a number.
    const int count = counts.contains(batchId) ? counts.value(batchId)
                                               : int(DNSHistoryService::shared().entries(batchId).size());
    showDialog(destructiveConfirmation(this, QStringLiteral("Roll Back Bulk Change"), batchConfirmationMessage(count),
                                       QStringLiteral("Roll Back All"), [this, batchId] { performBatchRollback(batchId); },
                                       [] {}));
}

void HistoryView::confirmClear()
{
    showDialog(destructiveConfirmation(this, QStringLiteral("Clear History"), clearMessage(totalEventCount()),
                                       QStringLiteral("Clear All"),
                                       [] {
                                           // Both logs are cleared, matching the message, whose
                                           // total covers DNS changes and automation runs alike.
                                           DNSHistoryService::shared().clearHistory();
                                           AutomationLogService::shared().clearLogs();
                                       },
                                       [] {}));
}

// Runs a rollback to its end even when the screen goes away; reports only to a screen still there.
struct HistoryRollbackRunner
{
    // All parameters are taken by value, because a coroutine keeps those in its own frame: the
    // entry and the token stay valid across the co_await after performRollback has returned. A
    // reference would dangle there. The QPointer turns null when the view is destroyed.
    static QCoro::Task<> single(QPointer<HistoryView> view, DNSHistoryEntry entry, QString token)
    {
        using Result = HistoryView::RollbackResult;
        Result result = Result::complete;
        QString message;
        try {
            co_await RollbackService().rollback(entry, token);
            message = QLatin1Char('"') + shownName(entry.recordName) + QStringLiteral("\" was rolled back successfully.");
        } catch (const RollbackError &error) {
            // Only a RollbackError can tell an unconfirmed change from a failed one; the other
            // exceptions below count as plain failures.
            result = error.kind() == RollbackError::Kind::mayOrMayNot ? Result::mayOrMayNot : Result::failed;
            message = error.errorDescription();
        } catch (const std::exception &error) {
            result = Result::failed;
            message = QString::fromUtf8(error.what());
        } catch (...) {
            result = Result::failed;
            message = QStringLiteral("Unknown error");
        }
        // The test belongs after the co_await, not before it: the view can be destroyed while the
        // request is under way.
        if (!view)
            co_return;
        view->setRollingBack(false);
        // The server's words may name the record too: written out like the name.
        view->showResult(result, result == Result::complete ? message : shownName(message), {shownName(entry.recordName)});
    }

    // Runs like single, but the outcomes of the entries come back as counts and error texts inside
    // the result instead of as an exception.
    static QCoro::Task<> batch(QPointer<HistoryView> view, QList<DNSHistoryEntry> entries, QString token)
    {
        // The names are kept as stored, not passed through shownName, because batchResultLines
        // compares them with the beginnings of the errors.
        QStringList recordNames;
        for (const DNSHistoryEntry &entry : std::as_const(entries))
            recordNames << entry.recordName;
        RollbackBatchResult result;
        try {
            result = co_await RollbackService().rollbackBatch(entries, token);
        } catch (const std::exception &error) {
            // An exception ends the run without a result, so it is entered as one failure with its
            // text. It then takes the same reporting path as a failed entry.
            result.failed = 1;
            result.errors << QString::fromUtf8(error.what());
        }
        if (!view)
            co_return;
        view->setRollingBack(false);
        using Result = HistoryView::RollbackResult;
        // Failure outranks an unconfirmed change: with 2 failed and 1 unconfirmed the title says
        // failed, while the message still gives both numbers.
        view->showResult(result.failed > 0        ? Result::failed
                         : result.unconfirmed > 0 ? Result::mayOrMayNot
                                                  : Result::complete,
                         HistoryView::batchResultMessage(result), {},
                         HistoryView::batchResultLines(result, recordNames));
    }
};

void HistoryView::performRollback(const DNSHistoryEntry &entry)
{
    const auto token = KeychainService::cachedToken();
    // Checked before the busy state is set, so this early return leaves no overlay behind.
    if (!token || token->isEmpty()) {
        showResult(RollbackResult::failed, QStringLiteral("Couldn't load your API token."));
        return;
    }
    setRollingBack(true);
    // The returned task is dropped: a QCoro task starts at once, and its coroutine runs on to its
    // end without the task object.
    HistoryRollbackRunner::single(QPointer<HistoryView>(this), entry, *token);
}

void HistoryView::performBatchRollback(const QString &batchId)
{
    const auto token = KeychainService::cachedToken();
    if (!token || token->isEmpty()) {
        showResult(RollbackResult::failed, QStringLiteral("Couldn't load your API token."));
        return;
    }
    // The batch is read again after the user has confirmed, so the run works on the entries as
    // they stand now. The list is then handed over by value, like the token.
    const QList<DNSHistoryEntry> entries = DNSHistoryService::shared().entries(batchId);
    setRollingBack(true);
    HistoryRollbackRunner::batch(QPointer<HistoryView>(this), entries, *token);
}
