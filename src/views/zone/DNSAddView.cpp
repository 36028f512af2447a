#include "views/zone/DNSAddView.h"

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

#include <QComboBox>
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

QLabel *rowLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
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

DNSAddView::DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated, QWidget *parent)
    : DNSAddView(std::move(zoneId), std::move(zoneName), std::move(onRecordCreated), std::make_shared<DNSAddViewModel>(),
                 parent)
{
}

DNSAddView::DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated,
                       std::shared_ptr<DNSAddViewModel> viewModel, QWidget *parent)
    : ModalSheet(parent), m_zoneId(std::move(zoneId)), m_zoneName(std::move(zoneName)),
      m_onRecordCreated(std::move(onRecordCreated)), m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("DNSAddView"));
    build();
    connect(m_viewModel.get(), &DNSAddViewModel::isLoadingChanged, this, &DNSAddView::refreshState);
    // Announces a failure, then clears the text so the same failure is announced again next time.
    connect(m_viewModel.get(), &DNSAddViewModel::errorMessageChanged, this, [this] {
        const auto message = m_viewModel->errorMessage();
        if (!message || message->isEmpty())
            return;
        StatusBarService::shared().show(*message, StatusBarType::error, 4.0);
        QTimer::singleShot(m_errorClearDelay, this, [this] { m_viewModel->setErrorMessage(std::nullopt); });
    });
    refreshTypeRows();
    refreshState();
}

void DNSAddView::build()
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();
    const QFont font = prefs.getFont(14);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    const auto textField = [&](const QString &objectName, const QString &placeholder) {
        auto *field = new QLineEdit(content);
        field->setObjectName(objectName);
        field->setPlaceholderText(placeholder);
        field->setFont(font);
        modalFieldBackground(field, accent);
        return field;
    };

    auto *info = new ModalSection(QStringLiteral("Record Information"), nullptr, content);
    m_name = textField(QStringLiteral("nameField"), QStringLiteral("example.com or www.example.com"));
    info->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Name"), font, content), m_name, true));

    m_type = new QComboBox(content);
    m_type->setObjectName(QStringLiteral("typePicker"));
    m_type->addItems(DNSRecordRules::recordTypes());
    m_type->setFont(font);
    m_type->setFocusPolicy(Qt::NoFocus); // it never shows focus
    m_type->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                         " padding: 8px 12px; }")
                              .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb), accent.name(QColor::HexArgb),
                                   DesignSystem::color(C::separator).name(QColor::HexArgb)));
    m_type->setMinimumWidth(140);
    connect(m_type, &QComboBox::currentTextChanged, this, &DNSAddView::refreshTypeRows);
    info->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Type"), font, content), m_type, false));

    m_content = textField(QStringLiteral("contentField"), QStringLiteral("192.0.2.1 or target.example.com"));
    info->contentLayout()->addWidget(row(rowLabel(QStringLiteral("Content"), font, content), m_content, true));
    column->addWidget(info);

    auto *settings = new ModalSection(QStringLiteral("Settings"), nullptr, content);
    m_ttl = textField(QStringLiteral("ttlField"), QStringLiteral("1"));
    m_ttl->setText(QStringLiteral("1"));
    settings->contentLayout()->addWidget(row(rowLabel(QStringLiteral("TTL"), font, content), m_ttl, true));

    m_proxied = new RecordSwitch(accent, content);
    m_proxied->setObjectName(QStringLiteral("proxiedSwitch"));
    m_proxiedRow = row(rowLabel(QStringLiteral("Proxied"), font, content), m_proxied, false);
    settings->contentLayout()->addWidget(m_proxiedRow);

    m_priority = textField(QStringLiteral("priorityField"), QStringLiteral("10"));
    m_priorityRow = row(rowLabel(QStringLiteral("Priority"), font, content), m_priority, true);
    settings->contentLayout()->addWidget(m_priorityRow);

    m_comment = new QPlainTextEdit(content);
    m_comment->setObjectName(QStringLiteral("commentEditor"));
    m_comment->setFont(font);
    m_comment->setTabChangesFocus(true);
    m_comment->setMinimumHeight(60);
    m_comment->setFixedHeight(72);
    m_comment->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                            " padding: 8px; }"
                                            "QPlainTextEdit:focus { border: 2px solid %4; padding: 7px; }")
                                 .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                      DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                      DesignSystem::color(C::separator).name(QColor::HexArgb), accent.name(QColor::HexArgb)));
    auto *commentLabel = rowLabel(QStringLiteral("Comment"), font, content);
    commentLabel->setContentsMargins(0, 8, 0, 0);
    settings->contentLayout()->addWidget(row(commentLabel, m_comment, true, Qt::AlignTop));
    column->addWidget(settings);

    const auto refresh = [this] { refreshState(); };
    connect(m_name, &QLineEdit::textChanged, this, refresh);
    connect(m_content, &QLineEdit::textChanged, this, refresh);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Create"), QString(), false, true, false,
                                      accent, [this] { cancel(); }, [this] { createRecord(); });
    setContainer(new ModalContainer(QStringLiteral("Add DNS Record"), [this] { cancel(); }, content, m_footer));

    // Return in a field must not press a footer button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_overlay = new SheetLoadingOverlay(QStringLiteral("Creating..."), this);
}

