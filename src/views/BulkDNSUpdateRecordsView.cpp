/*
 * Builds a form in two parts, the criteria that find existing records and the values to write to
 * them, and hands both to the view model for the selected zones. The widgets themselves hold the
 * state: the getters read them and the setters write them, so a programmatic change passes through
 * the same signals as typing. refreshPrimary derives the button and the priority row from the
 * current input, and updateDNSRecords checks the input again before starting.
 */
#include "views/BulkDNSUpdateRecordsView.h"

#include "services/UserPreferencesService.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

// The input widgets are made before buildFrame, and the signals are connected after it because the
// first connection needs m_footer.
BulkDNSUpdateRecordsView::BulkDNSUpdateRecordsView(QStringList selectedZoneIds, QList<Zone> allZones,
                                                   std::function<void()> onComplete, QWidget *parent)
    : BulkDNSSheet(std::move(selectedZoneIds), std::move(allZones), std::move(onComplete), parent),
      m_viewModel(std::make_shared<BulkDNSUpdateRecordsViewModel>())
{
    auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    QColor fill = prefs.getPrimaryColor();
    fill.setAlphaF(0.1);
    layout->addWidget(infoBox(fill, QStringLiteral("Selected Zones: %1").arg(m_selectedZones.size()),
                              DesignSystem::systemFont(13, QFont::DemiBold),
                              QStringLiteral("Update existing DNS records matching the search criteria below. Use '@' "
                                             "in fields to automatically use each zone's domain name."),
                              DesignSystem::systemFont(12)));

    auto *search = new ModalSection(QStringLiteral("Search Criteria (to find records to update)"));
    search->contentLayout()->setSpacing(20);
    m_searchName = textField(exampleDomain() + QStringLiteral(" or @ (required)"));
    // The two lists run in parallel, label and value: "All Types" is paired with an empty value,
    // and the record types stand for themselves. An entry added to one list must be added to the
    // other at the same position.
    QStringList typeOptions{QStringLiteral("All Types")};
    QStringList typeValues{QString()};
    typeOptions << recordTypes();
    typeValues << recordTypes();
    m_searchType = typePicker(typeOptions, typeValues);
    search->contentLayout()->addWidget(formRow(
        QStringLiteral("Search Name"), m_searchName,
        QStringLiteral("Required: Records matching this name will be updated. Use '@' to match zone's domain name."), true));
    search->contentLayout()->addWidget(formRow(QStringLiteral("Search Type"), m_searchType));
    layout->addWidget(search);

    const QString hint = QStringLiteral("Use '@' to use zone's domain name (e.g. @ → %1)").arg(exampleDomain());
    auto *values = new ModalSection(QStringLiteral("New Values (to update records with)"));
    values->contentLayout()->setSpacing(20);
    m_name = textField(exampleDomain() + QStringLiteral(" or @"));
    // This picker has no "All Types" entry, since the new values need one definite type.
    m_type = typePicker(recordTypes(), recordTypes());
    m_content = textField(exampleAddress() + QStringLiteral(" or @"));
    m_ttl = textField(QStringLiteral("1"));
    // Filled in as real text, so an untouched form reports a TTL of "1". The priority field is
    // given no text here.
    m_ttl->setText(QStringLiteral("1"));
    m_proxied = new QCheckBox;
    m_priority = textField(QStringLiteral("10"));
    m_comment = textField(QStringLiteral("Optional comment"));
    values->contentLayout()->addWidget(formRow(QStringLiteral("Name"), m_name, hint, true));
    values->contentLayout()->addWidget(formRow(QStringLiteral("Type"), m_type));
    values->contentLayout()->addWidget(formRow(QStringLiteral("Content"), m_content, hint, true));
    values->contentLayout()->addWidget(formRow(QStringLiteral("TTL"), m_ttl));
    values->contentLayout()->addWidget(formRow(QStringLiteral("Proxied"), m_proxied));
    // The whole row is kept, not just the field, so that refreshPrimary can hide the label along
    // with it.
    m_priorityRow = formRow(QStringLiteral("Priority"), m_priority);
    values->contentLayout()->addWidget(m_priorityRow);
    values->contentLayout()->addWidget(formRow(QStringLiteral("Comment"), m_comment, {}, true));
    layout->addWidget(values);
    layout->addStretch(1);

    buildFrame(QStringLiteral("Update Bulk DNS"), content, QStringLiteral("Update DNS Records"),
               QStringLiteral("checkmark.circle.fill"), false, m_viewModel);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, &BulkDNSUpdateRecordsView::updateDNSRecords);
    connect(m_searchName, &QLineEdit::textChanged, this, &BulkDNSUpdateRecordsView::refreshPrimary);
    connect(m_content, &QLineEdit::textChanged, this, &BulkDNSUpdateRecordsView::refreshPrimary);
    connect(m_type, &QComboBox::currentIndexChanged, this, &BulkDNSUpdateRecordsView::refreshPrimary);
    // Brings the button and the priority row in line with the starting values, for which none of
    // the signals connected above has fired.
    refreshPrimary();
}

