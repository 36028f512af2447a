/*
 * Opens the main screen's dialogs over one presenter widget and turns their outcomes into signals.
 * Most openers hand presentSheet a factory, which builds the dialog at once around a completion
 * callback; the dialog is then parented to the presenter and opened without blocking the caller.
 * Settings and the bulk delete confirmation are built by their own methods instead. Selection,
 * zones and account are read from the shared view models at the moment a sheet is opened.
 */
#include "views/shell/MainScreenSheets.h"

#include "viewmodels/AccountViewModel.h"
#include "viewmodels/AddZoneViewModel.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/bulk/BulkDeleteConfirmationView.h"
#include "views/bulk/BulkDNSDeleteView.h"
#include "views/bulk/BulkDNSUpdateRecordsView.h"
#include "views/bulk/BulkDNSUpdateView.h"
#include "views/bulk/ExportZonesView.h"
#include "views/bulk/ImportZonesView.h"
#include "views/settings/SettingsView.h"
#include "views/sites/AddZoneView.h"

namespace {

// Shows a sheet; `onComplete` of the sheet closes it (once, if it still exists).
template <typename Sheet, typename Make>
void presentSheet(QWidget *presenter, Make make, std::function<void()> after = {})
{
    // The callback must exist before the sheet does, so it finds the sheet through this shared
    // slot, filled once make has returned. The QPointer inside turns null when the sheet is
    // destroyed, so a late completion closes nothing.
    auto holder = std::make_shared<QPointer<Sheet>>();
    Sheet *sheet = make([holder, after] {
        // Runs before the close, and also when the sheet is already gone; only the close depends
        // on the sheet.
        if (after)
            after();
        if (*holder)
            (*holder)->close();
    });
    *holder = sheet;
    // The one-argument setParent would reset the window flags and embed the dialog as a child
    // widget. Passing its own flags back keeps it a window.
    sheet->setParent(presenter, sheet->windowFlags());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QStringList idsOf(const QSet<QString> &ids)
{
    return QStringList(ids.begin(), ids.end());
}

} // namespace

MainScreenSheets::MainScreenSheets(QWidget *presenter, std::shared_ptr<ZonesViewModel> zones,
                                   std::shared_ptr<ZoneSelectionModel> selection, std::shared_ptr<AuthViewModel> auth,
                                   std::shared_ptr<AccountViewModel> accounts)
    : QObject(presenter),
      m_presenter(presenter),
      m_zones(std::move(zones)),
      m_selection(std::move(selection)),
      m_auth(std::move(auth)),
      m_accounts(std::move(accounts))
{
}

// No value means that no single account is selected. Import and export get it as it is;
// openAddZone puts the first account in its place.
std::optional<QString> MainScreenSheets::selectedAccountId() const
{
    const auto &selected = m_accounts->selectedAccount();
    return selected ? std::optional(selected->id) : std::nullopt;
}

QList<Zone> MainScreenSheets::zonesForSheets() const
{
    // The page shown, then the selected zones of other pages: a selection spans pages.
    QList<Zone> zones = m_zones->zones();
    // Keeps a zone that is both shown and selected from being listed twice: a page of A and B with
    // B and C selected gives A, B, C.
    QSet<QString> listed;
    for (const Zone &zone : zones)
        listed.insert(zone.id);
    for (const Zone &zone : m_selection->selectedZoneValues())
        if (!listed.contains(zone.id))
            zones << zone;
    return zones;
}

void MainScreenSheets::openSettings()
{
    auto *sheet = new SettingsView(std::nullopt, m_auth, m_presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, &MainScreenSheets::settingsClosed);
    sheet->open();
}

void MainScreenSheets::openAddZone()
{
    // "Done" (an active zone) closes the sheet; a zone created and then left pending by closing the
    // sheet is in the account all the same, so either way the list is read again.
    auto created = std::make_shared<bool>(false);
    presentSheet<AddZoneView>(m_presenter, [this, created](std::function<void()> done) {
        // A zone belongs to one account: with "All Accounts" it goes to the first the token reaches.
        std::optional<QString> accountId = selectedAccountId();
        if (!accountId && !m_accounts->accounts().isEmpty())
            accountId = m_accounts->accounts().first().id;
        auto *sheet = new AddZoneView(accountId, std::move(done));
        // The flag is only noted here and acted on in finished, so zoneAdded goes out once, after
        // the sheet has ended.
        connect(sheet->viewModel().get(), &AddZoneViewModel::createdZoneChanged, sheet, [created] { *created = true; });
        connect(sheet, &QDialog::finished, this, [this, created] {
            if (*created)
                emit zoneAdded();
        });
        return sheet;
    });
}

void MainScreenSheets::openImportZones()
{
    // The completion is handed to the sheet and may run after this object is gone, hence the
    // QPointer. The factory runs inside presentSheet, so a plain this is enough there.
    QPointer<MainScreenSheets> self(this);
    presentSheet<ImportZonesView>(m_presenter, [this](std::function<void()> done) {
        return new ImportZonesView(selectedAccountId(), std::move(done));
    }, [self] { if (self) emit self->zonesImported(); });
}

void MainScreenSheets::openExportZones()
{
    QPointer<MainScreenSheets> self(this);
    presentSheet<ExportZonesView>(m_presenter, [this](std::function<void()> done) {
        return new ExportZonesView(m_selection->selectedZones(), zonesForSheets(), selectedAccountId(), std::move(done));
    }, [self] { if (self) emit self->zonesExported(); });
}

void MainScreenSheets::openBulkDNSUpdate()
{
    presentSheet<BulkDNSUpdateView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSUpdateView(idsOf(m_selection->selectedZones()), zonesForSheets(), std::move(done));
    });
}

void MainScreenSheets::openBulkDNSUpdateRecords()
{
    presentSheet<BulkDNSUpdateRecordsView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSUpdateRecordsView(idsOf(m_selection->selectedZones()), zonesForSheets(), std::move(done));
    });
}

void MainScreenSheets::openBulkDNSDelete()
{
    presentSheet<BulkDNSDeleteView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSDeleteView(idsOf(m_selection->selectedZones()), zonesForSheets(), std::move(done));
    });
}

void MainScreenSheets::showBulkDeleteConfirmation()
{
    // One confirmation at a time, and none while a deletion runs. m_bulkDeleteSheet turns null by
    // itself once the closed sheet is deleted, which lets the next one open.
    if (m_bulkDeleteSheet || m_selection->isBulkDeleting())
        return;
    m_deleteConfirmationText.clear();
    auto *sheet = new BulkDeleteConfirmationView(
        m_selection->selectedZoneNames(), m_selection->requiredConfirmationText(),
        [this] {
            // Sent before the text is cleared, so a directly connected slot can still read
            // deleteConfirmationText().
            emit bulkDeleteConfirmed();
            m_deleteConfirmationText.clear();
            // The slots that just ran may have destroyed the sheet, so the pointer is tested
            // again.
            if (m_bulkDeleteSheet)
                m_bulkDeleteSheet->accept();
        },
        [this] { m_deleteConfirmationText.clear(); }, m_presenter, m_selection->hiddenSelectedZoneNames());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &BulkDeleteConfirmationView::confirmationTextChanged, this,
            [this](const QString &text) { m_deleteConfirmationText = text; });
    m_bulkDeleteSheet = sheet;
    sheet->open();
}

BulkDeleteConfirmationView *MainScreenSheets::bulkDeleteSheet() const
{
    return m_bulkDeleteSheet.data();
}
