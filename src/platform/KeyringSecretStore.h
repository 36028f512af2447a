#pragma once

#include "platform/Cancellation.h"
#include "platform/SecretStore.h"

#include <memory>

// The desktop keyring (Secret Service through QtKeychain). The insecure plain-file fallback is always
// refused: without a keyring a write fails and nothing is stored anywhere else.
class KeyringSecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Result> remove(QString service, QString account) override;
    void endWaits() override;

private:
    // Set by endWaits(); a keyring that does not answer would otherwise hold its callers until the
    // process is gone.
    std::shared_ptr<Cancellation> m_end = std::make_shared<Cancellation>();
};
