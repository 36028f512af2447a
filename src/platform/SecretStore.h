#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <string>

// The secret storage could not answer a read: no keyring service, a locked keyring whose unlocking was
// refused, or another failure of the service. what() is the service's own reason.
class SecretStoreUnavailable : public std::exception
{
public:
    SecretStoreUnavailable(int status, const QString &reason) : m_status(status), m_what(reason.toStdString()) {}
    int status() const { return m_status; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_status;
    std::string m_what;
};

// One secret per (service, account) in the user's secret storage. Implementations: the desktop keyring
// (KeyringSecretStore) and an in-memory store for tests (MemorySecretStore).
class SecretStore
{
public:
    // Outcome of a write or delete: status 0 means success; otherwise a store-specific non-zero number
    // (shown to the user inside the save error) and a short description for diagnostics.
    struct Result
    {
        int status = 0;
        QString text;
        bool ok() const { return status == 0; }
    };

    virtual ~SecretStore() = default;

    // The stored bytes, or nothing when there is no such item. Throws SecretStoreUnavailable when the
    // store could not be asked. A locked keyring whose unlocking was cancelled may read as "no item" too.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Creates the item or replaces its data in place; a failed write leaves any earlier item as it was.
    virtual QCoro::Task<Result> write(QString service, QString account, QByteArray data) = 0;
    // Removes the item; removing an item that does not exist succeeds.
    virtual QCoro::Task<Result> remove(QString service, QString account) = 0;
    // Ends every operation still waiting for the store, now and from now on (the app quits): a read
    // throws SecretStoreUnavailable, a write or delete returns a failure. A store that never waits has
    // nothing to end.
    virtual void endWaits() {}
};
