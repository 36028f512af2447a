/*
 * Builds a single form describing one DNS record and passes it to the view model, which applies it
 * to the selected zones. There are no search criteria here: the record's own name, type and
 * content are the whole input. Edits to the name, content or type run refreshPrimary, which sets
 * the state of the button and the priority row, and pressing the button runs createDNSRecords with
 * the form as it then stands.
 */
#include "views/BulkDNSUpdateView.h"

#include "services/UserPreferencesService.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/components/ModalFooterButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

// The order of the steps matters: the fields come first, then buildFrame, then the connections,
// which use m_footer as well as the fields.
BulkDNSUpdateView::BulkDNSUpdateView(QStringList selectedZoneIds, QList<Zone> allZones,
                                     std::function<void()> onComplete, QWidget *parent)
    : BulkDNSSheet(std::move(selectedZoneIds), std::move(allZones), std::move(onComplete), parent),
      m_viewModel(std::make_shared<BulkDNSUpdateViewModel>())
{
    auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    QColor fill = prefs.getPrimaryColor();
    // One tenth opacity leaves the box a light tint of the user's primary colour.
    fill.setAlphaF(0.1);
    layout->addWidget(infoBox(fill, QStringLiteral("Selected Zones: %1").arg(m_selectedZones.size()),
                              prefs.getSemiboldFont(18),
                              QStringLiteral("This will create/update DNS records in all selected zones. Use '@' in "
                                             "the name or content fields to automatically use each zone's domain name."),
                              prefs.getFont(14)));

    const QString hint = QStringLiteral("Use '@' to use zone's domain name (e.g. @ → %1)").arg(exampleDomain());
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(8, 8, 8, 8);
    formLayout->setSpacing(20);
    m_name = textField(exampleDomain() + QStringLiteral(" or @"));
    m_type = typePicker(recordTypes(), recordTypes());
    m_content = textField(exampleAddress() + QStringLiteral(" or @"));
    m_ttl = textField(QStringLiteral("1"));
    // Real text, so a form left alone already carries a TTL of "1".
    m_ttl->setText(QStringLiteral("1"));
    m_proxied = new QCheckBox;
    m_priority = textField(QStringLiteral("10"));
    m_comment = textField(QStringLiteral("Optional comment"));
    // Object names let the fields be looked up from outside with findChild or addressed in a style
    // sheet; renaming one breaks such lookups without a compile error.
    m_name->setObjectName(QStringLiteral("nameField"));
    m_type->setObjectName(QStringLiteral("typePicker"));
    m_content->setObjectName(QStringLiteral("contentField"));
    m_ttl->setObjectName(QStringLiteral("ttlField"));
    m_priority->setObjectName(QStringLiteral("priorityField"));
    m_comment->setObjectName(QStringLiteral("commentField"));
    formLayout->addWidget(formRow(QStringLiteral("Name"), m_name, hint, true));
    formLayout->addWidget(formRow(QStringLiteral("Type"), m_type));
    formLayout->addWidget(formRow(QStringLiteral("Content"), m_content, hint, true));
    formLayout->addWidget(formRow(QStringLiteral("TTL"), m_ttl));
    formLayout->addWidget(formRow(QStringLiteral("Proxied"), m_proxied));
    // Kept as a member so that the label and the field can be shown or hidden together when the
    // type changes.
    m_priorityRow = formRow(QStringLiteral("Priority"), m_priority);
    formLayout->addWidget(m_priorityRow);
    formLayout->addWidget(formRow(QStringLiteral("Comment"), m_comment, {}, true));
    layout->addWidget(form);
    layout->addStretch(1);

    buildFrame(QStringLiteral("Add Bulk DNS"), content, QStringLiteral("Create DNS Records"),
               QStringLiteral("checkmark.circle.fill"), false, m_viewModel);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, &BulkDNSUpdateView::createDNSRecords);
    connect(m_name, &QLineEdit::textChanged, this, &BulkDNSUpdateView::refreshPrimary);
    connect(m_content, &QLineEdit::textChanged, this, &BulkDNSUpdateView::refreshPrimary);
    connect(m_type, &QComboBox::currentIndexChanged, this, &BulkDNSUpdateView::refreshPrimary);
    // Filling in the TTL above fired no connected signal, so the first state of the button and the
    // priority row has to be set by hand.
    refreshPrimary();
}

BulkDNSRules::FormValues BulkDNSUpdateView::formValues() const
{
    // Filled by position, so the order here must follow the fields of FormValues: name, type,
    // content, TTL, proxied, priority, comment.
    return {m_name->text(),   m_type->currentText(), m_content->text(), m_ttl->text(),
            m_proxied->isChecked(), m_priority->text(), m_comment->text()};
}

void BulkDNSUpdateView::setFormValues(const BulkDNSRules::FormValues &values)
{
    m_name->setText(values.name);
    // In a combo box that is not editable, a text missing from the list changes nothing, so the
    // earlier type stays chosen.
    m_type->setCurrentText(values.type);
    m_content->setText(values.content);
    m_ttl->setText(values.ttl);
    m_proxied->setChecked(values.proxied);
    m_priority->setText(values.priority);
    m_comment->setText(values.comment);
}

void BulkDNSUpdateView::refreshPrimary()
{
    // Returns early while the footer or the name field has not been made yet.
    if (!m_footer || !m_name)
        return;
    // One missing value is enough to disable the button: a name without content, or content
    // without a name, cannot be submitted with it.
    m_footer->setPrimaryDisabled(m_name->text().isEmpty() || m_content->text().isEmpty());
    // Only the visibility changes; a priority typed earlier is kept while another type is chosen,
    // and formValues goes on returning it.
    m_priorityRow->setVisible(DNSRecordRules::isPriorityType(m_type->currentText()));
}

void BulkDNSUpdateView::createDNSRecords()
{
    // Without a token the call ends here, before the view model is involved.
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    // The record is built once and handed over for the whole selection; an '@' in it is meant to
    // become each zone's own domain name.
    m_viewModel->updateDNSForZones(m_selectedZoneIds, m_selectedZones, *token, recordData(),
                                   makeCompletion(QStringLiteral("Some updates failed")));
}