QString DNSAddView::type() const
{
    return m_type->currentText();
}

void DNSAddView::setType(const QString &type)
{
    m_type->setCurrentIndex(std::max(0, m_type->findText(type)));
}

DNSRecordRules::FormValues DNSAddView::values() const
{
    DNSRecordRules::FormValues v;
    v.name = m_name->text();
    v.type = type();
    v.content = m_content->text();
    v.ttl = m_ttl->text();
    v.proxied = m_proxied->isChecked();
    v.priority = m_priority->text();
    v.comment = m_comment->toPlainText();
    return v;
}

void DNSAddView::createRecord()
{
    if (m_viewModel->isLoading())
        return;
    const auto v = values();
    if (v.name.isEmpty() || v.content.isEmpty()) {
        StatusBarService::shared().show(QStringLiteral("Name and Content are required"), StatusBarType::error, 4.0);
        return;
    }
    const auto token = KeychainService::cachedToken();
    if (!token) {
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    // The completion may run after the sheet is gone: it holds what it needs and checks the sheet.
    QPointer<DNSAddView> sheet(this);
    const auto onCreated = m_onRecordCreated;
    const auto delay = m_followUpDelay;
    m_viewModel->createDNSRecord(m_zoneId, *token, DNSRecordRules::recordData(v),
                                 [sheet, onCreated, delay](bool success, std::optional<DNSRecord> record,
                                                           std::optional<QString> error) {
                                     if (!success || !record) {
                                         StatusBarService::shared().show(
                                             error.value_or(QStringLiteral("Failed to create DNS record")),
                                             StatusBarType::error, 4.0);
                                         return;
                                     }
                                     StatusBarService::shared().show(QStringLiteral("DNS record created successfully"),
                                                                     StatusBarType::success, 4.0);
                                     QTimer::singleShot(delay, QCoreApplication::instance(), [sheet, onCreated, record] {
                                         if (onCreated)
                                             onCreated(*record);
                                         if (sheet)
                                             sheet->accept();
                                     });
                                 });
}

void DNSAddView::cancel()
{
    if (m_viewModel->isLoading())
        return;
    reject();
}

bool DNSAddView::isProxiedRowShown() const
{
    return !m_proxiedRow->isHidden();
}

bool DNSAddView::isPriorityRowShown() const
{
    return !m_priorityRow->isHidden();
}

bool DNSAddView::isLoadingOverlayShown() const
{
    return !m_overlay->isHidden();
}

void DNSAddView::refreshTypeRows()
{
    // Hidden rows keep their values; what is sent follows the record-data rules.
    m_proxiedRow->setVisible(DNSRecordRules::isProxiableType(type()));
    m_priorityRow->setVisible(DNSRecordRules::isPriorityType(type()));
    adjustSize();
}

void DNSAddView::refreshState()
{
    const bool loading = m_viewModel->isLoading();
    setBusy(loading);
    if (container())
        container()->setEnabled(!loading);
    m_footer->setLoading(loading);
    m_footer->setPrimaryDisabled(m_name->text().isEmpty() || m_content->text().isEmpty());
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
}
