/*
 * Reads a zone's TLS-related settings and writes changes to them, keeping the result in fields
 * that views re-read on changed(). load() fixes the zone, client and generation, then starts one
 * detached coroutine per setting through startLoad, which stores either the value or the reason it
 * is unavailable. The update methods go through startUpdate: the new value is shown at once, the
 * request is sent, a doubtful outcome is checked against the zone, and a failure puts the old
 * value back. Both paths share m_apiClient and m_zoneId, so load() has to come before any single
 * load or update.
 */
#include "viewmodels/SSLSettingsViewModel.h"

#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/StatusBarService.h"

#include <QPointer>

namespace {

const QString enabledWord = QStringLiteral("enabled");
const QString disabledWord = QStringLiteral("disabled");

QString onOffWord(bool on)
{
    return on ? enabledWord : disabledWord;
}

// Takes the API's setting name, not its display name, so an error without a message reads "Unknown
// error updating min_tls_version".
QString unknownUpdateText(const QString &name)
{
    return QStringLiteral("Unknown error updating ") + name;
}

} // namespace

SSLSettingsViewModel::SSLSettingsViewModel(QObject *parent) : QObject(parent) {}

SSLSettingsViewModel::~SSLSettingsViewModel() = default;

// Turns a failed read into the text shown in place of the setting. The error must not be null,
// since rethrowing a null exception_ptr is undefined; startLoad passes a failure whenever it has
// no value.
QString SSLSettingsViewModel::classifyUnavailable(std::exception_ptr error)
{
    // An exception_ptr can only be inspected by rethrowing it. Anything that is not an APIError
    // ends in the catch-all and takes the general text below.
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        if (e.kind() == APIError::Kind::httpError) {
            // Only these four statuses get fixed wording: 400 and 405 are reported as a plan
            // limit, 401 and 403 as a missing permission. An httpError with status 500, for
            // instance, matches neither and falls through to its own message.
            if (e.status() == 400 || e.status() == 405)
                return planUnavailableText;
            if (e.status() == 401 || e.status() == 403)
                return permissionUnavailableText;
        }
    } catch (...) {
    }
    // The result is never empty, so a view can rely on having some text to show once a reason is
    // set.
    const QString text = errorMessageOnly(error);
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

// ---- Loading ----------------------------------------------------------------------------------------

void SSLSettingsViewModel::load(const QString &zoneId, const QString &token)
{
    m_zoneId = zoneId;
    // Each load gets its own client for the token. Tasks already running hold a shared pointer to
    // the earlier client, so replacing it here does not pull it from under them.
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    // Must change before the reads start, because each one remembers the generation it was started
    // in and gives up if it no longer matches.
    ++m_loadGeneration;
    // Reads of the earlier generation leave without counting down, so the count restarts here.
    // Calling load() twice in a row thus gives 10, then 0, then 10 again, and the first ten
    // answers leave it alone.
    m_loadsInFlight = 0;
    loadSSLMode();
    loadCertificatePacks();
    loadAlwaysUseHTTPS();
    loadMinTLSVersion();
    loadOpportunisticEncryption();
    loadTLS13();
    loadAutomaticHTTPSRewrites();
    loadHSTS();
    loadCTMonitoring();
    loadUniversalSSL();
    // Announces the new in-flight count and loading flags once for the whole batch; after that
    // each read that finishes announces its own result.
    emit changed();
}

