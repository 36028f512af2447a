#include "views/bulk/ImportZonesView.h"

#include "config/DesignSystem.h"
#include "models/DecodingError.h"
#include "models/HiddenCharacters.h"
#include "services/StatusBarService.h"
#include "services/ToldStatus.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/BulkDNSRules.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/OutcomeListView.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SymbolView.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Result lines shown at full height, so that they scroll with the sheet's body; more scroll in the list.
constexpr int shownResultRows = 500;

} // namespace

ImportZonesView::ImportZonesView(std::optional<QString> accountId, std::function<void()> onComplete, QWidget *parent)
    : TransferSheet(std::move(onComplete), std::chrono::seconds(2), parent), m_accountId(std::move(accountId)),
      m_viewModel(std::make_shared<ZoneImportViewModel>())
{
    auto &prefs = UserPreferencesService::shared();
    QColor tint = prefs.getPrimaryColor();
    tint.setAlphaF(0.1);

    QVBoxLayout *infoLayout = addInformation(QStringLiteral("Import Information"),
                                             QStringLiteral("Select a JSON file exported from Larkspan. This will create "
                                                            "zones and import all DNS records."),
                                             4);
    auto *fileRow = new RoundedPanel;
    fileRow->setRadius(8);
    fileRow->setFillColor(tint);
    auto *fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(12, 10, 12, 10);
    fileLayout->addWidget(new SymbolView(QStringLiteral("doc.fill"), 14, prefs.getPrimaryColor()));
    m_fileName = new KitLabel;
    m_fileName->setFont(prefs.getFont(14));
    m_fileName->setObjectName(QStringLiteral("importFileName"));
    m_fileName->setElided(true, Qt::ElideMiddle);
    fileLayout->addWidget(m_fileName, 1);
    m_fileRow = fileRow;
    infoLayout->addWidget(m_fileRow);
    addProgress(4);

    m_resultsBox = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_resultsBox);
    m_resultsLayout->setContentsMargins(4, 4, 4, 4);
    m_resultsLayout->setSpacing(12);
    column()->addWidget(m_resultsBox);

    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(12);
    m_cancel = new SecondaryButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("importCancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    footerLayout->addWidget(m_cancel);
    footerLayout->addStretch(1);
    m_select = new SecondaryButton(QStringLiteral("Select File"));
    connect(m_select, &QPushButton::clicked, this, &ImportZonesView::selectFile);
    footerLayout->addWidget(m_select);
    m_import = new PrimaryButton(QStringLiteral("Import"), prefs.getPrimaryColor());
    connect(m_import, &QPushButton::clicked, this, &ImportZonesView::importZones);
    footerLayout->addWidget(m_import);

    finish(QStringLiteral("Import Zones"), footer);
    // The results can be long: the sheet grows with them up to the screen's height, and the user can
    // resize it.
    const QScreen *shownOn = parent ? parent->screen() : screen();
    m_heightLimit = shownOn ? shownOn->availableGeometry().height() : ModalContainer::maxHeight;
    container()->setResizable(m_heightLimit);
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setMinimumSize(ModalContainer::width, 200);
    setSizeGripEnabled(true);

    ZoneImportViewModel *vm = m_viewModel.get();
    connect(vm, &ZoneImportViewModel::isImportingChanged, this, &ImportZonesView::refresh);
    connect(vm, &ZoneImportViewModel::importProgressChanged, this, &ImportZonesView::refresh);
    connect(vm, &ZoneImportViewModel::errorMessageChanged, this, &ImportZonesView::refresh);
    connect(vm, &ZoneImportViewModel::importResultChanged, this, &ImportZonesView::rebuildResults);
    connect(vm, &ZoneImportViewModel::importResultChanged, this, &ImportZonesView::refresh);
    rebuildResults();
    refresh();
}

void ImportZonesView::setSelectedFile(const QString &path)
{
    m_selectedFile = path;
    refresh();
}

void ImportZonesView::selectFile()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Select Export File"), QDir::homePath(),
                                   QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            setSelectedFile(path);
    });
    dialog->open();
}

