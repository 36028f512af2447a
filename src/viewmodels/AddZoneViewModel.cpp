/*
 * Drives three asynchronous flows over one API client type: creating a zone, polling its details,
 * and a check on demand. createZone publishes the zone and hands its id to startActivationPolling;
 * from there schedulePollStep and runPollStep call each other in turn, one timer shot per step,
 * until markActivated or stopActivationPolling breaks the chain. The poll and the manual check
 * share the activation-check slot, the poll interval and the created zone. State is written only
 * through setters that notify, and a task tests its guard after waiting and before it touches the
 * model.
 */
#include "viewmodels/AddZoneViewModel.h"

#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "platform/Clock.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

#include <algorithm>

namespace {

// An exception_ptr can't be inspected directly, so it is rethrown and caught by type. The pointer
// must not be null, as rethrowing a null one is undefined. Anything but an APIError of kind
// httpError with status 429 gives false.
bool isTooManyRequests(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.kind() == APIError::Kind::httpError && e.status() == 429;
    } catch (...) {
        return false;
    }
}

} // namespace

AddZoneViewModel::AddZoneViewModel(QObject *parent) : AddZoneViewModel(Timing{}, Clock::system(), parent) {}

// The clock is kept by reference, so it must outlive the model.
AddZoneViewModel::AddZoneViewModel(Timing timing, const Clock &clock, QObject *parent)
    : QObject(parent), m_timing(timing), m_clock(clock), m_pollInterval(timing.pollInterval)
{
    m_pollTimer.setSingleShot(true);
    // The generation is read when the timer fires, not when it was started. That is enough here
    // because whatever bumps the generation also stops the timer.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { runPollStep(m_pollGeneration); });
}

AddZoneViewModel::~AddZoneViewModel()
{
    m_pollTimer.stop();
}

bool AddZoneViewModel::isActive(const ZoneDetail &detail)
{
    return detail.status && *detail.status == QLatin1String("active") && detail.activatedOn.has_value();
}

void AddZoneViewModel::setErrorMessage(std::optional<QString> message)
{
    setNotifying(this, m_errorMessage, std::move(message), &AddZoneViewModel::errorMessageChanged,
                 &AddZoneViewModel::changed);
}

// Clears the last attempt's results first, then works in a task: look for an earlier try's zone if
// there may be one, else send the create, then publish either a zone or an error. A zone already
// active on arrival skips the poll.
void AddZoneViewModel::createZone(const QString &name, const QString &type, const std::optional<QString> &accountId,
                                  const QString &token)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setCreatedZone(std::nullopt);
    setIsActivated(false);
    // Must be set before the task starts: a stop that comes while the request runs clears it
    // again, and the task reads it at its end.
    m_pollingAllowed = true;
    // The line feed keeps name and account apart in one key. Without an account, "example.com"
    // gives "example.com\n"; with account "abc" it gives "example.com\nabc", so a retry under
    // another account does not match.
    const QString attempt = name + QLatin1Char('\n') + accountId.value_or(QString());
    const bool retry = m_unsettledCreate == attempt;

    startTask(
        TaskGuard(this),
        [name, type, accountId, token, attempt, retry](TaskGuard<AddZoneViewModel> self) -> QCoro::Task<> {
            const CloudflareAPIClient client(token);
            std::optional<ZoneDetail> created;
            // The zone of that name, read back: with its details when they read, else by its name alone.
            const auto readBack = [&](const QString &id) -> QCoro::Task<> {
                try {
                    created = co_await client.getZoneDetails(id);
                } catch (...) {
                    // With the details unreadable, id and name are still enough for the poll,
                    // which reads the details again at each step.
                    created.emplace();
                    created->id = id;
                    created->name = name;
                }
            };
            // A retry after "may or may not" reads the account's zones first: the zone there already is the
            // earlier try's, made, and the create is not sent again.
            if (retry) {
                if (const auto id = co_await ChangeReadBack::zoneIdByName(client, name, accountId))
                    co_await readBack(*id);
            }
            ChangeOutcome outcome;
            if (!created) {
                const auto settled = co_await settleChange(client.createZone(name, accountId, type));
                // No answer of the API's own: the zone found by its name shows that it was made.
                const ChangeOutcome::ReadBack holds = ChangeReadBack::zoneCreated(client, name, accountId);
                outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
                created = settled.answer;
                if (outcome.answerLost()) {
                    // Made, but its answer did not read: the zone is read back by its name.
                    if (const auto id = co_await ChangeReadBack::zoneIdByName(client, name, accountId))
                        co_await readBack(*id);
                    if (!created) {
                        // Made all the same: shown by its name, without what only its answer would have told.
                        created.emplace();
                        created->name = name;
                    }
                }
            }
            if (!self)
                co_return;
            // Only an unknown outcome is remembered. Any other clears the key, so pressing again
            // after a plain refusal sends the create anew instead of searching first.
            if (outcome.isUnknown())
                self->m_unsettledCreate = attempt;
            else
                self->m_unsettledCreate.reset();
            if (!created) {
                self->setErrorMessage(outcome.failureTextWithStatus());
                self->setIsLoading(false);
                co_return;
            }
            const ZoneDetail zone = *created;
            self->setCreatedZone(zone);
            self->setIsLoading(false);
            if (isActive(zone)) {
                self->setIsActivated(true);
                co_return;
            }
            // Both tests matter: the sheet may have stopped polling while the create ran, and a
            // zone known by name alone has an empty id that no details read could use.
            if (self->m_pollingAllowed && !zone.id.isEmpty())
                self->startActivationPolling(zone.id, token);
        },
        [](const TaskGuard<AddZoneViewModel> &self) {
            if (self) {
                // The task clears the busy flag only on the ends it reaches itself, so this
                // handler has to clear it too, or the sheet would go on loading.
                self->setErrorMessage(QStringLiteral("Failed to create zone"));
                self->setIsLoading(false);
            }
        });
}