// Runs one read as a detached task and hands its result to `apply`, which gets either a value and
// a null exception or no value and the exception. Answers are applied one by one in the order they
// arrive, so one failing setting does not hold up the others.
template <typename R>
void SSLSettingsViewModel::startLoad(std::function<QCoro::Task<R>(const CloudflareAPIClient &, const QString &)> read,
                                     std::function<void(SSLSettingsViewModel &, std::optional<R>, std::exception_ptr)> apply)
{
    // The lambda captures nothing on purpose of lifetime: a coroutine frame copies the parameters
    // but not the closure, and `run` is gone once startLoad returns. Anything needed after the
    // co_await has to be a parameter, by value.
    auto run = [](QPointer<SSLSettingsViewModel> self, std::shared_ptr<SSLSettingsViewModel> keepAlive,
                  std::shared_ptr<CloudflareAPIClient> client, QString zoneId, quint64 generation,
                  std::function<QCoro::Task<R>(const CloudflareAPIClient &, const QString &)> read,
                  std::function<void(SSLSettingsViewModel &, std::optional<R>, std::exception_ptr)> apply) -> QCoro::Task<> {
        // Held only for its lifetime: it keeps a model owned by a shared_ptr alive until the task
        // ends. For a model without such an owner it is null, and the QPointer then tells whether
        // the object still exists.
        Q_UNUSED(keepAlive);
        std::optional<R> value;
        std::exception_ptr failure;
        try {
            // The client and zone id are passed by reference but live in this coroutine's frame,
            // so they stay valid while the read is suspended.
            value = co_await read(*client, zoneId);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            // Tested after the read, since the model may have been destroyed or load() called
            // again in the meantime. With generation 5 remembered and 6 current, the answer is
            // dropped without touching the count, the fields or the loading flags, which now
            // belong to generation 6.
            if (!self || self->m_loadGeneration != generation)
                co_return; // a newer load decides what the tab shows
            --self->m_loadsInFlight;
            // The count is already lowered and the fields are set before changed() goes out, so a
            // slot sees a consistent state; the last read of a batch is announced with a count of
            // 0.
            apply(*self, std::move(value), failure);
            emit self->changed();
        } catch (...) {
            // Nothing may escape a detached task.
        }
    };
    // Counted before the task is started, because a QCoro task runs at once up to its first
    // suspension and a read that finishes without suspending would count down right here.
    ++m_loadsInFlight;
    run(QPointer<SSLSettingsViewModel>(this), weak_from_this().lock(), m_apiClient, m_zoneId.value_or(QString()),
        m_loadGeneration, std::move(read), std::move(apply));
}

// The pattern of the plain settings: success stores the value and clears the reason, failure sets
// the reason and leaves the stored value as it was. A view therefore has to look at the reason as
// well as the value.
void SSLSettingsViewModel::loadSSLMode()
{
    startLoad<SSLMode>(
        [](const CloudflareAPIClient &c, const QString &z) { return c.fetchZoneSetting<SSLMode>(z, QStringLiteral("ssl")); },
        [](SSLSettingsViewModel &m, std::optional<SSLMode> v, std::exception_ptr e) {
            if (v) {
                m.m_sslMode = v;
                m.m_sslModeUnavailable.reset();
            } else {
                m.m_sslModeUnavailable = classifyUnavailable(e);
            }
        });
}

void SSLSettingsViewModel::loadCertificatePacks()
{
    // Set before the read starts and cleared in `apply` on success and failure alike. If a newer
    // load overtakes this one, the flag is cleared by the newer read instead.
    m_isLoadingCertificates = true;
    startLoad<Listing<CertificatePack>>(
        [](const CloudflareAPIClient &c, const QString &z) { return c.getCertificatePacks(z); },
        [](SSLSettingsViewModel &m, std::optional<Listing<CertificatePack>> v, std::exception_ptr e) {
            if (v) {
                // Taken before the next line moves the listing out of `v`.
                m.m_certificatePacksMore = v->more;
                m.m_certificatePacks = std::move(*v);
                m.m_certificatesUnavailable.reset();
            } else {
                // Unlike the single settings, a failed read empties the list and its remainder
                // count, so no earlier packs stay next to the reason.
                m.m_certificatePacks.clear();
                m.m_certificatePacksMore = 0;
                m.m_certificatesUnavailable = classifyUnavailable(e);
            }
            m.m_isLoadingCertificates = false;
        });
}

void SSLSettingsViewModel::loadAlwaysUseHTTPS()
{
    startLoad<bool>([](const CloudflareAPIClient &c, const QString &z) { return c.getAlwaysUseHTTPS(z); },
                    [](SSLSettingsViewModel &m, std::optional<bool> v, std::exception_ptr e) {
                        if (v) {
                            m.m_alwaysUseHTTPS = v;
                            m.m_alwaysUseHTTPSUnavailable.reset();
                        } else {
                            m.m_alwaysUseHTTPSUnavailable = classifyUnavailable(e);
                        }
                    });
}

void SSLSettingsViewModel::loadMinTLSVersion()
{
    startLoad<MinTLSVersion>(
        [](const CloudflareAPIClient &c, const QString &z) {
            return c.fetchZoneSetting<MinTLSVersion>(z, QStringLiteral("min_tls_version"));
        },
        [](SSLSettingsViewModel &m, std::optional<MinTLSVersion> v, std::exception_ptr e) {
            if (v) {
                m.m_minTLSVersion = v;
                m.m_minTLSVersionUnavailable.reset();
            } else {
                m.m_minTLSVersionUnavailable = classifyUnavailable(e);
            }
        });
}

