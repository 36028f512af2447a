#pragma once

#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class SecretStore;

// The token store's error; what() is the text shown to the user.
class KeychainError : public std::exception
{
public:
    enum class Kind { saveError, loadError, deleteError, encodingError, decodingError, invalidToken };

    static KeychainError saveError(int status, const QString &detail = {});
    static KeychainError loadError(int status, const QString &detail = {});
    static KeychainError deleteError(int status, const QString &detail = {});
    static KeychainError encodingError();
    static KeychainError decodingError();
    // A token refused before it reaches the store (empty, inner white space, control characters).
    static KeychainError invalidToken(const QString &message);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString errorDescription() const { return QString::fromStdString(m_what); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    KeychainError(Kind kind, int status, const QString &message);
    Kind m_kind;
    int m_status;
    std::string m_what;
};

// Keeps the Cloudflare API token in the desktop keyring and an in-memory copy of it for the process.
// Static operations over static state, all on the main thread. The keyring is read once per process
// (bootstrapIfNeeded); afterwards screens read cachedToken().
class KeychainService
{
public:
    static constexpr const char *serviceName = "com.marrowby.larkspan";
    static constexpr const char *legacyServiceName = "com.oldbrook.app";
    static constexpr const char *accountName = "CloudflareAPIToken";
    static constexpr const char *tokenExistsKey = "com.larkspan.tokenExists";

    KeychainService() = delete;

    // Reads the keyring the first time in the process; later calls return at once, and calls made while
    // the first is running wait for that same read. Never throws.
    static QCoro::Task<> bootstrapIfNeeded();
    // The cached token if there is one, else one read of the keyring (current service, then legacy).
    static QCoro::Task<std::optional<QString>> loadToken();
    // Trims the token, refuses one with inner white space or control characters, writes it in place
    // and updates the cache and the flag. Throws KeychainError; on failure nothing changes.
    static QCoro::Task<> saveToken(QString token);
    // Removes the item under both services, clears the cache and removes the flag. Never throws.
    static QCoro::Task<> deleteToken();

    // The in-memory copy: empty until a bootstrap loaded a token or a save stored one.
    static std::optional<QString> cachedToken();
    static bool didBootstrap();
    // The start-up read is under way (the keyring may be waiting for the user to unlock it).
    static bool isBootstrapping();
    // Why the last read gave no token although one may be stored: the keyring could not be asked, or it
    // gave nothing while "com.larkspan.tokenExists" says a token was saved (locked, or unlocking was
    // cancelled). Empty when the read answered. The flag is kept in that case.
    static std::optional<QString> loadFailure();
    // Reads the keyring again after a failed read ("Try Again"). Never throws.
    static QCoro::Task<> retryBootstrap();
    // Ends the start-up read and every wait for it, now and from now on (the app quits): its waiters
    // resume without a bootstrap, see waitsEnded() and must change nothing.
    static void endWaits();
    static bool waitsEnded();

    static inline const QString lockedText =
        QStringLiteral("The system keyring did not give out the API token. It may be locked, or unlocking it "
                       "was cancelled.");
    static inline const QString unavailablePrefix = QStringLiteral("The system keyring could not be read: ");
    // Makes "com.larkspan.tokenExists" agree with the cache (written true, or removed; never false).
    static void reconcileTokenExistsFlag();

    // The token as it will be stored: surrounding white space trimmed. Throws KeychainError::invalidToken
    // for an empty token or one that still holds white space or control characters.
    static QString normalizedToken(const QString &token);

    // Tests: swap the store (the default is the desktop keyring) and forget all per-process state.
    static void useStoreForTesting(std::shared_ptr<SecretStore> store);
    static void resetForTesting();
    // Tests of screens: pretend a bootstrap ran and found this token (or none).
    static void setCachedTokenForTesting(std::optional<QString> token);

private:
    static QCoro::Task<> runBootstrap(quint64 generation);
    static QCoro::Task<> migrateLegacyToken(QString token);
};