void AddZoneViewModel::startActivationPolling(const QString &zoneId, const QString &token)
{
    // Has to come first: stopping clears the zone, the token and the permission to poll, which the
    // next lines set afresh.
    stopActivationPolling();
    m_pollingAllowed = true;
    m_pollZoneId = zoneId;
    m_pollToken = token;
    m_pollSentActivationCheck = false;
    // Undoes the slowdown left by an earlier poll; nothing else brings the interval back down.
    m_pollInterval = m_timing.pollInterval;
    schedulePollStep();
}

void AddZoneViewModel::stopActivationPolling()
{
    // Stopping the timer cancels only a waiting step. The new generation is what makes a step
    // already waiting for the network drop its answer.
    ++m_pollGeneration;
    m_pollTimer.stop();
    m_pollZoneId.reset();
    m_pollToken.clear();
    m_pollingAllowed = false;
}

void AddZoneViewModel::schedulePollStep()
{
    if (!m_pollZoneId || m_isActivated)
        return;
    m_pollTimer.start(m_pollInterval);
}

bool AddZoneViewModel::takeActivationCheckSlot()
{
    // On the monotonic line: a wall clock set back must not hold the check off.
    const Clock::Instant now = m_clock.monotonic();
    // With the default spacing of 300 s, a check at 0 s blocks one at 299 s and lets one at 300 s
    // through. A blocked try does not move the mark, so repeated presses can't push the next check
    // back.
    if (m_lastActivationCheck && now - *m_lastActivationCheck < m_timing.activationCheckSpacing)
        return false;
    // Recorded before the request goes out, so a check that then fails has used the slot too.
    m_lastActivationCheck = now;
    return true;
}

void AddZoneViewModel::noteFailure(std::exception_ptr error)
{
    // With the default timing, repeated 429 answers give 5, 10, 20, 40 and then 60 s, as 80 is
    // capped. The inner max keeps the cap from falling below the base interval when a maximum
    // smaller than it is configured. A timer already running keeps its old interval; the next shot
    // uses the new one.
    if (isTooManyRequests(error))
        m_pollInterval = std::min(m_pollInterval * 2, std::max(m_timing.maxPollInterval, m_timing.pollInterval));
}

// Reached from the poll and from the manual check. The generation bump matters for the latter: a
// poll step under way then finds itself out of date and neither publishes nor schedules.
void AddZoneViewModel::markActivated(const ZoneDetail &detail)
{
    setIsActivated(true);
    ++m_pollGeneration;
    m_pollTimer.stop();
    m_pollZoneId.reset();
    m_pollToken.clear();
    setCreatedZone(detail);
}

