/*
 * Shows what will be exported, has the view model fetch it, then asks for a path and writes the
 * file. Control runs from exportToFile() through the view model's callback to saveExportData(),
 * the chooser and writeExportFile(), and each step can end the run. The fetch and the save dialog
 * answer later, when the sheet may be gone, so their callbacks hold it through a QPointer. What
 * the sheet displays is recomputed by refresh() from the view model and m_saveError.
 */
#include "views/bulk/ExportZonesView.h"

#include "views/components/ElidedName.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "networking/RequestBudget.h"
#include "platform/LocalFiles.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/RateLimitWait.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/RoundedPanel.h"
#include "views/components/WaitCountdown.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QVBoxLayout>

namespace {

// Returns at once; the answer comes later through `done`, with a path after a choice or nothing
// after a cancel.
void openSaveDialog(QWidget *parent, const QString &suggestedName, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Export Zones"),
                                   QDir(QDir::homePath()).filePath(suggestedName),
                                   QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one: "backup" is saved as "backup.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog asks before replacing a file; a confirmed replacement is written over it.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        *answered = true;
        done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    // `finished` also follows a successful choice. The shared flag keeps that from being reported
    // a second time, as a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (!*answered)
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace

ExportZonesView::ExportZonesView(QSet<QString> selectedZones, QList<Zone> zones, std::optional<QString> accountId,
                                 std::function<void()> onComplete, QWidget *parent)
    : TransferSheet(std::move(onComplete), std::chrono::seconds(1), parent), m_selectedZones(std::move(selectedZones)),
      m_zones(std::move(zones)), m_accountId(std::move(accountId)), m_viewModel(std::make_shared<ZoneExportViewModel>()),
      m_chooser(openSaveDialog)
{
    auto &prefs = UserPreferencesService::shared();
    QVBoxLayout *infoLayout = addInformation(
        QStringLiteral("Export Information"),
        m_selectedZones.size() == 1
            ? QStringLiteral("This will export 1 zone with all its DNS records to a JSON file.")
            : QStringLiteral("This will export %1 zones with all their DNS records to a JSON file.").arg(m_selectedZones.size()),
        0);

    // The count above is of selected ids, while these names come from the zones in m_zones. An id
    // missing there is counted and exported but has no line here.
    const QStringList names = selectedZoneNames();
    if (!names.isEmpty()) {
        auto *box = new RoundedPanel;
        box->setRadius(8);
        QColor fill = prefs.getPrimaryColor();
        fill.setAlphaF(0.1);
        box->setFillColor(fill);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(16, 16, 16, 16);
        boxLayout->setSpacing(4);
        auto *heading = new KitLabel(QStringLiteral("Zones to export:"));
        heading->setFont(prefs.getSemiboldFont(14));
        boxLayout->addWidget(heading);
        auto addLine = [&](const QString &text) {
            auto *line = new KitLabel(text);
            line->setFont(prefs.getFont(12));
            line->setRole(DesignSystem::Color::secondaryLabel);
            boxLayout->addWidget(line);
        };
        // A long name is cut in its middle to the sheet's width rather than running off it.
        for (const QString &name : names.mid(0, 10)) {
            auto *line = new NameLabel(QStringLiteral("• ") + shownName(name));
            line->setFont(prefs.getFont(12));
            line->setRole(DesignSystem::Color::secondaryLabel);
            boxLayout->addWidget(line);
        }
        // With 12 names, ten are listed and this line says "... and 2 more"; with exactly 10 it is
        // left out.
        if (names.size() > 10)
            addLine(QStringLiteral("... and %1 more").arg(names.size() - 10));
        infoLayout->addWidget(box);
    }
    addProgress(0);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Export to File"), QString(), false, false,
                                      false, prefs.getPrimaryColor(), [this] { close(); }, [this] { exportToFile(); });
    finish(QStringLiteral("Export Zones"), m_footer);

    // Each signal leads to the same refresh(), which reads the whole state anew, so the order in
    // which they arrive does not matter.
    ZoneExportViewModel *vm = m_viewModel.get();
    connect(vm, &ZoneExportViewModel::isExportingChanged, this, &ExportZonesView::refresh);
    connect(vm, &ZoneExportViewModel::exportProgressChanged, this, &ExportZonesView::refresh);
    connect(vm, &ZoneExportViewModel::errorMessageChanged, this, &ExportZonesView::refresh);
    connect(vm, &ZoneExportViewModel::readProgressChanged, this, &ExportZonesView::refresh);
    // The wait's countdown moves on every second.
    m_waitTick = new WaitCountdown(this, [this] { refresh(); });
    // Needs both m_footer and m_waitTick, so it comes after they have been created.
    refresh();
}

ExportZonesView::~ExportZonesView()
{
    // Disconnects before cancelling, so that a signal sent by cancel() cannot call refresh() on a
    // sheet being destroyed. The view model is shared and may outlive the sheet, and a sheet can
    // be deleted without passing through done(), so the fetch is cancelled here too.
    m_viewModel->disconnect(this);
    m_viewModel->cancel();
}

void ExportZonesView::done(int result)
{
    m_viewModel->cancel();
    TransferSheet::done(result);
}

QStringList ExportZonesView::selectedZoneNames() const
{
    QStringList names;
    // Walks the list rather than the set because a QSet has no fixed order.
    for (const Zone &zone : m_zones) {
        if (m_selectedZones.contains(zone.id))
            names << zone.name;
    }
    return names;
}

void ExportZonesView::refresh()
{
    const ZoneExportViewModel &vm = *m_viewModel;
    const auto until = vm.rateLimitWaitUntil();
    // A wait time counts only while an export runs, so one left over from an ended run neither
    // shows a countdown nor keeps the ticker going.
    const bool waiting = vm.isExporting() && until.has_value();
    QString progress = vm.exportProgress();
    if (waiting)
        progress = fanOutWaitingText(vm.readZoneCount(), vm.exportingZoneCount(), secondsUntil(*until));
    m_waitTick->follow(waiting);
    // The view model's error comes first; a failed save shows only when the view model reports
    // none.
    showState(vm.isExporting(), progress, vm.errorMessage() ? vm.errorMessage() : m_saveError);
    m_footer->setPrimaryDisabled(m_viewModel->isExporting() || m_selectedZones.isEmpty());
}

void ExportZonesView::exportToFile()
{
    const std::optional<QString> token = tokenOrToast();
    if (!token)
        return;
    // Clears the previous save's failure so that it does not stand beside the new run's progress.
    m_saveError.reset();
    QPointer<ExportZonesView> self(this);
    m_viewModel->exportZones(QStringList(m_selectedZones.begin(), m_selectedZones.end()), *token,
                             [self](std::optional<ZoneExportData> data) {
                                 // A sheet closed during the fetch has nowhere to ask for a path: the data is dropped.
                                 if (data && self)
                                     self->saveExportData(*data);
                             });
}

QString ExportZonesView::progressText() const
{
    return m_viewModel->isExporting() ? progressLine() : QString();
}

std::optional<QString> ExportZonesView::writeExportFile(const ZoneExportData &data, const QString &path)
{
    return LocalFiles::replaceFile(path, data.toFileBytes(), LocalFiles::Access::likeAnyNewFile);
}

void ExportZonesView::saveExportData(const ZoneExportData &data)
{
    // The chooser may answer after this function has returned, so the callback keeps its own copy
    // of `data` and a guarded pointer to the sheet.
    QPointer<ExportZonesView> self(this);
    const QString suggested = BulkDNSRules::suggestedExportFileName(QDate::currentDate());
    m_chooser(this, suggested, [self, data](std::optional<QString> path) {
        // A cancelled choice writes nothing and is no error: the sheet stays open, and another
        // export fetches the zones again.
        if (!path)
            return;
        // A value here means failure, as writeExportFile() returns the error text and nothing on
        // success. The write and the status message need no sheet, so they happen even if it has
        // gone; only its own error line depends on `self`.
        if (const auto error = writeExportFile(data, *path)) {
            StatusBarService::shared().show(*error, StatusBarType::error, 4.0);
            if (self) {
                self->m_saveError = error;
                self->refresh();
            }
            return;
        }
        StatusBarService::shared().show(QStringLiteral("Zones exported to %1").arg(DisplayFormat::filePath(*path)),
                                        StatusBarType::success, 4.0);
        // Reached only after a successful write, so a failed save does not run m_onComplete. The
        // delay is the one given to TransferSheet, one second from this constructor.
        if (self)
            completeLater(self.data(), self->m_completionDelay, self->m_onComplete);
    });
}
