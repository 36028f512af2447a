/*
 * Builds the form for one DNS record and, when the primary button is pressed, hands that record to
 * the view model for the selected zones. The constructor fills m_fields first, because the
 * watching and refreshing that follow work on those fields. A press runs createDNSRecords(), which
 * stops early when there is no token and otherwise starts the run with the form's current values.
 */
#include "views/bulk/BulkDNSUpdateView.h"

#include "services/UserPreferencesService.h"
#include "views/components/ModalFooterButtons.h"

#include <QVBoxLayout>

BulkDNSUpdateView::BulkDNSUpdateView(QStringList selectedZoneIds, QList<Zone> allZones,
                                     std::function<void()> onComplete, QWidget *parent)
    : BulkDNSSheet(std::move(selectedZoneIds), std::move(allZones), std::move(onComplete), parent),
      m_viewModel(std::make_shared<BulkDNSUpdateViewModel>())
{
    auto &prefs = UserPreferencesService::shared();
    QWidget *content = nullptr;
    QVBoxLayout *layout = contentColumn(&content);

    layout->addWidget(selectionInfo(primaryTint(), prefs.getSemiboldFont(18),
                                    QStringLiteral("This will create/update DNS records in all selected zones. Use '@' "
                                                   "in the name or content fields to automatically use each zone's "
                                                   "domain name."),
                                    prefs.getFont(14)));

    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(8, 8, 8, 8);
    formLayout->setSpacing(20);
    m_fields = addRecordFields(formLayout);
    layout->addWidget(form);
    layout->addStretch(1);

    buildFrame(QStringLiteral("Add Bulk DNS"), content, QStringLiteral("Create DNS Records"),
               QStringLiteral("checkmark.circle.fill"), false, m_viewModel);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, &BulkDNSUpdateView::createDNSRecords);
    watchRecordFields(m_fields, m_fields.name);
    // Sets the starting state from here because a virtual call made inside the base constructor
    // would not reach this class's override.
    refreshPrimary();
}

void BulkDNSUpdateView::refreshPrimary()
{
    refreshRecordFields(m_fields, m_fields.name);
}

void BulkDNSUpdateView::createDNSRecords()
{
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    // recordData() reads the fields at this moment, so typing after the press does not change the
    // record handed over.
    m_viewModel->updateDNSForZones(m_selectedZoneIds, m_selectedZones, *token, recordData(),
                                   makeCompletion(QStringLiteral("Some updates failed")));
}
