/*
 * Builds the form of a bulk delete and starts its run. The constructor fills the column first,
 * then hands it to buildFrame, which creates the footer, and connects the button and the two
 * filters after that. Edits of a filter lead to refreshPrimary, which decides whether the button
 * can be pressed. A press leads to deleteDNSRecords, which checks again and passes the filters to
 * the view model, with a completion from the base class that lists the zones that failed.
 */
#include "views/bulk/BulkDNSDeleteView.h"

#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalFooterButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

BulkDNSDeleteView::BulkDNSDeleteView(QStringList selectedZoneIds, QList<Zone> allZones,
                                     std::function<void()> onComplete, QWidget *parent)
    : BulkDNSSheet(std::move(selectedZoneIds), std::move(allZones), std::move(onComplete), parent),
      m_viewModel(std::make_shared<BulkDNSDeleteViewModel>())
{
    auto &prefs = UserPreferencesService::shared();
    QWidget *content = nullptr;
    QVBoxLayout *layout = contentColumn(&content);

    QVBoxLayout *infoLayout = nullptr;
    // The box hands back its layout through infoLayout, so the warning can be appended below the
    // description.
    layout->addWidget(selectionInfo(DesignSystem::color(DesignSystem::Color::red, 0.1),
                                    DesignSystem::systemFont(13, QFont::DemiBold),
                                    QStringLiteral("Delete DNS records matching the criteria below from all selected "
                                                   "zones. Use '@' in the name field to match each zone's domain name. "
                                                   "Leave fields empty to match all."),
                                    DesignSystem::systemFont(12), &infoLayout));
    auto *warning = new KitLabel(QStringLiteral("⚠️ This action cannot be undone!"));
    warning->setFont(prefs.getSemiboldFont(14));
    warning->setRole(DesignSystem::Color::red);
    infoLayout->addWidget(warning);

    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(8, 8, 8, 8);
    formLayout->setSpacing(20);
    m_name = textField(exampleDomain() + QStringLiteral(" or @ (leave empty for all)"));
    m_type = searchTypePicker();
    formLayout->addWidget(formRow(QStringLiteral("Name"), m_name,
                                  QStringLiteral("Use '@' to match zone's domain name. Leave empty to match all names."),
                                  true));
    formLayout->addWidget(formRow(QStringLiteral("Type"), m_type));
    layout->addWidget(form);
    layout->addStretch(1);

    // Needs m_name and m_type set: buildFrame ends with refreshPrimary, which already reads both.
    buildFrame(QStringLiteral("Delete Bulk DNS"), content, QStringLiteral("Delete DNS Records"),
               QStringLiteral("trash.fill"), true, m_viewModel);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, &BulkDNSDeleteView::deleteDNSRecords);
    connect(m_name, &QLineEdit::textChanged, this, &BulkDNSDeleteView::refreshPrimary);
    connect(m_type, &QComboBox::currentIndexChanged, this, &BulkDNSDeleteView::refreshPrimary);
    refreshPrimary();
}

QString BulkDNSDeleteView::recordName() const { return m_name->text(); }
void BulkDNSDeleteView::setRecordName(const QString &name) { m_name->setText(name); }
QString BulkDNSDeleteView::recordType() const { return m_type->currentData().toString(); }

void BulkDNSDeleteView::setRecordType(const QString &type)
{
    const int index = m_type->findData(type);
    // findData gives -1 for a type the picker does not list, which selects index 0, "All Types";
    // recordType() is then empty and the type no longer narrows the match.
    m_type->setCurrentIndex(index < 0 ? 0 : index);
}

void BulkDNSDeleteView::refreshPrimary()
{
    // The base class declares refreshPrimary for its own calls, so it tolerates a call before the
    // footer or the name field exists.
    if (!m_footer || !m_name)
        return;
    // One filter is enough: an empty name with type MX enables the button, while both empty would
    // match every record and disables it.
    m_footer->setPrimaryDisabled(recordName().isEmpty() && recordType().isEmpty());
}

void BulkDNSDeleteView::deleteDNSRecords()
{
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    // The method is public and can be called without the button, so the button's condition is
    // tested here too.
    if (recordName().isEmpty() && recordType().isEmpty()) {
        toastError(QStringLiteral("Please provide at least a name or type to match"));
        return;
    }
    const QString name = recordName();
    const QString type = recordType();
    // An empty field goes out as nullopt, meaning no filter, and not as an empty string to compare
    // with. '@' is passed on as typed.
    m_viewModel->deleteDNSRecordsForZones(m_selectedZoneIds, m_selectedZones, *token,
                                          name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                                          type.isEmpty() ? std::nullopt : std::optional<QString>(type),
                                          makeCompletion(QString()));
}