void SSLSettingsViewModel::loadOpportunisticEncryption()
{
    startLoad<bool>([](const CloudflareAPIClient &c, const QString &z) { return c.getOpportunisticEncryption(z); },
                    [](SSLSettingsViewModel &m, std::optional<bool> v, std::exception_ptr e) {
                        if (v) {
                            m.m_opportunisticEncryption = v;
                            m.m_opportunisticEncryptionUnavailable.reset();
                        } else {
                            m.m_opportunisticEncryptionUnavailable = classifyUnavailable(e);
                        }
                    });
}

void SSLSettingsViewModel::loadTLS13()
{
    startLoad<OnOffValue>(
        [](const CloudflareAPIClient &c, const QString &z) { return c.fetchZoneSetting<OnOffValue>(z, QStringLiteral("tls_1_3")); },
        [](SSLSettingsViewModel &m, std::optional<OnOffValue> v, std::exception_ptr e) {
            if (v) {
                // The API's on/off value is converted here, so the field is a bool like the other
                // switches and updateTLS13 can set it directly.
                m.m_tls13Enabled = onOffBool(*v);
                m.m_tls13Unavailable.reset();
            } else {
                m.m_tls13Unavailable = classifyUnavailable(e);
            }
        });
}

void SSLSettingsViewModel::loadAutomaticHTTPSRewrites()
{
    startLoad<bool>([](const CloudflareAPIClient &c, const QString &z) { return c.getAutomaticHTTPSRewrites(z); },
                    [](SSLSettingsViewModel &m, std::optional<bool> v, std::exception_ptr e) {
                        if (v) {
                            m.m_automaticHTTPSRewrites = v;
                            m.m_automaticHTTPSRewritesUnavailable.reset();
                        } else {
                            m.m_automaticHTTPSRewritesUnavailable = classifyUnavailable(e);
                        }
                    });
}

void SSLSettingsViewModel::loadHSTS()
{
    m_isLoadingHSTS = true;
    startLoad<SecurityHeaderValue>(
        [](const CloudflareAPIClient &c, const QString &z) {
            return c.fetchZoneSetting<SecurityHeaderValue>(z, QStringLiteral("security_header"));
        },
        [](SSLSettingsViewModel &m, std::optional<SecurityHeaderValue> v, std::exception_ptr e) {
            if (v) {
                // A zone that answers without a strict transport part counts as having the default
                // configuration, not as unavailable. updateHSTS compares by the same rule.
                m.m_hsts = v->strictTransportSecurity.value_or(HSTSConfig{});
                m.m_hstsUnavailable.reset();
            } else {
                m.m_hstsUnavailable = classifyUnavailable(e);
            }
            m.m_isLoadingHSTS = false;
        });
}

// Keeps only whether the setting could be read: the error is not classified, and a failure leaves
// the last known bool in place behind the cleared availability flag.
void SSLSettingsViewModel::loadCTMonitoring()
{
    startLoad<bool>([](const CloudflareAPIClient &c, const QString &z) { return c.getCTMonitoringEnabled(z); },
                    [](SSLSettingsViewModel &m, std::optional<bool> v, std::exception_ptr) {
                        if (v) {
                            m.m_ctMonitoringEnabled = *v;
                            m.m_ctMonitoringAvailable = true;
                        } else {
                            m.m_ctMonitoringAvailable = false;
                        }
                    });
}

void SSLSettingsViewModel::loadUniversalSSL()
{
    startLoad<bool>([](const CloudflareAPIClient &c, const QString &z) { return c.getUniversalSSLEnabled(z); },
                    [](SSLSettingsViewModel &m, std::optional<bool> v, std::exception_ptr e) {
                        if (v) {
                            m.m_universalSSLEnabled = v;
                            m.m_universalSSLUnavailable.reset();
                        } else {
                            m.m_universalSSLUnavailable = classifyUnavailable(e);
                        }
                    });
}

// ---- Updating ---------------------------------------------------------------------------------------

