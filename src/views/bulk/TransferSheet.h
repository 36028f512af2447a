#pragma once

#include "views/components/ModalSheet.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class KitLabel;
class QVBoxLayout;

// The frame the "Export Zones" and "Import Zones" sheets share: a column with the information heading
// and its text, the progress line (spinner and text) while the transfer runs, the sheet's own parts,
// then the error panel; and the close that follows a finished transfer.
class TransferSheet : public ModalSheet
{
    Q_OBJECT
public:
    // Tests shorten the wait before onComplete.
    void setCompletionDelay(std::chrono::milliseconds delay) { m_completionDelay = delay; }
    // The error panel's text as shown; empty when hidden.
    QString errorLine() const;

protected:
    TransferSheet(std::function<void()> onComplete, std::chrono::milliseconds completionDelay, QWidget *parent);

    // The column the parts go into, in order: addInformation, addProgress, the sheet's own, finish.
    QVBoxLayout *column() const { return m_column; }
    // The heading and its wrapping text, `margin` around; returns the box's layout for more lines.
    QVBoxLayout *addInformation(const QString &heading, const QString &text, int margin);
    void addProgress(int margin);
    // The error panel and the frame with its title and footer.
    void finish(const QString &title, QWidget *footer);

    // Progress shown while `running`; the error panel while there is an error.
    void showState(bool running, const QString &progress, const std::optional<QString> &error);
    // The progress line's text.
    QString progressLine() const;

    // The cached token, or nothing after the "Failed to load API token" toast.
    static std::optional<QString> tokenOrToast();
    // After the completion delay: onComplete, then the sheet closes if it is still there. Runs even
    // when the sheet is gone by then.
    static void completeLater(QPointer<TransferSheet> sheet, std::chrono::milliseconds delay,
                              std::function<void()> onComplete);

    std::function<void()> m_onComplete;
    std::chrono::milliseconds m_completionDelay;

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_progressBox = nullptr;
    KitLabel *m_progressText = nullptr;
    QWidget *m_errorBox = nullptr;
    KitLabel *m_errorText = nullptr;
};
