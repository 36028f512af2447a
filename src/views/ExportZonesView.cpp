/*
 * Builds the sheet that exports the selected zones to JSON and carries one export from the button
 * click to the closed sheet. exportToFile() hands the zone ids and the cached token to the view
 * model; the fetched data goes to saveExportData(), which asks for a path, writes the file and
 * closes the sheet after a short delay. These steps answer through callbacks, so the sheet is held
 * by QPointer and checked before it is touched again. Progress, errors and the button state follow
 * the view model through refresh().
 */
#include "views/ExportZonesView.h"

#include "config/DesignSystem.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/BulkDNSRules.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ErrorPanel.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SymbolView.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returns at once and answers later through `done`, once per dialog: with the path when a file is
// picked, with nothing when the dialog ends in another way. This is the initial value of
// m_chooser.
void openSaveDialog(QWidget *parent, const QString &suggestedName, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Export Zones"),
                                   QDir(QDir::homePath()).filePath(suggestedName),
                                   QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "zones" is saved as "zones.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    // open() doesn't block, so the dialog can't live on the stack; without this flag each closed
    // dialog would stay in memory until its parent goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog asks before replacing a file; a confirmed replacement is written over it.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString &path) {
        *answered = true;
        done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    // An accepted dialog emits finished too, after fileSelected. Without the flag a chosen path
    // would be followed by a second, empty answer.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
        if (!*answered)
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace

ExportZonesView::ExportZonesView(QSet<QString> selectedZones, QList<Zone> zones, std::optional<QString> accountId,
                                 std::function<void()> onComplete, QWidget *parent)
    : ModalSheet(parent), m_selectedZones(std::move(selectedZones)), m_zones(std::move(zones)),
      m_accountId(std::move(accountId)), m_onComplete(std::move(onComplete)),
      m_viewModel(std::make_shared<ZoneExportViewModel>()), m_chooser(openSaveDialog)
{
    auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto *info = new QWidget;
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(8);
    auto *title = new KitLabel(QStringLiteral("Export Information"));
    title->setFont(prefs.getSemiboldFont(18));
    infoLayout->addWidget(title);
    auto *description = new KitLabel(
        QStringLiteral("This will export %1 zone(s) with all their DNS records to a JSON file.").arg(m_selectedZones.size()));
    description->setFont(prefs.getFont(14));
    description->setRole(DesignSystem::Color::secondaryLabel);
    description->setWrapping(true);
    infoLayout->addWidget(description);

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
        // At most ten names are listed: 13 zones give ten lines and "... and 3 more", exactly ten
        // give no extra line.
        for (const QString &name : names.mid(0, 10))
            addLine(QStringLiteral("• ") + name);
        if (names.size() > 10)
            addLine(QStringLiteral("... and %1 more").arg(names.size() - 10));
        infoLayout->addWidget(box);
    }
    layout->addWidget(info);

    m_progressBox = new QWidget;
    auto *progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    progressLayout->addWidget(new ActivityIndicator(16), 0, Qt::AlignLeft);
    m_progressText = new KitLabel;
    m_progressText->setFont(prefs.getFont(14));
    m_progressText->setRole(DesignSystem::Color::secondaryLabel);
    progressLayout->addWidget(m_progressText);
    layout->addWidget(m_progressBox);

    m_errorBox = makeErrorPanel(&m_errorText);
    layout->addWidget(m_errorBox);
    layout->addStretch(1);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Export to File"), QString(), false, false,
                                      false, prefs.getPrimaryColor(), [this] { close(); }, [this] { exportToFile(); });
    setContainer(new ModalContainer(QStringLiteral("Export Zones"), [this] { close(); }, content, m_footer));

    ZoneExportViewModel *vm = m_viewModel.get();
    connect(vm, &ZoneExportViewModel::isExportingChanged, this, &ExportZonesView::refresh);
    connect(vm, &ZoneExportViewModel::exportProgressChanged, this, &ExportZonesView::refresh);
    connect(vm, &ZoneExportViewModel::errorMessageChanged, this, &ExportZonesView::refresh);
    // Needs the progress box, error box and footer built above, and puts them into the view
    // model's initial state.
    refresh();
}

// Walks m_zones rather than the set, because a QSet has no fixed order. A selected id without a
// matching zone yields no name.
QStringList ExportZonesView::selectedZoneNames() const
{
    QStringList names;
    for (const Zone &zone : m_zones) {
        if (m_selectedZones.contains(zone.id))
            names << zone.name;
    }
    return names;
}

// Reads the complete state from the view model each time, so the three change signals can share it
// and may arrive in any order.
void ExportZonesView::refresh()
{
    m_progressBox->setVisible(m_viewModel->isExporting());
    m_progressText->setText(m_viewModel->exportProgress());
    m_errorBox->setVisible(m_viewModel->errorMessage().has_value());
    m_errorText->setText(m_viewModel->errorMessageText());
    // Disabled during an export so the button can't start a second one, and with an empty
    // selection because there is nothing to fetch.
    m_footer->setPrimaryDisabled(m_viewModel->isExporting() || m_selectedZones.isEmpty());
}

void ExportZonesView::exportToFile()
{
    // Without a cached token the export ends here: the view model isn't called and the sheet stays
    // open.
    const std::optional<QString> token = KeychainService::cachedToken();
    if (!token) {
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    QPointer<ExportZonesView> self(this);
    // The ids leave in the set's iteration order, which is unspecified and need not match the
    // names listed in the sheet.
    m_viewModel->exportZones(QStringList(m_selectedZones.begin(), m_selectedZones.end()), *token,
                             [self](std::optional<ZoneExportData> data) {
                                 // A sheet closed during the fetch has nowhere to ask for a path: the data is dropped.
                                 if (data && self)
                                     self->saveExportData(*data);
                             });
}

std::optional<QString> ExportZonesView::writeExportFile(const ZoneExportData &data, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = data.toFileBytes();
    // write() returns -1 on an error and may return less than asked; comparing with the full size
    // catches both.
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting(), which sets an error of its own and would hide the real
        // cause.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // Only commit() puts the new content in place of the target; on the earlier returns the target
    // stays untouched.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void ExportZonesView::saveExportData(const ZoneExportData &data)
{
    QPointer<ExportZonesView> self(this);
    const QString suggested = BulkDNSRules::suggestedExportFileName(QDate::currentDate());
    // The answer can come long after this method has returned, so the data is captured by value.
    // Writing and reporting don't need the sheet; self is checked just before its members are
    // read. A cancelled dialog leaves the sheet open without a message.
    m_chooser(this, suggested, [self, data](std::optional<QString> path) {
        if (!path)
            return;
        if (const auto error = writeExportFile(data, *path)) {
            StatusBarService::shared().show(QStringLiteral("Failed to save file: ") + *error, StatusBarType::error, 4.0);
            return;
        }
        StatusBarService::shared().show(QStringLiteral("Zones exported successfully"), StatusBarType::success, 4.0);
        if (!self)
            return;
        // Bound to qApp and holding its own copy of the callback, so onComplete still runs if the
        // sheet goes away during the delay. The callback may itself remove the sheet, hence the
        // check of self after it.
        QTimer::singleShot(self->m_completionDelay, qApp, [self, onComplete = self->m_onComplete] {
            if (onComplete)
                onComplete();
            if (self)
                self->close();
        });
    });
}
