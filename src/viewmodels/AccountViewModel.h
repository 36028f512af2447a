#pragma once

#include "models/Account.h"
#include "models/User.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class CloudflareAPIClient;

// The signed-in user, the accounts the token reaches and the selected account. Not shared: the main
// screen and the automation screen each own one.
class AccountViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit AccountViewModel(QObject *parent = nullptr);
    ~AccountViewModel() override;

    const std::optional<User> &user() const { return m_user; }
    const QList<Account> &accounts() const { return m_accounts; }
    const std::optional<Account> &selectedAccount() const { return m_selectedAccount; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const std::shared_ptr<CloudflareAPIClient> &apiClient() const { return m_apiClient; }

    // The account choosers write the selection directly.
    void setSelectedAccount(std::optional<Account> account);

    // Loads the user, then the accounts; returns at once. A newer load overtakes an older one: only the
    // latest load's answers are applied.
    void loadUserAndAccounts(const QString &token);

    // The selection after a successful accounts load: exactly one account selects it, none clears the
    // selection, two or more keep it as it was.
    static std::optional<Account> selectionAfterLoad(const QList<Account> &accounts,
                                                     const std::optional<Account> &current);

signals:
    void userChanged();
    void accountsChanged();
    void selectedAccountChanged();
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged();
    // The latest load has finished.
    void loadFinished();

private:
    QCoro::Task<> runLoad(std::shared_ptr<CloudflareAPIClient> client, quint64 generation);
    void setLoading(bool value);

    std::optional<User> m_user;
    QList<Account> m_accounts;
    std::optional<Account> m_selectedAccount;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    quint64 m_generation = 0;
};
