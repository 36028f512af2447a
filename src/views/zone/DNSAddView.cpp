/*
 * Supplies the shared record sheet with the texts and starting values for a new DNS record, and
 * sends the completed form through the view model. The shorter constructor makes a view model and
 * delegates to the other, which also watches for error messages. In send, the form values become
 * record data, and the answer decides which of two prepared outcomes is told. The request's
 * callback captures copies and not the sheet itself.
 */
#include "views/zone/DNSAddView.h"

#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"

#include <QComboBox>
#include <QTimer>

namespace {

DNSRecordSheet::Setup addSetup()
{
    DNSRecordSheet::Setup setup;
    setup.texts = {QStringLiteral("DNSAddView"), QStringLiteral("Add DNS Record"), QStringLiteral("Create"),
                   QStringLiteral("Creating..."), QStringLiteral("example.com or www.example.com"),
                   QStringLiteral("192.0.2.1 or target.example.com")};
    // value(0) yields an empty string instead of failing if the list of types is empty.
    setup.initial.type = DNSRecordRules::recordTypes().value(0);
    setup.initial.ttl = QStringLiteral("Auto");
    setup.typeEditable = true;
    setup.needsNameAndContent = true;
    setup.look = {UserPreferencesService::shared().getFont(14), false, 72, true, 8};
    return setup;
}

} // namespace

DNSAddView::DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated, QWidget *parent)
    : DNSAddView(std::move(zoneId), std::move(zoneName), std::move(onRecordCreated), std::make_shared<DNSAddViewModel>(),
                 parent)
{
}

// The base is initialised before the members, so it receives its own copy of the shared pointer
// before the last initialiser moves the parameter away. The body must use m_viewModel, as the
// parameter is empty by then.
DNSAddView::DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated,
                       std::shared_ptr<DNSAddViewModel> viewModel, QWidget *parent)
    : DNSRecordSheet(addSetup(), viewModel, parent), m_zoneId(std::move(zoneId)), m_zoneName(std::move(zoneName)),
      m_onRecordCreated(std::move(onRecordCreated)), m_viewModel(std::move(viewModel))
{
    // The outcome tells a failure in the colour of its kind (a "may or may not" is no error); the text is then
    // cleared so the same failure is told again next time.
    connect(m_viewModel.get(), &DNSAddViewModel::errorMessageChanged, this, [this] {
        const auto message = m_viewModel->errorMessage();
        // Clearing the text changes the message too; this test keeps an empty message from
        // starting another timer.
        if (!message || message->isEmpty())
            return;
        QTimer::singleShot(m_errorClearDelay, this, [this] { m_viewModel->setErrorMessage(std::nullopt); });
    });
}

void DNSAddView::setType(const QString &type)
{
    // findText gives -1 for a type that isn't in the list, which the maximum turns into 0, the
    // first entry.
    m_typePicker->setCurrentIndex(std::max(0, m_typePicker->findText(type)));
}

void DNSAddView::send(const QString &token, const DNSRecordRules::FormValues &values)
{
    auto report = outcome(QStringLiteral("DNS record created successfully"), QStringLiteral("Failed to create DNS record"));
    // Made, but its record could not be read: no success is claimed beside the list's own read failing.
    auto reportUnread = outcome(QString::fromUtf8(createdUnreadText), QStringLiteral("Failed to create DNS record"),
                                StatusBarType::info);
    m_viewModel->createDNSRecord(m_zoneId, token, DNSRecordRules::recordData(values),
                                 [report, reportUnread, onCreated = m_onRecordCreated](
                                     bool success, std::optional<DNSRecord> record, std::optional<ToldEnd> error) {
                                     // Success without a record counts as a failure here. The test
                                     // also guards the next line, which reads the record's id only
                                     // when there is one.
                                     const bool created = success && record;
                                     // An empty id marks a record that was made but not read back,
                                     // so the info outcome is told. The record is still handed on,
                                     // with its id empty.
                                     const auto &tell = created && record->id.isEmpty() ? reportUnread : report;
                                     tell(created, error, [onCreated, record] {
                                         if (onCreated)
                                             onCreated(*record);
                                     });
                                 },
                                 DNSAddViewModel::ReadBack{m_zoneName, m_knownRecords});
}
