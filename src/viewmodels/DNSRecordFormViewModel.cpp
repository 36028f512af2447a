#include "viewmodels/DNSRecordFormViewModel.h"

DNSRecordFormViewModel::DNSRecordFormViewModel(QObject *parent) : QObject(parent) {}

void DNSRecordFormViewModel::beginRequest()
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
}

void DNSRecordFormViewModel::endRequest(const std::optional<QString> &failure)
{
    if (failure)
        setErrorMessage(failure);
    setIsLoading(false);
}

void DNSRecordFormViewModel::setIsLoading(bool v)
{
    if (m_isLoading == v)
        return;
    m_isLoading = v;
    emit isLoadingChanged();
}

void DNSRecordFormViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}