QString BulkDNSUpdateRecordsView::searchName() const { return m_searchName->text(); }
void BulkDNSUpdateRecordsView::setSearchName(const QString &name) { m_searchName->setText(name); }
// Reads the item's data rather than its label; the label would give "All Types" where callers
// expect an empty string.
QString BulkDNSUpdateRecordsView::searchType() const { return m_searchType->currentData().toString(); }

void BulkDNSUpdateRecordsView::setSearchType(const QString &type)
{
    const int index = m_searchType->findData(type);
    // findData gives -1 for a type that is not in the list, and the choice then falls back to
    // entry 0, "All Types". An unknown type therefore widens the search instead of leaving the
    // earlier filter in place.
    m_searchType->setCurrentIndex(index < 0 ? 0 : index);
}

BulkDNSRules::FormValues BulkDNSUpdateRecordsView::formValues() const
{
    // The values are matched to the struct by position. Most are strings, so two of them swapped
    // would still compile and end up in the wrong fields.
    return {m_name->text(),   m_type->currentText(), m_content->text(), m_ttl->text(),
            m_proxied->isChecked(), m_priority->text(), m_comment->text()};
}

void BulkDNSUpdateRecordsView::setFormValues(const BulkDNSRules::FormValues &values)
{
    // Changing the content text or the type runs refreshPrimary through the connected signals, so
    // the button and the priority row follow without a call here.
    m_name->setText(values.name);
    m_type->setCurrentText(values.type);
    m_content->setText(values.content);
    m_ttl->setText(values.ttl);
    m_proxied->setChecked(values.proxied);
    m_priority->setText(values.priority);
    m_comment->setText(values.comment);
}

void BulkDNSUpdateRecordsView::refreshPrimary()
{
    // The footer and the fields come into being at different moments of construction; until both
    // exist there is nothing to update.
    if (!m_footer || !m_searchName)
        return;
    // The search name and the new content are what the button waits for; an empty new name does
    // not disable it.
    m_footer->setPrimaryDisabled(m_searchName->text().isEmpty() || m_content->text().isEmpty());
    // Hiding the row does not clear it: formValues still returns the priority text, and it
    // reappears when a priority type is chosen again.
    m_priorityRow->setVisible(DNSRecordRules::isPriorityType(m_type->currentText()));
}

// This method is public and can be called without the button, so it repeats the conditions
// refreshPrimary uses to disable it. The checks run in order and the first that fails ends the
// call, so at most one complaint about the input is shown.
void BulkDNSUpdateRecordsView::updateDNSRecords()
{
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    if (searchName().isEmpty()) {
        toastError(QStringLiteral("Search name is required to find records to update"));
        return;
    }
    if (m_content->text().isEmpty()) {
        toastError(QStringLiteral("Please provide content for the DNS record"));
        return;
    }
    const QString type = searchType();
    // An empty search type is passed as no value, meaning no filter by type. The form is read at
    // this moment, so later edits do not alter the values handed over.
    m_viewModel->updateDNSRecordsForZones(m_selectedZoneIds, m_selectedZones, *token, searchName(),
                                          type.isEmpty() ? std::nullopt : std::optional<QString>(type), updateData(),
                                          makeCompletion(QString()));
}
