/*
 * Carries the state of one request for the record sheets: beginRequest and endRequest change the
 * loading flag and failure text through setters that hand setNotifying the matching change signal.
 */
#include "viewmodels/DNSRecordFormViewModel.h"

#include "viewmodels/NotifyingSetter.h"

DNSRecordFormViewModel::DNSRecordFormViewModel(QObject *parent) : QObject(parent) {}

void DNSRecordFormViewModel::beginRequest()
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
}

void DNSRecordFormViewModel::endRequest(const std::optional<QString> &failure)
{
    // Without a failure the text stays as it is, since beginRequest has already cleared it.
    if (failure)
        setErrorMessage(failure);
    setIsLoading(false);
}

void DNSRecordFormViewModel::setIsLoading(bool v)
{
    setNotifying(this, m_isLoading, v, &DNSRecordFormViewModel::isLoadingChanged);
}

void DNSRecordFormViewModel::setErrorMessage(std::optional<QString> message)
{
    setNotifying(this, m_errorMessage, std::move(message), &DNSRecordFormViewModel::errorMessageChanged);
}
