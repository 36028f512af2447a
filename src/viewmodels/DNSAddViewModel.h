#pragma once

#include "models/DNSRecord.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The request behind the "Add DNS Record" sheet: creates one record and holds the loading and error
// state. Owned by std::shared_ptr: a running request keeps the model (and its completion) alive after
// the sheet is gone, so the follow-ups of a create still run.
class DNSAddViewModel : public QObject, public std::enable_shared_from_this<DNSAddViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    // (success, created record, failure text): the record on success, the text otherwise.
    using Completion = std::function<void(bool success, std::optional<DNSRecord> record, std::optional<QString> error)>;

    explicit DNSAddViewModel(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // The sheet clears the text after announcing it.
    void setErrorMessage(std::optional<QString> message);

    // Sends the record dictionary. Returns at once; `completion` runs once on the main thread.
    void createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                         Completion completion);

signals:
    void isLoadingChanged();
    void errorMessageChanged();

private:
    void setIsLoading(bool v);

    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
};
