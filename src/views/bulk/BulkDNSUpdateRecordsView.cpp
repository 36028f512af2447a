/*
 * Builds the form of a bulk update, which has two parts: criteria that find the records, and the
 * values to write into them. The constructor creates both parts before buildFrame makes the
 * footer, then connects the button and the watched fields. Edits pass through refreshPrimary to
 * the shared refreshRecordFields, with the search name as the required field. A press runs
 * updateDNSRecords, which checks the token and the two mandatory fields before it hands the run to
 * the view model.
 */
#include "views/bulk/BulkDNSUpdateRecordsView.h"

#include "services/UserPreferencesService.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

BulkDNSUpdateRecordsView::BulkDNSUpdateRecordsView(QStringList selectedZoneIds, QList<Zone> allZones,
                                                   std::function<void()> onComplete, QWidget *parent)
    : BulkDNSSheet(std::move(selectedZoneIds), std::move(allZones), std::move(onComplete), parent),
      m_viewModel(std::make_shared<BulkDNSUpdateRecordsViewModel>())
{
    QWidget *content = nullptr;
    QVBoxLayout *layout = contentColumn(&content);

    layout->addWidget(selectionInfo(primaryTint(), DesignSystem::systemFont(13, QFont::DemiBold),
                                    QStringLiteral("Update existing DNS records matching the search criteria below. "
                                                   "Use '@' in fields to automatically use each zone's domain name."),
                                    DesignSystem::systemFont(12)));

    auto *search = new ModalSection(QStringLiteral("Search Criteria (to find records to update)"));
    search->contentLayout()->setSpacing(20);
    m_searchName = textField(exampleDomain() + QStringLiteral(" or @ (required)"));
    m_searchType = searchTypePicker();
    search->contentLayout()->addWidget(formRow(
        QStringLiteral("Search Name"), m_searchName,
        QStringLiteral("Required: Records matching this name will be updated. Use '@' to match zone's domain name."), true));
    search->contentLayout()->addWidget(formRow(QStringLiteral("Search Type"), m_searchType));
    layout->addWidget(search);

    auto *values = new ModalSection(QStringLiteral("New Values (to update records with)"));
    values->contentLayout()->setSpacing(20);
    // The record rows are made by the base class; m_fields keeps the pointers that the refresh and
    // the checks below use.
    m_fields = addRecordFields(values->contentLayout());
    layout->addWidget(values);
    layout->addStretch(1);

    // Comes after both sections, because it calls refreshPrimary at its end, which reads
    // m_searchName and m_fields.
    buildFrame(QStringLiteral("Update Bulk DNS"), content, QStringLiteral("Update DNS Records"),
               QStringLiteral("checkmark.circle.fill"), false, m_viewModel);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, &BulkDNSUpdateRecordsView::updateDNSRecords);
    // The search type is not watched: it is an optional filter, and the button does not depend on
    // it.
    watchRecordFields(m_fields, m_searchName);
    refreshPrimary();
}

QString BulkDNSUpdateRecordsView::searchName() const { return m_searchName->text(); }
void BulkDNSUpdateRecordsView::setSearchName(const QString &name) { m_searchName->setText(name); }
QString BulkDNSUpdateRecordsView::searchType() const { return m_searchType->currentData().toString(); }

void BulkDNSUpdateRecordsView::setSearchType(const QString &type)
{
    const int index = m_searchType->findData(type);
    // A type the picker does not list gives -1 and falls back to "All Types", so searchType()
    // becomes empty and the search covers each type.
    m_searchType->setCurrentIndex(index < 0 ? 0 : index);
}

void BulkDNSUpdateRecordsView::refreshPrimary()
{
    // It is the search name that has to be filled here, not the name among the new values.
    refreshRecordFields(m_fields, m_searchName);
}

// The checks run in order and stop at the first that fails, so a press with both search name and
// content blank tells of the search name alone. They repeat the button's condition for calls that
// do not come from the button.
void BulkDNSUpdateRecordsView::updateDNSRecords()
{
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    if (searchName().isEmpty()) {
        toastError(QStringLiteral("Search name is required to find records to update"));
        return;
    }
    if (m_fields.content->text().isEmpty()) {
        toastError(QStringLiteral("Please provide content for the DNS record"));
        return;
    }
    const QString type = searchType();
    // "All Types" goes out as nullopt, so the search is by name alone; with MX chosen, the type is
    // passed as a second criterion. The completion has an empty fallback, so the failed zones are
    // listed when the model has an error message to head them.
    m_viewModel->updateDNSRecordsForZones(m_selectedZoneIds, m_selectedZones, *token, searchName(),
                                          type.isEmpty() ? std::nullopt : std::optional<QString>(type), updateData(),
                                          makeCompletion(QString()));
}