void ImportZonesView::importZones()
{
    if (!m_selectedFile) {
        StatusBarService::shared().show(QStringLiteral("Please select a file first"), StatusBarType::error, 4.0);
        return;
    }
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;

    ZoneExportData data;
    QFile file(*m_selectedFile);
    if (!file.open(QIODevice::ReadOnly)) {
        StatusBarService::shared().show(QStringLiteral("Failed to read file: ") + file.errorString(), StatusBarType::error, 4.0);
        return;
    }
    try {
        data = ZoneExportData::fromFileBytes(file.readAll());
    } catch (const std::exception &e) {
        StatusBarService::shared().show(QStringLiteral("Failed to read file: ") + QString::fromUtf8(e.what()),
                                        StatusBarType::error, 4.0);
        return;
    }

    QPointer<TransferSheet> self(this);
    const auto delay = m_completionDelay;
    m_viewModel->importZones(data, m_accountId, *token,
                             [self, delay, onComplete = m_onComplete](std::optional<ImportResult> result) {
                                 if (!result) {
                                     StatusBarService::shared().show(QStringLiteral("Failed to import zones"),
                                                                     StatusBarType::error, 4.0);
                                     return;
                                 }
                                 const auto toast = BulkDNSRules::importToast(*result);
                                 // Records that may or may not have been made, and nothing failed: the sheet's
                                 // orange, not an error's red. Records never sent into a zone that may or may
                                 // not have been made wait for it, and are no failure either.
                                 qint64 failed = result->failedZones() + BulkDNSRules::failedRecordCount(*result);
                                 for (const ZoneImportResult &zone : result->results)
                                     failed += zone.zoneUnknown ? 0 : zone.untriedRecords;
                                 const qint64 open = result->unknownZones() + BulkDNSRules::unknownRecordCount(*result);
                                 const ToldEnd::Kind kind = ChangeOutcome::summaryKind(int(std::min<qint64>(failed, 1)),
                                                                                       int(std::min<qint64>(open, 1)));
                                 if (toast.isError) // names the zones that failed and why
                                     StatusBarService::shared().showFailureList(toast.text, statusTypeOf(kind));
                                 else // replaces an earlier run's list of failures for good
                                     StatusBarService::shared().showResult(toast.text, StatusBarType::success, 4.0);
                                 if (!toast.isError) // else the sheet stays open with its results
                                     completeLater(self, delay, onComplete);
                             });
}

void ImportZonesView::refresh()
{
    const bool importing = m_viewModel->isImporting();
    m_fileRow->setVisible(m_selectedFile.has_value());
    m_fileName->setText(m_selectedFile ? shownName(QFileInfo(*m_selectedFile).fileName()) : QString());
    showState(importing, m_viewModel->importProgress(), m_viewModel->errorMessage());
    m_select->setEnabled(!importing);
    // Once it has run, Import is offered again only for what is left: records that failed, were not tried, or
    // may or may not have been made (a second run reads first). A run that made everything leaves Done alone.
    const auto &result = m_viewModel->importResult();
    const bool left = !result
        || result->successfulZones() < result->results.size() || BulkDNSRules::failedRecordCount(*result) > 0
        || BulkDNSRules::unknownRecordCount(*result) > 0 || BulkDNSRules::untriedRecordCount(*result) > 0;
    m_import->setEnabled(!importing && m_selectedFile.has_value() && left);
    // Once the import has run there is nothing left to cancel: the button closes the sheet on its results.
    m_cancel->setText(m_viewModel->importResult() ? QStringLiteral("Done") : QStringLiteral("Cancel"));
}

