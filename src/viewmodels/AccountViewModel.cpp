#include "viewmodels/AccountViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>

AccountViewModel::AccountViewModel(QObject *parent) : QObject(parent)
{
}

AccountViewModel::~AccountViewModel() = default;

void AccountViewModel::setSelectedAccount(std::optional<Account> account)
{
    setNotifying(this, m_selectedAccount, std::move(account), &AccountViewModel::selectedAccountChanged);
}

std::optional<Account> AccountViewModel::selectionAfterLoad(const QList<Account> &accounts,
                                                            const std::optional<Account> &current)
{
    if (accounts.size() == 1)
        return accounts.first();
    if (accounts.isEmpty())
        return std::nullopt;
    return current;
}

void AccountViewModel::loadUserAndAccounts(const QString &token)
{
    // Asked again with the same token while a load runs (start-up asks from several places): that load
    // will publish what was asked for.
    if (m_isLoading && m_apiClient && m_apiClient->token() == token)
        return;
    setLoading(true);
    if (m_errorMessage) {
        m_errorMessage.reset();
        emit errorMessageChanged();
    }
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    runLoad(m_apiClient, ++m_generation);
}

QCoro::Task<> AccountViewModel::runLoad(std::shared_ptr<CloudflareAPIClient> client, quint64 generation)
{
    QPointer<AccountViewModel> self(this);
    try {
        // Both reads go out at once, so that another screen's read of the accounts at start-up can share
        // this one; the user is still published first.
        auto userRead = client->getUser();
        auto accountsRead = client->listAccounts();
        std::optional<User> user;
        try {
            user = co_await std::move(userRead);
        } catch (...) {
            // a failed user fetch keeps the last user and shows nothing
        }
        if (!self || generation != m_generation)
            co_return;
        if (user && m_user != user) {
            m_user = std::move(user);
            emit userChanged();
        }

        std::optional<QList<Account>> accounts;
        try {
            accounts = co_await std::move(accountsRead);
        } catch (...) {
        }
        if (!self || generation != m_generation)
            co_return;
        if (accounts) {
            m_accounts = *accounts;
            emit accountsChanged();
            setSelectedAccount(selectionAfterLoad(m_accounts, m_selectedAccount));
        } else {
            m_accounts.clear();
            emit accountsChanged();
            setSelectedAccount(std::nullopt);
        }
        setLoading(false);
        emit loadFinished();
    } catch (...) {
        if (self && generation == m_generation) {
            setLoading(false);
            emit loadFinished();
        }
    }
}

void AccountViewModel::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}