void AddZoneViewModel::runPollStep(quint64 generation)
{
    if (!m_pollZoneId || m_isActivated || generation != m_pollGeneration)
        return;
    // The order of the operands matters: later steps stop at the first one and so leave the slot
    // to the manual check.
    const bool sendCheck = !m_pollSentActivationCheck && takeActivationCheckSlot();
    // Set even when the slot was refused, so this poll does not ask again once the spacing has
    // passed.
    m_pollSentActivationCheck = true;

    startTask(
        TaskGuard(this, &AddZoneViewModel::m_pollGeneration),
        [zoneId = *m_pollZoneId, token = m_pollToken, sendCheck](TaskGuard<AddZoneViewModel> self) -> QCoro::Task<> {
            const CloudflareAPIClient client(token);
            auto current = [&] { return self.isCurrent() && !self->m_isActivated; };
            if (sendCheck) {
                // Its answer does not matter: the details read below is what sees the activation.
                const ChangeOutcome outcome = (co_await settleChange(client.checkZoneActivation(zoneId))).outcome;
                // Asks only whether the model is there, not whether the poll is current, so a 429
                // counts even after the poll was stopped.
                if (!outcome.wasMade() && self)
                    self->noteFailure(outcome.error());
                if (!current())
                    co_return;
            }
            std::optional<ZoneDetail> detail;
            try {
                detail = co_await client.getZoneDetails(zoneId);
            } catch (...) {
                if (self)
                    self->noteFailure(std::current_exception());
            }
            if (!current())
                co_return;
            if (detail && isActive(*detail)) {
                self->markActivated(*detail);
                co_return;
            }
            // A failed read and a zone not yet active both end here. The next wait starts only
            // after this step's answers, so steps of one poll don't overlap.
            self->schedulePollStep();
        },
        [](const TaskGuard<AddZoneViewModel> &self) {
            // A step that broke off still schedules the next, else a single failure would end the
            // poll.
            if (self.isCurrent())
                self->schedulePollStep();
        });
}

void AddZoneViewModel::checkActivation(const QString &zoneId, const QString &token)
{
    if (zoneId.isEmpty())
        return; // a zone made whose id could not be read back
    setIsCheckingActivation(true);
    const bool sendCheck = takeActivationCheckSlot();

    startTask(
        TaskGuard(this),
        [zoneId, token, sendCheck](TaskGuard<AddZoneViewModel> self) -> QCoro::Task<> {
            const CloudflareAPIClient client(token);
            if (sendCheck) {
                const auto settled = co_await settleChange(client.checkZoneActivation(zoneId));
                if (!self)
                    co_return;
                // Refused or not sent is told. Asked, with its answer lost or never come, the details read
                // below shows where the zone stands.
                const ChangeOutcome &outcome = settled.outcome;
                if (outcome.kind() == ChangeOutcome::Kind::refused || outcome.kind() == ChangeOutcome::Kind::notSent) {
                    self->noteFailure(outcome.error());
                    self->setErrorMessage(outcome.failureTextWithStatus());
                    self->setIsCheckingActivation(false);
                    co_return;
                }
                // An answer of false ends the check without an error. An absent answer is
                // different and goes on to the details read.
                if (settled.answer && !*settled.answer) {
                    self->setIsCheckingActivation(false);
                    co_return;
                }
            }
            std::optional<ZoneDetail> detail;
            // The failure is kept until the guard has been tested, since noting it touches the
            // model.
            std::exception_ptr failure;
            try {
                detail = co_await client.getZoneDetails(zoneId);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                self->noteFailure(failure);
                self->setErrorMessage(errorMessageWithStatus(failure));
            } else if (detail && isActive(*detail)) {
                self->markActivated(*detail);
            }
            self->setIsCheckingActivation(false);
        },
        [](const TaskGuard<AddZoneViewModel> &self) {
            if (self)
                self->setIsCheckingActivation(false);
        });
}

void AddZoneViewModel::setIsLoading(bool v)
{
    setNotifying(this, m_isLoading, v, &AddZoneViewModel::isLoadingChanged, &AddZoneViewModel::changed);
}

void AddZoneViewModel::setCreatedZone(std::optional<ZoneDetail> v)
{
    setNotifying(this, m_createdZone, std::move(v), &AddZoneViewModel::createdZoneChanged, &AddZoneViewModel::changed);
}

void AddZoneViewModel::setIsActivated(bool v)
{
    setNotifying(this, m_isActivated, v, &AddZoneViewModel::isActivatedChanged, &AddZoneViewModel::changed);
}

void AddZoneViewModel::setIsCheckingActivation(bool v)
{
    setNotifying(this, m_isCheckingActivation, v, &AddZoneViewModel::isCheckingActivationChanged,
                 &AddZoneViewModel::changed);
}
