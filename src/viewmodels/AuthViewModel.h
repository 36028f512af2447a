#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// Whether the user is signed in (a token is stored), saving a token the user enters and signing out.
// Not shared: each screen that needs it owns one; instances agree by re-reading the token store.
class AuthViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Starts from the flag "com.larkspan.tokenExists" as left by the previous run.
    explicit AuthViewModel(QObject *parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Trims the token, checks it with the API, then stores it. Never throws; the outcome is published,
    // and the result says whether the token was stored.
    QCoro::Task<bool> saveToken(QString token);
    // The words for a token check that never reached the API at `base`, for `cause`.
    static QString unreachableText(const QUrl &base, QString cause);
    // Signs out: removes the stored token, then sets isAuthenticated to false. Returns at once.
    void deleteToken();
    // Follows the token store's in-memory copy (call after KeychainService::bootstrapIfNeeded()).
    void reconcileAuthenticationFromKeychain();

signals:
    void isAuthenticatedChanged(bool isAuthenticated);
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged();
    // The sign-out started by deleteToken() has finished.
    void tokenDeleted();

private:
    void setAuthenticated(bool value);
    void setLoading(bool value);
    void setErrorMessage(std::optional<QString> message);
    QCoro::Task<> runDelete();

    bool m_isAuthenticated = false;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
};