template <typename F>
void SSLSettingsViewModel::startUpdate(F SSLSettingsViewModel::*field, bool SSLSettingsViewModel::*saving, F newValue,
                                       Request request, std::optional<Toast> successToast,
                                       std::function<QString(std::exception_ptr)> failureText, Completion completion,
                                       Holds holds)
{
    // Guards the dereference of both when the task is started below.
    if (!m_apiClient || !m_zoneId)
        return; // nothing to change before the first load
    // Kept for the way back. For the optional fields it may be empty, so a failed change to a
    // setting that was not loaded returns it to "no value" instead of inventing one.
    F previous = this->*field;
    // Shown before the request is sent, so the switch or picker does not jump back while the
    // answer is pending; the saving flag marks the value as not yet confirmed.
    this->*field = newValue;
    this->*saving = true;
    emit changed();

    // Captures nothing, for the same lifetime reason as in startLoad. The member pointers let one
    // body serve all settings: they name the value and its saving flag and are applied to the
    // model only after it is known to exist.
    auto run = [](QPointer<SSLSettingsViewModel> self, std::shared_ptr<SSLSettingsViewModel> keepAlive,
                  std::shared_ptr<CloudflareAPIClient> client, QString zoneId, F SSLSettingsViewModel::*field,
                  bool SSLSettingsViewModel::*saving, F previous, Request request, std::optional<Toast> successToast,
                  std::function<QString(std::exception_ptr)> failureText, Completion completion,
                  Holds holds) -> QCoro::Task<> {
        Q_UNUSED(keepAlive);
        // An answer that never came is settled by the setting the zone holds.
        const ChangeOutcome sent = co_await settleChange(request(*client, zoneId));
        // The read-back carries its own copies of the client, the zone id and `holds`, because
        // `holds` takes the first two by reference and its coroutine uses its own captures after
        // resuming.
        ChangeOutcome::ReadBack readBack =
            ChangeReadBack::readBack([client, zoneId, holds] { return holds(*client, zoneId); }, [](bool held) { return held; });
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(readBack));
        // Null means the change counts as made, including one whose answer was lost. Everything
        // below, from the rollback to the completion's argument, follows from this pointer.
        const std::exception_ptr failure = outcome.wasMade() ? nullptr : outcome.error();
        // Made with its answer lost, or perhaps made: what the server holds now is read again below.
        const bool answerUnread = outcome.answerLost() || outcome.isUnknown();
        // For these two outcomes the outcome's own text is shown; the caller's failureText words
        // the remaining failures.
        const bool unsettled = outcome.isUnknown() || outcome.kind() == ChangeOutcome::Kind::notMade;
        try {
            if (self) {
                // The rollback and the cleared flag both come before changed(), so views go
                // straight from "saving" to the settled value.
                if (failure)
                    (*self).*field = previous;
                (*self).*saving = false;
                emit self->changed();
                // Reads all settings again, but only while the same zone is shown; otherwise
                // load() would switch the model back to the zone of the old change. It also starts
                // a new generation, which drops reads still under way. A change made with its
                // answer lost keeps the new value, reports success and is still read again.
                if (answerUnread && self->m_zoneId == zoneId)
                    self->load(zoneId, client->token());
            }
            // Outside the check for the model, so the user hears of the result even if the model
            // is gone by now. A change without a success toast succeeds silently.
            if (failure)
                StatusBarService::shared().show(unsettled ? outcome.failureText() : failureText(failure),
                                                StatusBarType::error, 4.0);
            else if (successToast)
                StatusBarService::shared().show(successToast->message, successToast->type, 4.0);
            // Comes last, when the field, the flag and the toast are settled, so a completion may
            // read the model's final state. Most updates pass an empty one, which calling
            // unchecked would make throw.
            if (completion)
                completion(!failure);
        } catch (...) {
            // Nothing may escape a detached task.
        }
    };
    // The zone id and client are copied at this point, so the write and its read-back stay with
    // the zone the user changed even if load() moves to another one meanwhile.
    run(QPointer<SSLSettingsViewModel>(this), weak_from_this().lock(), m_apiClient, *m_zoneId, field, saving,
        std::move(previous), std::move(request), std::move(successToast), std::move(failureText), std::move(completion),
        std::move(holds));
}

