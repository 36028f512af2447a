#include "services/KeychainService.h"

#include "platform/Cancellation.h"
#include "platform/Defaults.h"
#include "platform/KeyringSecretStore.h"
#include "platform/SecretStore.h"

#include <QStringDecoder>

#include <memory>

// ---- KeychainError ----

namespace {

// The keyring's own words say what went wrong; the number alone does not.
QString withDetail(const QString &text, const QString &detail)
{
    return detail.trimmed().isEmpty() ? text : text + QStringLiteral(": ") + detail.trimmed();
}

} // namespace

KeychainError::KeychainError(Kind kind, int status, const QString &message)
    : m_kind(kind), m_status(status), m_what(message.toStdString())
{
}

KeychainError KeychainError::saveError(int status, const QString &detail)
{
    return {Kind::saveError, status, withDetail(QStringLiteral("System keyring save failed (%1)").arg(status), detail)};
}

KeychainError KeychainError::loadError(int status, const QString &detail)
{
    return {Kind::loadError, status, withDetail(QStringLiteral("System keyring load failed (%1)").arg(status), detail)};
}

KeychainError KeychainError::deleteError(int status, const QString &detail)
{
    return {Kind::deleteError, status, withDetail(QStringLiteral("System keyring delete failed (%1)").arg(status), detail)};
}

KeychainError KeychainError::encodingError()
{
    return {Kind::encodingError, 0, QStringLiteral("Failed to encode data")};
}

KeychainError KeychainError::decodingError()
{
    return {Kind::decodingError, 0, QStringLiteral("Failed to decode data")};
}

KeychainError KeychainError::invalidToken(const QString &message)
{
    return {Kind::invalidToken, 0, message};
}

// ---- state ----

namespace {

// Wakes the callers that wait for a bootstrap started by someone else.
struct State
{
    std::shared_ptr<SecretStore> store;
    std::optional<QString> cachedToken;
    bool didBootstrap = false;
    bool bootstrapStarted = false;
    // Ends when the running bootstrap does (or endWaits() ends it); its waiters resume inside that.
    CancellationPtr bootstrapDone;
    std::optional<QString> loadFailure;
    bool waitsEnded = false;
    // Bumped by resetForTesting so that work begun before a reset leaves the new state alone.
    quint64 generation = 0;
    // Bumped by every save and delete, so a load that was reading meanwhile cannot bring an older
    // token back into the cache.
    quint64 changes = 0;
};

State &state()
{
    static State s;
    return s;
}

std::shared_ptr<SecretStore> store()
{
    auto &s = state();
    if (!s.store)
        s.store = std::make_shared<KeyringSecretStore>();
    return s.store;
}

QString currentItemService()
{
    return QString::fromLatin1(KeychainService::serviceName);
}

QString legacyItemService()
{
    return QString::fromLatin1(KeychainService::legacyServiceName);
}

QString itemAccount()
{
    return QString::fromLatin1(KeychainService::accountName);
}

QString flagKey()
{
    return QString::fromLatin1(KeychainService::tokenExistsKey);
}

// Stored bytes that are missing, not UTF-8 or empty all count as no token.
std::optional<QString> decodeToken(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*bytes);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// ---- operations ----

QCoro::Task<> KeychainService::bootstrapIfNeeded()
{
    auto &s = state();
    if (s.didBootstrap || s.waitsEnded)
        co_return;
    if (!s.bootstrapStarted) {
        // Checked and marked without a suspension in between: one bootstrap per process however many
        // callers arrive while it runs.
        s.bootstrapStarted = true;
        s.bootstrapDone = Cancellation::make();
        runBootstrap(s.generation); // runs on by itself; the callers wait for its end
        if (s.didBootstrap)
            co_return;
    }
    const CancellationPtr done = s.bootstrapDone;
    if (done)
        co_await Ended(done);
}

QCoro::Task<> KeychainService::runBootstrap(quint64 generation)
{
    try {
        co_await loadToken();
    } catch (...) {
        // a load never reports an error; the flag below still follows what is known
    }
    auto &s = state();
    if (s.generation != generation || s.waitsEnded)
        co_return; // endWaits() has released the waiters already
    if (!s.loadFailure) // after a failed read the token may still be there: the flag stays
        reconcileTokenExistsFlag();
    s.didBootstrap = true;
    if (const CancellationPtr done = s.bootstrapDone)
        done->cancel();
}

QCoro::Task<std::optional<QString>> KeychainService::loadToken()
{
    auto &s = state();
    // QCoro 0.8 moves from an lvalue handed to co_return: return a copy of the cache, never the cache.
    if (s.cachedToken)
        co_return std::optional<QString>(s.cachedToken);

    const quint64 generation = s.generation;
    const quint64 changes = s.changes;
    auto secrets = store();

    bool fromLegacy = false;
    std::optional<QString> token;
    std::optional<QString> failure;
    try {
        token = decodeToken(co_await secrets->read(currentItemService(), itemAccount()));
        if (!token) {
            token = decodeToken(co_await secrets->read(legacyItemService(), itemAccount()));
            fromLegacy = token.has_value();
        }
    } catch (const SecretStoreUnavailable &e) {
        failure = KeychainService::unavailablePrefix + QString::fromUtf8(e.what());
    }
    // A locked keyring whose unlocking was cancelled answers "no item": a token saved before may still be there.
    if (!token && !failure && Defaults::shared().boolValue(flagKey(), false))
        failure = KeychainService::lockedText;

    if (s.generation != generation)
        co_return token;
    if (s.changes != changes) {
        // A save or delete finished while we were reading: what it left is newer than what we read.
        co_return std::optional<QString>(s.cachedToken);
    }
    s.loadFailure = failure;
    if (token) {
        s.cachedToken = token;
        Defaults::shared().setValue(flagKey(), true);
        if (fromLegacy)
            migrateLegacyToken(*token); // not awaited; a failure is retried by the next process
    }
    co_return token;
}

QCoro::Task<> KeychainService::migrateLegacyToken(QString token)
{
    try {
        if (!token.isValidUtf16())
            co_return;
        auto &s = state();
        const quint64 generation = s.generation;
        const quint64 changes = s.changes;
        auto secrets = store();
        const auto written = co_await secrets->write(currentItemService(), itemAccount(), token.toUtf8());
        if (!written.ok())
            co_return; // the legacy item stays and the next launch tries again
        if (s.generation != generation)
            co_return;
        if (s.changes != changes) {
            // A save or delete overtook us; our copy of the old token must not outlive it.
            if (!s.cachedToken || *s.cachedToken != token)
                co_await secrets->remove(currentItemService(), itemAccount());
            if (s.cachedToken && *s.cachedToken != token)
                co_await secrets->write(currentItemService(), itemAccount(), s.cachedToken->toUtf8());
            co_return;
        }
        co_await secrets->remove(legacyItemService(), itemAccount());
    } catch (...) {
    }
}

QString KeychainService::normalizedToken(const QString &token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        throw KeychainError::invalidToken(QStringLiteral("Enter an API token."));
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            throw KeychainError::invalidToken(
                QStringLiteral("The API token must not contain spaces or control characters."));
    }
    return trimmed;
}

