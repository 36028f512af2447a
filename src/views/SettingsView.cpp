/*
 * Builds the settings dialog and picks its starting tab once, in the constructor: the one asked
 * for, or one chosen from a stored flag. Starting on the API-key tab also launches a coroutine
 * that prepares the keychain and then reconciles the sign-in state.
 */
#include "views/SettingsView.h"

#include "platform/Defaults.h"
#include "services/KeychainService.h"
#include "viewmodels/AuthViewModel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The API-key page brings the presenting screen's signed-in state up to date when it opens.
QCoro::Task<> refreshSignedInState(std::shared_ptr<AuthViewModel> authViewModel)
{
    try {
        // The shared pointer was passed by value, so the view model outlives this wait even if the
        // dialog closes. If the bootstrap throws, the reconciliation is skipped.
        co_await KeychainService::bootstrapIfNeeded();
        if (authViewModel)
            authViewModel->reconcileAuthenticationFromKeychain();
    } catch (...) {
    }
}

} // namespace

SettingsView::SettingsView(std::optional<SettingsTab> initialTab, std::shared_ptr<AuthViewModel> authViewModel,
                           QWidget *parent)
    : QDialog(parent), m_authViewModel(std::move(authViewModel)), m_currentTab(initialTab.value_or(defaultTab()))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowModality(Qt::WindowModal);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Settings"), this), 1, Qt::AlignCenter);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignRight);

    if (m_currentTab == SettingsTab::apiKey)
        refreshSignedInState(m_authViewModel);
}

SettingsTab SettingsView::defaultTab()
{
    // A flag that was never stored counts as false and leads to apiKey.
    return Defaults::shared().boolValue(QString::fromLatin1(KeychainService::tokenExistsKey), false)
               ? SettingsTab::general
               : SettingsTab::apiKey;
}
