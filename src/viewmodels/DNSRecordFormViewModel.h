#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// What the models behind the add and edit record sheets share: the loading flag of the one request a
// sheet sends and the text of its failure. The sheet clears the text after announcing it.
class DNSRecordFormViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    explicit DNSRecordFormViewModel(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessage(std::optional<QString> message);

signals:
    void isLoadingChanged();
    void errorMessageChanged();
    // The change got no answer of the API's own and what the zone holds could not be read: it may or may
    // not have been made, and only the zone's records read again show which. `sent` is the request body.
    void changeUnsettled(const QJsonObject &sent);

protected:
    // Loading on, the last failure cleared.
    void beginRequest();
    // The failure (if any) published first, then loading off.
    void endRequest(const std::optional<QString> &failure);

private:
    void setIsLoading(bool v);

    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
};
