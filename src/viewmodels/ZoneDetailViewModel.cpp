/*
 * Holds what the zone screen shows: the selected tab, the zone's details, its analytics and the
 * loading and error states. Loading a zone reads the details first and the analytics after them;
 * choosing another time range reads the analytics alone, with the zone and token remembered from
 * the last load. Details and analytics each have a generation counter, and an answer is applied
 * only while its number is still the latest. The state is written through setters that name one
 * signal for the value and the general changed().
 */
#include "viewmodels/ZoneDetailViewModel.h"

#include "models/DecodingError.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

// Also the list zoneDetailTabFromRaw() searches: a tab left out here could not be found by its
// text.
QList<ZoneDetailTab> allZoneDetailTabs()
{
    return {ZoneDetailTab::overview, ZoneDetailTab::dns, ZoneDetailTab::ssl, ZoneDetailTab::security,
            ZoneDetailTab::danger};
}

// The text doubles as the key zoneDetailTabFromRaw() compares with, so the texts must differ from
// each other.
QString rawValue(ZoneDetailTab tab)
{
    switch (tab) {
    case ZoneDetailTab::overview:
        return QStringLiteral("Overview");
    case ZoneDetailTab::dns:
        return QStringLiteral("DNS");
    case ZoneDetailTab::ssl:
        return QStringLiteral("SSL/TLS");
    case ZoneDetailTab::security:
        return QStringLiteral("Security");
    case ZoneDetailTab::danger:
        return QStringLiteral("Danger");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new tab is not handled.
    return {};
}

// The match is exact, case included: "SSL/TLS" gives the ssl tab, "ssl" gives nothing.
std::optional<ZoneDetailTab> zoneDetailTabFromRaw(const QString &raw)
{
    for (ZoneDetailTab tab : allZoneDetailTabs())
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

ZoneDetailViewModel::ZoneDetailViewModel(QObject *parent) : QObject(parent) {}

QString ZoneDetailViewModel::detailsFailureText(const std::exception &error)
{
    return errorMessageSpellingOutDecoding(error);
}

// For a catch (...) block, where the error is at hand only as an exception_ptr.
QString ZoneDetailViewModel::detailsFailureText(std::exception_ptr error)
{
    return errorMessageSpellingOutDecoding(error);
}

// Replaces an error that speaks of missing rights with a message about permissions, in the wording
// `form` asks for. Any other text comes back unchanged.
QString ZoneDetailViewModel::analyticsFailureText(const QString &errorText, PermissionMessageForm form)
{
    // Kept in lower case, because they are looked for in the lowered text. They match anywhere in
    // it: "Not authorized for this zone" meets "not authorized", and "Invalid token" meets
    // "valid".
    static const QStringList permissionHints = {
        QStringLiteral("authentication"), QStringLiteral("not authorized"), QStringLiteral("forbidden"),
        QStringLiteral("valid"), QStringLiteral("does not have access"),
    };
    const QString lowered = errorText.toLower();
    for (const QString &hint : permissionHints) {
        if (lowered.contains(hint))
            return form == PermissionMessageForm::long_ ? permissionMessageLong : permissionMessageShort;
    }
    return errorText;
}

void ZoneDetailViewModel::setSelectedTab(ZoneDetailTab tab)
{
    setNotifying(this, m_selectedTab, tab, &ZoneDetailViewModel::selectedTabChanged, &ZoneDetailViewModel::changed);
}

// Clears the error and the analytics at once, while the details shown before stay until new ones
// arrive.
void ZoneDetailViewModel::loadZoneDetails(const QString &zoneId, const QString &token)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setZoneAnalytics(std::nullopt);
    setZoneAnalyticsError(std::nullopt);
    // Remembered for setAnalyticsTimeRange(), which is given neither.
    m_lastZoneId = zoneId;
    m_token = token;
    // The raised number makes a details load still on its way outdated.
    runDetailsLoad(zoneId, token, ++m_detailsGeneration);
}

// Choosing the range already selected sends no signal but still reads the figures again.
void ZoneDetailViewModel::setAnalyticsTimeRange(AnalyticsTimeRange range)
{
    if (m_analyticsTimeRange != range) {
        m_analyticsTimeRange = range;
        emit analyticsTimeRangeChanged();
        emit changed();
    }
    // Before the first load there is no zone to ask about; the range is kept, and the details load
    // uses it later.
    if (!m_lastZoneId || !m_token)
        return;
    // The old figures stay visible until the new ones arrive.
    const auto [since, until] = sinceUntil(m_analyticsTimeRange);
    runAnalyticsLoad(*m_lastZoneId, *m_token, since, until, ++m_analyticsGeneration, PermissionMessageForm::short_);
}

// Reads the details, then the analytics, under one loading flag. The zone and token are copied
// into the task, so a later load cannot change them under it.
void ZoneDetailViewModel::runDetailsLoad(QString zoneId, QString token, quint64 generation)
{
    startTask(
        TaskGuard(this),
        [zoneId = std::move(zoneId), token = std::move(token),
         generation](TaskGuard<ZoneDetailViewModel> self) -> QCoro::Task<> {
            const CloudflareAPIClient client(token);
            std::optional<ZoneDetail> detail;
            QString failure;
            try {
                detail = co_await client.getZoneDetails(zoneId);
            } catch (...) {
                failure = detailsFailureText(std::current_exception());
            }
            // Asked through the guard before anything is written, as the model may have gone
            // during the wait.
            if (!self.isCurrent(&ZoneDetailViewModel::m_detailsGeneration, generation))
                co_return; // a newer load owns the screen now
            // Without details the analytics are not asked for. The error is set before the flag
            // falls, so that a listener to the flag finds it there.
            if (!detail) {
                self->setErrorMessage(failure);
                self->setIsLoading(false);
                co_return;
            }
            self->setZoneDetail(std::move(detail));

            // The range may have changed while the details loaded: use the one selected now.
            const auto [since, until] = sinceUntil(self->m_analyticsTimeRange);
            // Drawn from the counter setAnalyticsTimeRange() uses, so the analytics read started
            // last wins. If this one takes 5 and the user then picks another range, that read
            // takes 6 and the answer to 5 is dropped.
            const quint64 analyticsGeneration = ++self->m_analyticsGeneration;
            std::optional<ZoneAnalyticsGraphQLResult> result;
            std::optional<QString> analyticsFailure;
            try {
                result = co_await client.getZoneAnalyticsGraphQL(zoneId, since, until);
            } catch (...) {
                analyticsFailure = analyticsFailureText(errorMessageOnly(std::current_exception()),
                                                        PermissionMessageForm::long_);
            }
            // Only whether the model still exists is asked here, since the two steps below go by
            // different counters.
            if (!self)
                co_return;
            if (self->m_analyticsGeneration == analyticsGeneration) {
                if (analyticsFailure)
                    self->applyAnalyticsFailure(*analyticsFailure);
                else
                    self->applyAnalytics(std::move(result));
            }
            // Apart from the analytics check: figures overtaken by a new range still end this
            // load, while a newer details load keeps its own flag.
            if (self->m_detailsGeneration == generation)
                self->setIsLoading(false);
        },
        [generation](const TaskGuard<ZoneDetailViewModel> &self) {
            // A model that is gone has nothing to show.
            if (self.isCurrent(&ZoneDetailViewModel::m_detailsGeneration, generation))
                self->setIsLoading(false);
        });
}

// Reads the analytics alone and leaves the loading flag as it is. The span is fixed by the caller,
// so a range chosen later does not alter a read on its way.
void ZoneDetailViewModel::runAnalyticsLoad(QString zoneId, QString token, QDateTime since, QDateTime until,
                                           quint64 generation, PermissionMessageForm form)
{
    startTask(TaskGuard(this), [zoneId = std::move(zoneId), token = std::move(token), since = std::move(since),
                                until = std::move(until), generation,
                                form](TaskGuard<ZoneDetailViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        std::optional<ZoneAnalyticsGraphQLResult> result;
        std::optional<QString> failure;
        try {
            result = co_await client.getZoneAnalyticsGraphQL(zoneId, since, until);
        } catch (...) {
            failure = analyticsFailureText(errorMessageOnly(std::current_exception()), form);
        }
        // Covers a model that is gone as well as a newer read, either from a new range or from a
        // details load.
        if (!self.isCurrent(&ZoneDetailViewModel::m_analyticsGeneration, generation))
            co_return;
        if (failure)
            self->applyAnalyticsFailure(*failure);
        else
            self->applyAnalytics(std::move(result));
    });
}

// With applyAnalyticsFailure() it keeps figures and error from standing together: each sets one
// and clears the other.
void ZoneDetailViewModel::applyAnalytics(std::optional<ZoneAnalyticsGraphQLResult> result)
{
    setZoneAnalytics(std::move(result));
    setZoneAnalyticsError(std::nullopt);
}

// The old figures go, so that they are not shown beside an error about the new ones.
void ZoneDetailViewModel::applyAnalyticsFailure(const QString &text)
{
    setZoneAnalytics(std::nullopt);
    setZoneAnalyticsError(text);
}

void ZoneDetailViewModel::setZoneDetail(std::optional<ZoneDetail> v)
{
    setNotifying(this, m_zoneDetail, std::move(v), &ZoneDetailViewModel::zoneDetailChanged,
                 &ZoneDetailViewModel::changed);
}

void ZoneDetailViewModel::setZoneAnalytics(std::optional<ZoneAnalyticsGraphQLResult> v)
{
    setNotifying(this, m_zoneAnalytics, std::move(v), &ZoneDetailViewModel::zoneAnalyticsChanged,
                 &ZoneDetailViewModel::changed);
}

// Kept apart from the error message, so that a zone whose analytics fail still shows its details.
void ZoneDetailViewModel::setZoneAnalyticsError(std::optional<QString> v)
{
    setNotifying(this, m_zoneAnalyticsError, std::move(v), &ZoneDetailViewModel::zoneAnalyticsErrorChanged,
                 &ZoneDetailViewModel::changed);
}

// True from the start of a details load until its analytics have ended too; a change of range
// alone does not set it.
void ZoneDetailViewModel::setIsLoading(bool v)
{
    setNotifying(this, m_isLoading, v, &ZoneDetailViewModel::isLoadingChanged, &ZoneDetailViewModel::changed);
}

// Tells of a failed details read only; analytics failures go to setZoneAnalyticsError().
void ZoneDetailViewModel::setErrorMessage(std::optional<QString> v)
{
    setNotifying(this, m_errorMessage, std::move(v), &ZoneDetailViewModel::errorMessageChanged,
                 &ZoneDetailViewModel::changed);
}
