// The actions that report outside the Cloudflare API: ntfy publishing and webhooks.
#include "services/AutomationService.h"

#include "models/JsonDecoder.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "services/NtfyClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// The state two racing children share; whichever settles first wins, the other is cancelled.
struct Race
{
    // Set by raceOperation alone. Once both children have ended, exactly one of value and error is
    // filled.
    std::optional<HttpResponse> value;
    std::exception_ptr error;
    bool settled = false;
    // Must match the number of children withHardTimeout starts.
    int running = 2;
    CancellationPtr operationCancel = Cancellation::make();
    CancellationPtr timerCancel = Cancellation::make();
    CancellationPtr bothEnded = Cancellation::make(); // a one-shot event: both children have ended
};

// Each child calls this once, as its last step; a missed call would leave withHardTimeout waiting
// for ever. The count goes 2, 1, 0, so the second call fires bothEnded.
void childEnded(const std::shared_ptr<Race> &race)
{
    if (--race->running == 0)
        race->bothEnded->cancel();
}

// Race and operation are taken by value so that they live in the coroutine frame until the
// operation has ended, whatever the caller's own copies do.
QCoro::Task<> raceOperation(std::shared_ptr<Race> race,
                            std::function<QCoro::Task<HttpResponse>(std::shared_ptr<Cancellation>)> operation)
{
    try {
        HttpResponse response = co_await operation(race->operationCancel);
        // A response that comes in after the limit is dropped, since the race already holds the
        // timeout.
        if (!race->settled) {
            race->settled = true;
            race->value = std::move(response);
            race->timerCancel->cancel();
        }
    } catch (...) {
        // The error a cancelled operation ends with must not replace the timeout that cancelled
        // it. After an engine stop the race is still unsettled, so there the operation's error is
        // the outcome.
        if (!race->settled) {
            race->settled = true;
            // Kept for withHardTimeout to rethrow: nobody awaits this task, and an exception
            // leaving it would also skip childEnded.
            race->error = std::current_exception();
            race->timerCancel->cancel();
        }
    }
    childEnded(race);
}

QCoro::Task<> raceTimer(std::shared_ptr<Race> race, const Clock *clock, std::chrono::milliseconds limit)
{
    // How the sleep ended is not looked at; the settled flag alone tells whether the operation was
    // first.
    try {
        co_await clock->sleep(limit, race->timerCancel);
    } catch (...) {
    }
    if (!race->settled) {
        // Settled and error are set before the cancel below, because cancelling may end the
        // operation at once and it must find the race decided.
        race->settled = true;
        race->error = std::make_exception_ptr(
            TransportError(QNetworkReply::TimeoutError, QString::fromLatin1(HttpSession::timedOutText), true));
        race->operationCancel->cancel();
    }
    childEnded(race);
}

bool isSuccessStatus(int status)
{
    // Both ends count: 200 and 299 pass, 300 does not, so a redirect that was not followed, such
    // as 302, is a failure.
    return status >= 200 && status <= 299;
}

} // namespace

// One session for both outside actions, made on the first call. It is held by a pointer that is
// not deleted, so no static destructor runs on it at exit.
HttpSession &AutomationService::externalCallSession()
{
    static HttpSession *session = new HttpSession(10s, 12s);
    return *session;
}

// Runs the operation against a timer and gives its response, or throws its error or a timeout. The
// operation has to heed the cancellation it is handed: the call returns only when both children
// have ended, so one that ignores it holds the caller past the limit.
QCoro::Task<HttpResponse> AutomationService::withHardTimeout(
    std::chrono::milliseconds limit,
    std::function<QCoro::Task<HttpResponse>(std::shared_ptr<Cancellation>)> operation) const
{
    auto race = std::make_shared<Race>();
    // Stopping the engine cuts the call short like the time limit does.
    QObject::connect(m_outsideCalls.get(), &Cancellation::cancelled, race->operationCancel.get(), &Cancellation::cancel,
                     Qt::DirectConnection);
    // Checked after connecting, so a stop is caught whether it came before or comes later. The
    // operation is still started, with a cancellation that has already fired.
    if (m_outsideCalls->isCancelled())
        race->operationCancel->cancel();
    // QCoro tasks start when called and run on after the returned object is dropped; their outcome
    // comes back through race.
    raceOperation(race, std::move(operation));
    raceTimer(race, m_clock, limit);
    // Both may have ended without suspending, and then there is nothing to wait for.
    if (race->running > 0)
        co_await Ended(race->bothEnded);
    if (race->error)
        std::rethrow_exception(race->error);
    // No error means the operation settled the race, so value is set.
    co_return std::move(*race->value);
}

// With three prior results, two of them successful, the text reads "<rule>: 2/3 actions succeeded
// (via <source>)". Exactly one result takes the singular; none gives "0/0 actions".
QString AutomationService::defaultNtfyMessage(const AutomationRule &rule, const QString &triggerSource,
                                              const QList<AutomationActionResult> &prior)
{
    const auto succeeded = std::count_if(prior.begin(), prior.end(), [](const auto &r) { return r.success; });
    return (prior.size() == 1 ? QStringLiteral("%1: %2/%3 action succeeded (via %4)") : QStringLiteral("%1: %2/%3 actions succeeded (via %4)"))
        .arg(rule.displayName())
        .arg(succeeded)
        .arg(prior.size())
        .arg(triggerSource);
}

