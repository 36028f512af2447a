#include "views/zone/DNSEditView.h"

#include "config/DesignSystem.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "views/ModalFieldBackground.h"
#include "views/components/FormField.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"
#include "views/zone/RecordSwitch.h"
#include "views/zone/SheetLoadingOverlay.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FormField::labelFont());
    label->setFixedWidth(FormField::labelWidth);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, DesignSystem::color(C::secondaryLabel));
    label->setPalette(pal);
    return label;
}

QWidget *row(QLabel *label, QWidget *control, bool stretchControl, Qt::Alignment align = Qt::AlignVCenter)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label, 0, align);
    layout->addWidget(control, stretchControl ? 1 : 0, align);
    if (!stretchControl)
        layout->addStretch(1);
    return w;
}

} // namespace

DNSEditView::DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate, QWidget *parent)
    : DNSEditView(record, std::move(zoneId), std::move(onUpdate), std::make_shared<DNSEditViewModel>(), parent)
{
}

DNSEditView::DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate,
                         std::shared_ptr<DNSEditViewModel> viewModel, QWidget *parent)
    : ModalSheet(parent), m_record(record), m_zoneId(std::move(zoneId)), m_onUpdate(std::move(onUpdate)),
      m_viewModel(std::move(viewModel)), m_initial(DNSEditViewModel::initialValues(record))
{
    setObjectName(QStringLiteral("DNSEditView"));
    build();
    connect(m_viewModel.get(), &DNSEditViewModel::isLoadingChanged, this, &DNSEditView::refreshState);
    refreshState();
}

void DNSEditView::build()
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();
    const QFont font = FormField::labelFont();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *info = new ModalSection(QStringLiteral("Record Information"), nullptr, content);
    m_name = new FormField(QStringLiteral("Name"), m_initial.name, QStringLiteral("www.example.com"), content);
    m_name->setObjectName(QStringLiteral("nameField"));
    info->contentLayout()->addWidget(m_name);

    auto *typeText = new QLabel(m_initial.type, content);
    typeText->setObjectName(QStringLiteral("typeText"));
    typeText->setTextFormat(Qt::PlainText);
    typeText->setFont(font);
    typeText->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                           " padding: 8px 12px; }")
                                .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                     DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                     DesignSystem::color(C::separator).name(QColor::HexArgb)));
    info->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Type"), content), typeText, false));

    m_content = new FormField(QStringLiteral("Content"), m_initial.content, QStringLiteral("192.0.2.1"), content);
    m_content->setObjectName(QStringLiteral("contentField"));
    info->contentLayout()->addWidget(m_content);
    column->addWidget(info);

    const auto textField = [&](const QString &objectName, const QString &value, const QString &placeholder) {
        auto *field = new QLineEdit(value, content);
        field->setObjectName(objectName);
        field->setPlaceholderText(placeholder);
        field->setFont(font);
        modalFieldBackground(field, accent);
        return field;
    };

    auto *settings = new ModalSection(QStringLiteral("Settings"), nullptr, content);
    m_ttl = textField(QStringLiteral("ttlField"), m_initial.ttl, QStringLiteral("1"));
    settings->contentLayout()->addWidget(row(rowLabel(QStringLiteral("TTL"), content), m_ttl, true));

    // The rows that depend on the type never change while the sheet is open.
    if (DNSRecordRules::isProxiableType(m_initial.type)) {
        m_proxied = new RecordSwitch(accent, content);
        m_proxied->setObjectName(QStringLiteral("proxiedSwitch"));
        m_proxied->setChecked(m_initial.proxied);
        settings->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Proxied"), content), m_proxied, false));
    }
    if (DNSRecordRules::isPriorityType(m_initial.type)) {
        m_priority = textField(QStringLiteral("priorityField"), m_initial.priority, QStringLiteral("10"));
        settings->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Priority"), content), m_priority, true));
    }

    m_comment = new QPlainTextEdit(m_initial.comment, content);
    m_comment->setObjectName(QStringLiteral("commentEditor"));
    m_comment->setFont(font);
    m_comment->setTabChangesFocus(true);
    m_comment->setFixedHeight(88);
    m_comment->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                            " padding: 8px; }")
                                 .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                      DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                      DesignSystem::color(C::separator).name(QColor::HexArgb)));
    auto *commentLabel = rowLabel(QStringLiteral("Comment"), content);
    commentLabel->setContentsMargins(0, 8, 0, 0);
    settings->contentLayout()->addWidget(row(commentLabel, m_comment, true, Qt::AlignTop));
    column->addWidget(settings);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Save"), QString(), false, false, false,
                                      accent, [this] { cancel(); }, [this] { saveRecord(); });
    setContainer(new ModalContainer(QStringLiteral("Edit DNS Record"), [this] { cancel(); }, content, m_footer));

    // Return in a field must not press a footer button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_overlay = new SheetLoadingOverlay(QStringLiteral("Saving..."), this);
}

DNSRecordRules::FormValues DNSEditView::values() const
{
    DNSRecordRules::FormValues v = m_initial;
    v.name = m_name->value();
    v.content = m_content->value();
    v.ttl = m_ttl->text();
    if (m_proxied)
        v.proxied = m_proxied->isChecked();
    if (m_priority)
        v.priority = m_priority->text();
    v.comment = m_comment->toPlainText();
    return v;
}

void DNSEditView::saveRecord()
{
    if (m_viewModel->isLoading())
        return;
    const auto token = KeychainService::cachedToken();
    if (!token) {
        m_viewModel->setErrorMessage(QStringLiteral("Failed to load API token"));
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    const auto v = values();
    const QJsonObject updateData = DNSRecordRules::recordData(v, m_record.comment);
    const DNSRecord updated = DNSEditViewModel::updatedRecord(m_record, v);

    // The completion may run after the sheet is gone: it holds what it needs and checks the sheet.
    QPointer<DNSEditView> sheet(this);
    const auto onUpdate = m_onUpdate;
    const auto delay = m_followUpDelay;
    m_viewModel->updateDNSRecord(
        m_record.id, m_zoneId, *token, updateData,
        [sheet, onUpdate, delay, updated](bool success, std::optional<QString> error) {
            if (!success) {
                StatusBarService::shared().show(error.value_or(DNSEditViewModel::updateFailedText), StatusBarType::error,
                                                4.0);
                return;
            }
            StatusBarService::shared().show(QStringLiteral("DNS record updated successfully"), StatusBarType::success, 4.0);
            QTimer::singleShot(delay, QCoreApplication::instance(), [sheet, onUpdate, updated] {
                if (onUpdate)
                    onUpdate(updated);
                if (sheet)
                    sheet->accept();
            });
        });
}

void DNSEditView::cancel()
{
    if (m_viewModel->isLoading())
        return;
    reject();
}

bool DNSEditView::isLoadingOverlayShown() const
{
    return !m_overlay->isHidden();
}

void DNSEditView::refreshState()
{
    const bool loading = m_viewModel->isLoading();
    setBusy(loading);
    if (container())
        container()->setEnabled(!loading);
    m_footer->setLoading(loading);
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
}