QCoro::Task<> KeychainService::saveToken(QString token)
{
    const QString normalized = normalizedToken(token);
    if (!normalized.isValidUtf16())
        throw KeychainError::encodingError();

    auto &s = state();
    const quint64 generation = s.generation;
    auto secrets = store();
    const auto written = co_await secrets->write(currentItemService(), itemAccount(), normalized.toUtf8());
    if (!written.ok())
        throw KeychainError::saveError(written.status, written.text); // cache, flag and any legacy item stay as they were
    if (s.generation != generation)
        co_return;
    s.cachedToken = normalized;
    s.loadFailure.reset();
    ++s.changes;
    Defaults::shared().setValue(flagKey(), true);
    co_await secrets->remove(legacyItemService(), itemAccount());
}

QCoro::Task<> KeychainService::deleteToken()
{
    auto &s = state();
    const quint64 generation = s.generation;
    auto secrets = store();
    try {
        co_await secrets->remove(currentItemService(), itemAccount());
        co_await secrets->remove(legacyItemService(), itemAccount());
    } catch (...) {
    }
    if (s.generation != generation)
        co_return;
    s.cachedToken.reset();
    s.loadFailure.reset();
    ++s.changes;
    Defaults::shared().remove(flagKey());
}

std::optional<QString> KeychainService::cachedToken()
{
    return state().cachedToken;
}

bool KeychainService::didBootstrap()
{
    return state().didBootstrap;
}

bool KeychainService::isBootstrapping()
{
    return state().bootstrapStarted && !state().didBootstrap;
}

std::optional<QString> KeychainService::loadFailure()
{
    return state().loadFailure;
}

QCoro::Task<> KeychainService::retryBootstrap()
{
    auto &s = state();
    if (s.didBootstrap && !s.cachedToken) {
        s.didBootstrap = false;
        s.bootstrapStarted = false;
        s.loadFailure.reset();
    }
    co_await bootstrapIfNeeded();
}

void KeychainService::endWaits()
{
    auto &s = state();
    if (s.waitsEnded)
        return;
    s.waitsEnded = true;
    const bool releaseWaiters = s.bootstrapStarted && !s.didBootstrap;
    if (auto secrets = s.store)
        secrets->endWaits(); // the read ends; runBootstrap sees waitsEnded and leaves the rest to us
    if (releaseWaiters && s.bootstrapDone)
        s.bootstrapDone->cancel();
}

bool KeychainService::waitsEnded()
{
    return state().waitsEnded;
}

void KeychainService::reconcileTokenExistsFlag()
{
    auto &defaults = Defaults::shared();
    if (state().cachedToken)
        defaults.setValue(flagKey(), true);
    else if (defaults.boolValue(flagKey(), false))
        defaults.remove(flagKey());
}

// ---- tests ----

void KeychainService::useStoreForTesting(std::shared_ptr<SecretStore> secrets)
{
    state().store = std::move(secrets);
}

void KeychainService::resetForTesting()
{
    auto &s = state();
    const CancellationPtr waiting = s.bootstrapStarted && !s.didBootstrap ? s.bootstrapDone : nullptr;
    auto secrets = s.store;
    const quint64 generation = s.generation + 1;
    s = State{};
    s.store = secrets;
    s.generation = generation;
    if (waiting)
        waiting->cancel();
}

void KeychainService::setCachedTokenForTesting(std::optional<QString> token)
{
    auto &s = state();
    s.cachedToken = std::move(token);
    s.didBootstrap = true;
    s.bootstrapStarted = true;
    ++s.changes;
}

