/*
 * Builds the common body of a transfer sheet piece by piece and runs the delayed ending of a
 * transfer. The constructor makes an empty column, the add methods append to it in call order, and
 * finish() closes it off and puts it into the modal frame. showState() then switches the progress
 * box and the error panel; it uses widgets that addProgress() and finish() create, so both must
 * have run first. completeLater() is static and holds the sheet weakly, so the ending does not
 * depend on the sheet surviving.
 */
#include "views/bulk/TransferSheet.h"

#include "config/DesignSystem.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ChangeOnce.h"
#include "views/components/ErrorPanel.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ServerText.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

TransferSheet::TransferSheet(std::function<void()> onComplete, std::chrono::milliseconds completionDelay,
                             QWidget *parent)
    : ModalSheet(parent), m_onComplete(std::move(onComplete)), m_completionDelay(completionDelay)
{
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(20);
}

QVBoxLayout *TransferSheet::addInformation(const QString &heading, const QString &text, int margin)
{
    auto &prefs = UserPreferencesService::shared();
    auto *info = new QWidget;
    auto *layout = new QVBoxLayout(info);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);
    auto *title = new KitLabel(heading);
    title->setFont(prefs.getSemiboldFont(18));
    layout->addWidget(title);
    auto *description = new KitLabel(text);
    description->setFont(prefs.getFont(14));
    description->setRole(DesignSystem::Color::secondaryLabel);
    description->setWrapping(true);
    layout->addWidget(description);
    m_column->addWidget(info);
    return layout;
}

void TransferSheet::addProgress(int margin)
{
    auto &prefs = UserPreferencesService::shared();
    m_progressBox = new QWidget;
    m_progressBox->setObjectName(QStringLiteral("transferProgress"));
    auto *layout = new QVBoxLayout(m_progressBox);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);
    layout->addWidget(new ActivityIndicator(16), 0, Qt::AlignLeft);
    m_progressText = new KitLabel;
    m_progressText->setFont(prefs.getFont(14));
    m_progressText->setRole(DesignSystem::Color::secondaryLabel);
    m_progressText->setWrapping(true);
    layout->addWidget(m_progressText);
    m_column->addWidget(m_progressBox);
}

// Must come last: the error panel lands below whatever the sheet has added, and the stretch after
// it pushes all parts to the top. Until this call the content widget has no parent.
void TransferSheet::finish(const QString &title, QWidget *footer)
{
    m_errorBox = makeErrorPanel(&m_errorText);
    m_column->addWidget(m_errorBox);
    m_column->addStretch(1);
    setContainer(new ModalContainer(title, [this] { close(); }, m_content, footer));
}

// Both texts are written even while their box is hidden, so no text from an earlier run is left
// behind when a box shows again.
void TransferSheet::showState(bool running, const QString &progress, const std::optional<QString> &error)
{
    m_progressBox->setVisible(running);
    m_progressText->setText(progress);
    m_errorBox->setVisible(error.has_value());
    setServerText(m_errorText, error.value_or(QString()));
}

QString TransferSheet::progressLine() const
{
    return m_progressText->text();
}

QString TransferSheet::errorLine() const
{
    // isHidden() reads the panel's own flag, so the answer is right even when the sheet itself is
    // not on screen.
    return m_errorBox->isHidden() ? QString() : shownServerText(m_errorText);
}

std::optional<QString> TransferSheet::tokenOrToast()
{
    const std::optional<QString> token = KeychainService::cachedToken();
    if (!token)
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
    return token;
}

void TransferSheet::completeLater(QPointer<TransferSheet> sheet, std::chrono::milliseconds delay,
                                  std::function<void()> onComplete)
{
    // Done: the sheet shows it until it closes and takes no further press.
    if (sheet)
        ChangeOnce::made(sheet->container());
    // The application is the timer's context, not the sheet: Qt drops a single shot whose context
    // object is destroyed, and onComplete would then be lost.
    QTimer::singleShot(delay, qApp, [sheet, onComplete = std::move(onComplete)] {
        if (onComplete)
            onComplete();
        // Tested after the callback, since the sheet may have gone during the wait or in
        // onComplete itself.
        if (sheet)
            sheet->close();
    });
}
