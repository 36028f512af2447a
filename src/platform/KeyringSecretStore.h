#pragma once

#include "platform/SecretStore.h"

// The desktop keyring (Secret Service through QtKeychain). The insecure plain-file fallback is always
// refused: without a keyring a write fails and nothing is stored anywhere else.
class KeyringSecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Result> remove(QString service, QString account) override;
};
