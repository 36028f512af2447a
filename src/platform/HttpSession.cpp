#include "platform/HttpSession.h"

#include "platform/Cancellation.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TransportError::TransportError(QNetworkReply::NetworkError code, QString text, bool timedOut)
    : m_code(code), m_timedOut(timedOut), m_what(text.toStdString())
{
}

HttpSession::HttpSession(std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout,
                         QObject *parent)
    : QObject(parent), m_requestTimeout(requestTimeout), m_resourceTimeout(resourceTimeout)
{
    m_manager.setAutoDeleteReplies(false);
}

HttpSession &HttpSession::shared()
{
    static HttpSession session(60s, 7 * 24h);
    return session;
}

QCoro::Task<HttpResponse> HttpSession::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                            std::chrono::milliseconds requestCap, std::shared_ptr<Cancellation> cancel)
{
    if (cancel && cancel->isCancelled())
        throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
    // Inactivity limit; Qt reports it as a cancellation, so the timer below tells the two apart.
    request.setTransferTimeout(int(m_requestTimeout.count()));
    auto whole = m_resourceTimeout;
    if (requestCap > 0ms && requestCap < whole)
        whole = requestCap;

    auto *buffer = new QBuffer();
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    // Taken before Qt starts its inactivity timer, so a stall is never measured as shorter than the limit.
    const auto started = std::chrono::steady_clock::now();
    QNetworkReply *raw = m_manager.sendCustomRequest(request, method, buffer);
    buffer->setParent(raw);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    auto timedOut = std::make_shared<bool>(false);
    QTimer wholeTimer;
    wholeTimer.setSingleShot(true);
    QPointer<QNetworkReply> guard(raw);
    QObject::connect(&wholeTimer, &QTimer::timeout, raw, [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    wholeTimer.start(whole);
    QMetaObject::Connection onCancel;
    if (cancel) {
        onCancel = QObject::connect(cancel.get(), &Cancellation::cancelled, raw, [guard] {
            if (guard)
                guard->abort();
        });
    }

    co_await reply.get();
    wholeTimer.stop();
    QObject::disconnect(onCancel);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // Codes below 200 are connection and proxy failures: whatever arrived is not a whole answer.
    if (!statusAttr.isValid() || (error != QNetworkReply::NoError && int(error) < 200)) {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Qt's inactivity timer is coarse and may fire a little early.
        const bool inactivity = error == QNetworkReply::OperationCanceledError && elapsed * 10 >= m_requestTimeout * 9;
        if (cancel && cancel->isCancelled() && !*timedOut)
            throw TransportError(QNetworkReply::OperationCanceledError, cancelledText);
        if (*timedOut || inactivity || error == QNetworkReply::TimeoutError)
            throw TransportError(QNetworkReply::TimeoutError, timedOutText, true);
        throw TransportError(error, reply->errorString());
    }

    HttpResponse response;
    response.status = statusAttr.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}