// The arguments are copies because the coroutine outlives the call expression. Bad settings,
// standard exceptions and HTTP errors all come back as a failed result.
QCoro::Task<AutomationActionResult> AutomationService::executeSendNtfyNotification(
    AutomationAction action, AutomationRule rule, QString triggerSource, QList<AutomationActionResult> priorResults)
{
    constexpr auto type = AutomationActionType::sendNtfyNotification;
    const QString server = action.ntfyServerURL.trimmed();
    const QString topic = action.ntfyTopic.trimmed();
    if (server.isEmpty() || topic.isEmpty())
        co_return AutomationActionResult::failed(type, QStringLiteral("Not configured"),
                                                 QStringLiteral("ntfy server or topic is empty"));
    const auto url = NtfyClient::topicURL(server, topic);
    if (!url)
        co_return AutomationActionResult::failed(type, QStringLiteral("Invalid URL"),
                                                 QStringLiteral("Invalid ntfy server/topic"));
    QString message = action.ntfyMessage.trimmed();
    if (message.isEmpty())
        message = defaultNtfyMessage(rule, triggerSource, priorResults);

    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    // Qt follows no redirect under this policy, so the message is not passed on to another
    // address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = message.toUtf8();
    int status = -1;
    try {
        // A named operation: a lambda temporary inside the co_await expression is destroyed twice by g++ 12.
        std::function<QCoro::Task<HttpResponse>(CancellationPtr)> operation = [request, body](CancellationPtr cancel) {
            return externalCallSession().send(request, "POST", body, 0ms, std::move(cancel));
        };
        const HttpResponse response = co_await withHardTimeout(hardTimeout, std::move(operation));
        status = response.status;
    } catch (const std::exception &error) {
        co_return AutomationActionResult::failed(type, QStringLiteral("Publish failed"), QString::fromUtf8(error.what()));
    }
    if (isSuccessStatus(status))
        co_return AutomationActionResult::succeeded(type, QStringLiteral("Sent to ") + topic);
    co_return AutomationActionResult::failed(type, QStringLiteral("HTTP %1").arg(status),
                                             QStringLiteral("ntfy publish returned HTTP %1").arg(status));
}

// The zone, error and targetIP keys are left out when there is no value, rather than sent as null.
QJsonObject AutomationService::webhookBody(const AutomationRule &rule, const QString &triggerSource,
                                           const std::optional<QString> &targetIP,
                                           const QList<AutomationActionResult> &prior, const QDateTime &timestamp)
{
    QJsonArray actions;
    for (const AutomationActionResult &result : prior) {
        QJsonObject item{{QStringLiteral("type"), rawValue(result.actionType)},
                         {QStringLiteral("success"), result.success},
                         {QStringLiteral("detail"), result.detail}};
        if (result.zoneName)
            item.insert(QStringLiteral("zone"), *result.zoneName);
        if (result.errorMessage)
            item.insert(QStringLiteral("error"), *result.errorMessage);
        actions.append(item);
    }
    // The empty check is needed because all_of is true for an empty list; a webhook with no
    // actions before it reports false.
    const bool overall =
        !prior.isEmpty() && std::all_of(prior.begin(), prior.end(), [](const auto &r) { return r.success; });
    QJsonObject body{{QStringLiteral("ruleId"), rule.id},
                     {QStringLiteral("ruleName"), rule.displayName()},
                     {QStringLiteral("triggerType"), rawValue(rule.triggerType)},
                     {QStringLiteral("triggerSource"), triggerSource},
                     {QStringLiteral("timestamp"), JsonCoder<QDateTime>::format(timestamp)},
                     {QStringLiteral("overallSuccess"), overall},
                     {QStringLiteral("actions"), actions}};
    if (targetIP)
        body.insert(QStringLiteral("targetIP"), *targetIP);
    return body;
}

QCoro::Task<AutomationActionResult> AutomationService::executeSendWebhook(AutomationAction action, AutomationRule rule,
                                                                          QString triggerSource,
                                                                          std::optional<QString> targetIP,
                                                                          QList<AutomationActionResult> priorResults)
{
    constexpr auto type = AutomationActionType::sendWebhook;
    const QString text = action.webhookURL.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes too. Valid addresses of other schemes are
    // turned away here.
    if (text.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return AutomationActionResult::failed(type, QStringLiteral("Not configured"),
                                                 QStringLiteral("No valid webhook URL"));

    // The timestamp is the moment the body is built, after the prior actions have ended.
    const QJsonObject body = webhookBody(rule, triggerSource, targetIP, priorResults, m_clock->now());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    int status = -1;
    try {
        std::function<QCoro::Task<HttpResponse>(CancellationPtr)> operation = [request, bytes](CancellationPtr cancel) {
            return externalCallSession().send(request, "POST", bytes, 0ms, std::move(cancel));
        };
        const HttpResponse response = co_await withHardTimeout(hardTimeout, std::move(operation));
        status = response.status;
    } catch (const std::exception &error) {
        co_return AutomationActionResult::failed(type, QStringLiteral("Request failed"), QString::fromUtf8(error.what()));
    }
    // Only the host is named in the result, which keeps the path and query out of it; the whole
    // text stands in when there is no host.
    if (isSuccessStatus(status))
        co_return AutomationActionResult::succeeded(type, QStringLiteral("Sent to ") +
                                                              (url.host().isEmpty() ? text : url.host()));
    co_return AutomationActionResult::failed(type, QStringLiteral("HTTP %1").arg(status),
                                             QStringLiteral("Webhook returned HTTP %1").arg(status));
}