void ImportZonesView::rebuildResults()
{
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const std::optional<ImportResult> &result = m_viewModel->importResult();
    m_resultsBox->setVisible(result.has_value());
    if (!result)
        return;
    auto &prefs = UserPreferencesService::shared();

    auto *title = new KitLabel(QStringLiteral("Import Results"));
    title->setFont(prefs.getSemiboldFont(18));
    m_resultsLayout->addWidget(title);

    auto *summary = new RoundedPanel;
    summary->setRadius(8);
    summary->setFill(DesignSystem::Color::controlBackground);
    auto *summaryLayout = new QHBoxLayout(summary);
    summaryLayout->setContentsMargins(12, 12, 12, 12);
    auto column = [&](const QString &caption, const QString &value, const QColor &color, Qt::Alignment align,
                      const QString &valueName) {
        auto *box = new QWidget;
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(4);
        auto *captionLabel = new KitLabel(caption);
        captionLabel->setFont(prefs.getFont(14));
        captionLabel->setRole(DesignSystem::Color::secondaryLabel);
        captionLabel->setAlignment(align);
        auto *valueLabel = new KitLabel(value);
        valueLabel->setFont(prefs.getSemiboldFont(18));
        valueLabel->setColor(color);
        // A headline such as "2 imported, 1 may or may not have been made, 1 failed" is longer than the
        // sheet is wide: it wraps, so neither it nor the captions are cut.
        valueLabel->setWrapping(true);
        valueLabel->setAlignment(align | Qt::AlignTop);
        valueLabel->setObjectName(valueName);
        boxLayout->addWidget(captionLabel);
        boxLayout->addWidget(valueLabel);
        return box;
    };
    // Failed records are failures too: the header must not read as a full success beside the error toast.
    const int successful = result->successfulZones();
    const qint64 failedRecords = BulkDNSRules::failedRecordCount(*result);
    const qint64 unknownRecords = BulkDNSRules::unknownRecordCount(*result);
    const qint64 untriedRecords = BulkDNSRules::untriedRecordCount(*result);
    const bool allGood = successful == result->results.size() && failedRecords == 0 && unknownRecords == 0
        && untriedRecords == 0;
    const QColor warning = DesignSystem::color(DesignSystem::Color::orange);
    // Zones whose creation may or may not have been made are counted apart: they are not failures.
    QString zonesText = QStringLiteral("%1/%2 successful").arg(successful).arg(result->results.size());
    if (const int unknownZones = result->unknownZones(); unknownZones > 0)
        zonesText += QStringLiteral(", %1 may or may not have been made").arg(unknownZones);
    summaryLayout->addWidget(column(QStringLiteral("Zones"), zonesText,
                                    allGood ? DesignSystem::color(DesignSystem::Color::green) : warning, Qt::AlignLeft,
                                    QStringLiteral("importZonesSummary")),
                              0, Qt::AlignTop);
    summaryLayout->addSpacing(16);
    const qint64 imported = BulkDNSRules::importedRecordCount(*result);
    summaryLayout->addWidget(column(QStringLiteral("DNS Records"),
                                    BulkDNSRules::importRecordsText(imported, failedRecords, unknownRecords,
                                                                    untriedRecords),
                                    failedRecords == 0 && unknownRecords == 0 && untriedRecords == 0
                                        ? prefs.getPrimaryColor()
                                        : warning,
                                    Qt::AlignRight,
                                    QStringLiteral("importRecordsSummary")),
                              1, Qt::AlignTop);
    m_resultsLayout->addWidget(summary);

    if (result->results.isEmpty())
        return;
    // One line per zone and per error, each name kept whole to read (tooltip) and to copy (Copy All).
    QList<OutcomeLine> lines;
    for (const BulkDNSRules::ImportLine &line : BulkDNSRules::importLines(*result))
        lines.append({line.zoneName, line.detail});
    auto *list = new OutcomeListView(lines, std::min(int(lines.size()), shownResultRows));
    list->setAccessibleName(QStringLiteral("Import Results"));
    // The results scroll with the sheet's body, not in a strip of their own, and the sheet grows upward to
    // show them, its buttons staying where Import was pressed (the frame caps its height).
    list->setObjectName(QStringLiteral("importResultsList"));
    m_resultsLayout->addWidget(list);
    QTimer::singleShot(0, this, [this] {
        m_resultsBox->adjustSize();
        container()->content()->adjustSize();
        growKeepingFooter(std::min(container()->sizeHint().height(), m_heightLimit));
    });
}
