/*
 * Opens the shared record sheet on an existing DNS record and sends its changes through the view
 * model. The shorter constructor creates the view model and delegates to the other. The record is
 * kept as it was opened, and send uses it both for the request and as the base of the updated
 * record that is handed to the callback.
 */
#include "views/zone/DNSEditView.h"

#include "networking/ChangeOutcome.h"

#include "views/components/FormField.h"

namespace {

DNSRecordSheet::Setup editSetup(const DNSRecord &record)
{
    DNSRecordSheet::Setup setup;
    setup.texts = {QStringLiteral("DNSEditView"), QStringLiteral("Edit DNS Record"), QStringLiteral("Save"),
                   QStringLiteral("Saving..."), QStringLiteral("www.example.com"), QStringLiteral("192.0.2.1")};
    setup.initial = DNSEditViewModel::initialValues(record);
    setup.look = {FormField::labelFont(), true, 88, false, 6};
    return setup;
}

} // namespace

DNSEditView::DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate, QWidget *parent)
    : DNSEditView(record, std::move(zoneId), std::move(onUpdate), std::make_shared<DNSEditViewModel>(), parent)
{
}

// The base is built first and copies the shared pointer; only afterwards does the member
// initialiser move it.
DNSEditView::DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate,
                         std::shared_ptr<DNSEditViewModel> viewModel, QWidget *parent)
    : DNSRecordSheet(editSetup(record), viewModel, parent), m_record(record), m_zoneId(std::move(zoneId)),
      m_onUpdate(std::move(onUpdate)), m_viewModel(std::move(viewModel))
{
}

void DNSEditView::noteMissingToken()
{
    m_viewModel->setErrorMessage(QStringLiteral("Failed to load API token"));
}

void DNSEditView::send(const QString &token, const DNSRecordRules::FormValues &values)
{
    // The opened record's comment goes along with the form values, which the create sheet has no
    // counterpart for.
    const QJsonObject updateData = DNSRecordRules::recordData(values, m_record.comment);
    // The result is built before the request from the values being sent, and captured by value.
    // What onUpdate receives therefore doesn't change if the form is edited while the request
    // runs, and it is not the server's answer.
    const DNSRecord updated = DNSEditViewModel::updatedRecord(m_record, values);
    auto report = outcome(QStringLiteral("DNS record updated successfully"), DNSEditViewModel::updateFailedText);
    m_viewModel->updateDNSRecord(m_record, m_zoneId, token, updateData,
                                 [report, onUpdate = m_onUpdate, updated](bool success, std::optional<ToldEnd> error) {
                                     report(success, error, [onUpdate, updated] {
                                         if (onUpdate)
                                             onUpdate(updated);
                                     });
                                 },
                                 m_record.zoneName.value_or(QString()));
}
