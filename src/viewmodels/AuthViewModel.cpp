/*
 * Checks and stores an API token, removes it, and keeps the signed-in flag in step with the token
 * store. saveToken goes through three stages, normalizing, asking the API and writing to the
 * keyring, and the first that fails publishes its message and ends the call. Sign-out runs as a
 * detached task that reports by signal. Both hold a QPointer to the model, since it may be
 * destroyed while they wait.
 */
#include "viewmodels/AuthViewModel.h"

#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/HttpSession.h"
#include "services/KeychainService.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>

// Trailing periods go because the cause ends up inside parentheses: "Timed out." reads as "(Timed
// out). Check the…". Both values are given to one arg call, so a "%1" within the cause is not
// taken for a placeholder.
QString AuthViewModel::unreachableText(const QUrl &base, QString cause)
{
    // A connection that never got an answer says nothing of the token: the user is told where the app
    // tried to go and what stands between.
    while (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    return QStringLiteral("Could not reach %1 (%2). Check the internet connection and any proxy or firewall, then try "
                          "again.")
        .arg(base.host(QUrl::FullyEncoded), cause);
}

AuthViewModel::AuthViewModel(QObject *parent)
    : QObject(parent),
      m_isAuthenticated(Defaults::shared().boolValue(QString::fromLatin1(KeychainService::tokenExistsKey), false))
{
}

// The token is taken by value so that it lives in the coroutine across its waits. After each wait
// the model is tested before a member is touched, and every end that still has a model clears the
// loading flag.
QCoro::Task<bool> AuthViewModel::saveToken(QString token)
{
    QPointer<AuthViewModel> self(this);
    setLoading(true);
    setErrorMessage(std::nullopt);

    QString normalized;
    try {
        normalized = KeychainService::normalizedToken(token);
    } catch (const std::exception &error) {
        setErrorMessage(QString::fromUtf8(error.what()));
        setLoading(false);
        co_return false;
    }

    // A token is stored only once the API has accepted it.
    std::optional<QString> problem;
    try {
        const QString status = co_await CloudflareAPIClient(normalized).verifyToken();
        if (status != QLatin1String("active"))
            problem = QStringLiteral("This token is not active (status: %1).").arg(status);
    } catch (const TransportError &error) {
        // Once a status has arrived the server was reached, so the error's own text is shown and
        // not the advice on proxies and firewalls.
        if (error.statusArrived())
            problem = QString::fromUtf8(error.what());
        else
            problem = unreachableText(CloudflareAPIClient::baseURL(), QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    } catch (...) {
        problem = QStringLiteral("The token could not be verified.");
    }
    if (!self)
        co_return false;
    if (problem) {
        setErrorMessage(problem);
        setLoading(false);
        co_return false;
    }

    std::optional<QString> saveProblem;
    try {
        co_await KeychainService::saveToken(normalized);
    } catch (const std::exception &error) {
        saveProblem = QString::fromUtf8(error.what());
    } catch (...) {
        saveProblem = QStringLiteral("System keyring save failed");
    }
    // The model is gone but the write has run, so the result still tells the caller whether the
    // token was stored.
    if (!self)
        co_return !saveProblem;
    if (saveProblem) {
        setErrorMessage(saveProblem);
        setLoading(false);
        co_return false;
    }
    setAuthenticated(true);
    setLoading(false);
    co_return true;
}

// The returned task is dropped; the deletion carries on by itself.
void AuthViewModel::deleteToken()
{
    runDelete();
}

QCoro::Task<> AuthViewModel::runDelete()
{
    QPointer<AuthViewModel> self(this);
    try {
        co_await KeychainService::deleteToken();
    } catch (...) {
    }
    // Reached after a failed removal as well, so tokenDeleted marks the end of the attempt.
    if (!self)
        co_return;
    setAuthenticated(false);
    emit tokenDeleted();
}

void AuthViewModel::reconcileAuthenticationFromKeychain()
{
    const auto token = KeychainService::cachedToken();
    if (token && !token->isEmpty()) {
        setAuthenticated(true);
        return;
    }
    setAuthenticated(false);
    if (KeychainService::loadFailure())
        return; // the keyring could not be read: the token may still be there, so the flag stays
    auto &defaults = Defaults::shared();
    const QString key = QString::fromLatin1(KeychainService::tokenExistsKey);
    // Clearing the flag makes the next model constructed start signed out.
    if (defaults.boolValue(key, false))
        defaults.remove(key);
}

// The field is set before the signal, so a slot that asks the model sees the new value. An
// unchanged value emits nothing, which makes repeated reconciling quiet.
void AuthViewModel::setAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    emit isAuthenticatedChanged(value);
}

void AuthViewModel::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

void AuthViewModel::setErrorMessage(std::optional<QString> message)
{
    setNotifying(this, m_errorMessage, std::move(message), &AuthViewModel::errorMessageChanged);
}