namespace {

// Builds the request for a setting written by name. The name and value are captured by copy, and
// startUpdate keeps the closure in its coroutine frame until the request is over.
template <typename T>
std::function<QCoro::Task<void>(const CloudflareAPIClient &, const QString &)> settingWrite(QString name, T value)
{
    return [name, value](const CloudflareAPIClient &c, const QString &zoneId) {
        return c.updateZoneSetting<T>(zoneId, name, value);
    };
}

// Whether the zone holds a value (SSLSettingsViewModel::Holds).
using SettingHolds = std::function<QCoro::Task<bool>(const CloudflareAPIClient &, const QString &)>;

// Reads the setting back and compares it with the wanted value, so T needs operator==. An error of
// the fetch travels out through the returned task instead of counting as "not held".
template <typename T>
SettingHolds settingHolds(QString name, T value)
{
    // This lambda is itself a coroutine, so `value` is read from the closure after the fetch
    // resumes. Whoever calls it has to keep the std::function alive until the task is done.
    return [name, value](const CloudflareAPIClient &c, const QString &zoneId) -> QCoro::Task<bool> {
        co_return (co_await c.fetchZoneSetting<T>(zoneId, name)) == value;
    };
}

// The on/off form of settingHolds: it compares as bool, so with `on` false the change counts as
// held when the zone's value converts to false.
SettingHolds onOffHolds(QString name, bool on)
{
    return [name, on](const CloudflareAPIClient &c, const QString &zoneId) -> QCoro::Task<bool> {
        co_return onOffBool(co_await c.fetchZoneSetting<OnOffValue>(zoneId, name)) == on;
    };
}

// Prefers the error's own message and uses the fallback only when that is empty. The fallback is
// copied into the closure, because it is used after the update method has returned.
std::function<QString(std::exception_ptr)> messageOr(const QString &fallback)
{
    return [fallback](std::exception_ptr e) {
        const QString text = errorMessageOnly(e);
        return text.isEmpty() ? fallback : text;
    };
}

} // namespace

void SSLSettingsViewModel::updateSSLMode(SSLMode mode)
{
    const QString name = QStringLiteral("ssl");
    // The same `name` and `mode` go into the write and the read-back; if they differed, a doubtful
    // change would be judged against the wrong setting. The empty braces stand for "no
    // completion".
    startUpdate<std::optional<SSLMode>>(
        &SSLSettingsViewModel::m_sslMode, &SSLSettingsViewModel::m_isSavingSSLMode, mode, settingWrite(name, mode),
        Toast{QStringLiteral("Encryption mode set to ") + SSLModes::displayName(mode), StatusBarType::success},
        messageOr(unknownUpdateText(name)), {}, settingHolds(name, mode));
}

void SSLSettingsViewModel::updateAlwaysUseHTTPS(bool on)
{
    const QString name = QStringLiteral("always_use_https");
    // The field holds a bool while the API takes an on/off value, hence onOffValue for the write
    // and onOffHolds for the check. The other switches written by name work the same way.
    startUpdate<std::optional<bool>>(&SSLSettingsViewModel::m_alwaysUseHTTPS, &SSLSettingsViewModel::m_isSavingAlwaysUseHTTPS,
                                     on, settingWrite(name, onOffValue(on)),
                                     Toast{QStringLiteral("Always Use HTTPS ") + onOffWord(on), StatusBarType::success},
                                     messageOr(unknownUpdateText(name)), {}, onOffHolds(name, on));
}

void SSLSettingsViewModel::updateMinTLSVersion(MinTLSVersion version)
{
    const QString name = QStringLiteral("min_tls_version");
    startUpdate<std::optional<MinTLSVersion>>(
        &SSLSettingsViewModel::m_minTLSVersion, &SSLSettingsViewModel::m_isSavingMinTLSVersion, version,
        settingWrite(name, version),
        Toast{QStringLiteral("Minimum TLS version set to ") + MinTLSVersions::displayName(version), StatusBarType::success},
        messageOr(unknownUpdateText(name)), {}, settingHolds(name, version));
}

void SSLSettingsViewModel::updateOpportunisticEncryption(bool on)
{
    const QString name = QStringLiteral("opportunistic_encryption");
    startUpdate<std::optional<bool>>(
        &SSLSettingsViewModel::m_opportunisticEncryption, &SSLSettingsViewModel::m_isSavingOpportunisticEncryption, on,
        settingWrite(name, onOffValue(on)),
        Toast{QStringLiteral("Opportunistic Encryption ") + onOffWord(on), StatusBarType::success},
        messageOr(unknownUpdateText(name)), {}, onOffHolds(name, on));
}

void SSLSettingsViewModel::updateTLS13(bool on)
{
    const QString name = QStringLiteral("tls_1_3");
    startUpdate<std::optional<bool>>(&SSLSettingsViewModel::m_tls13Enabled, &SSLSettingsViewModel::m_isSavingTLS13, on,
                                     settingWrite(name, onOffValue(on)),
                                     Toast{QStringLiteral("TLS 1.3 ") + onOffWord(on), StatusBarType::success},
                                     messageOr(unknownUpdateText(name)), {}, onOffHolds(name, on));
}

void SSLSettingsViewModel::updateAutomaticHTTPSRewrites(bool on)
{
    const QString name = QStringLiteral("automatic_https_rewrites");
    startUpdate<std::optional<bool>>(
        &SSLSettingsViewModel::m_automaticHTTPSRewrites, &SSLSettingsViewModel::m_isSavingAutomaticHTTPSRewrites, on,
        settingWrite(name, onOffValue(on)),
        Toast{QStringLiteral("Automatic HTTPS Rewrites ") + onOffWord(on), StatusBarType::success},
        messageOr(unknownUpdateText(name)), {}, onOffHolds(name, on));
}

void SSLSettingsViewModel::updateHSTS(const HSTSConfig &config, Completion completion)
{
    const QString name = QStringLiteral("security_header");
    // The configuration is written as a whole, not field by field, so `config` must carry the
    // parts that are to stay unchanged too.
    startUpdate<HSTSConfig>(&SSLSettingsViewModel::m_hsts, &SSLSettingsViewModel::m_isSavingHSTS, config,
                            settingWrite(name, SecurityHeaderValue{config}),
                            Toast{config.enabled ? QStringLiteral("HSTS enabled") : QStringLiteral("HSTS disabled"),
                                  StatusBarType::success},
                            messageOr(unknownUpdateText(name)), std::move(completion),
                            [name, config](const CloudflareAPIClient &c, const QString &zoneId) -> QCoro::Task<bool> {
                                const SecurityHeaderValue held = co_await c.fetchZoneSetting<SecurityHeaderValue>(zoneId, name);
                                // Compares the whole configuration, with a missing part read as
                                // the default. Writing exactly HSTSConfig{} is therefore confirmed
                                // even when the zone returns no strict transport part.
                                co_return held.strictTransportSecurity.value_or(HSTSConfig{}) == config;
                            });
}

void SSLSettingsViewModel::updateCTMonitoring(bool on)
{
    // Uses the client's own calls instead of a named zone setting. There is no success toast, and
    // the failure text is fixed whatever the error says; only an unsettled outcome brings its own
    // wording.
    startUpdate<bool>(
        &SSLSettingsViewModel::m_ctMonitoringEnabled, &SSLSettingsViewModel::m_isSavingCTMonitoring, on,
        [on](const CloudflareAPIClient &c, const QString &zoneId) { return c.updateCTMonitoringEnabled(zoneId, on, {}); },
        std::nullopt, [](std::exception_ptr) { return ctUpdateFailedText; }, {},
        [on](const CloudflareAPIClient &c, const QString &zoneId) -> QCoro::Task<bool> {
            co_return (co_await c.getCTMonitoringEnabled(zoneId)) == on;
        });
}

void SSLSettingsViewModel::updateUniversalSSL(bool on, Completion completion)
{
    // Turning it off is worth a warning colour even when it worked.
    const Toast done = on ? Toast{QStringLiteral("Universal SSL enabled"), StatusBarType::success}
                          : Toast{QStringLiteral("Universal SSL disabled"), StatusBarType::error};
    // `done` appears only when the change was made, so its error type affects the look of the
    // toast and not the result: the completion still gets true after a successful switch-off.
    startUpdate<std::optional<bool>>(
        &SSLSettingsViewModel::m_universalSSLEnabled, &SSLSettingsViewModel::m_isSavingUniversalSSL, on,
        [on](const CloudflareAPIClient &c, const QString &zoneId) { return c.updateUniversalSSLEnabled(zoneId, on); }, done,
        messageOr(QStringLiteral("Unknown error")), std::move(completion),
        [on](const CloudflareAPIClient &c, const QString &zoneId) -> QCoro::Task<bool> {
            co_return (co_await c.getUniversalSSLEnabled(zoneId)) == on;
        });
}
