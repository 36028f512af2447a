/*
 * Opens the dialogs of the main screen as window-modal sheets that delete themselves on close.
 * Import, export and bulk sheets are built afresh on each call from the selection, zones or
 * account id of that moment. Outcomes leave through signals, so the bulk delete sheet only reports
 * the confirmation and the deleting happens elsewhere. That sheet is also kept in a member, which
 * stops a second one from opening on top of it.
 */
#include "views/MainScreenSheets.h"

#include "viewmodels/AuthViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/BulkDNSDeleteView.h"
#include "views/BulkDNSUpdateRecordsView.h"
#include "views/BulkDNSUpdateView.h"
#include "views/BulkDeleteConfirmationView.h"
#include "views/ExportZonesView.h"
#include "views/ImportZonesView.h"
#include "views/SettingsView.h"

#include <QMessageBox>

namespace {

// Shows a sheet; `onComplete` of the sheet closes it (once, if it still exists).
template <typename Sheet, typename Make>
void presentSheet(QWidget *presenter, Make make, std::function<void()> after = {})
{
    // The callback has to exist before the sheet it closes, so it captures a shared slot that is
    // filled once make() returns. The QPointer in it turns null when the sheet is deleted; a late
    // callback then still runs `after` but closes nothing.
    auto holder = std::make_shared<QPointer<Sheet>>();
    Sheet *sheet = make([holder, after] {
        if (after)
            after();
        if (*holder)
            (*holder)->close();
    });
    *holder = sheet;
    // The factories create the sheet without a parent. Passing the window flags along keeps it a
    // window of its own; setParent() with the parent alone would reset them and embed the sheet in
    // the presenter.
    sheet->setParent(presenter, sheet->windowFlags());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QStringList idsOf(const QSet<QString> &ids)
{
    // QSet has no defined order, so the ids may come out in a different order each time.
    return QStringList(ids.begin(), ids.end());
}

} // namespace

MainScreenSheets::MainScreenSheets(QWidget *presenter, std::shared_ptr<ZonesViewModel> zones,
                                   std::shared_ptr<ZoneSelectionModel> selection, std::shared_ptr<AuthViewModel> auth,
                                   std::function<std::optional<QString>()> accountId)
    : QObject(presenter),
      m_presenter(presenter),
      m_zones(std::move(zones)),
      m_selection(std::move(selection)),
      m_auth(std::move(auth)),
      m_accountId(std::move(accountId))
{
}

void MainScreenSheets::openSettings()
{
    auto *sheet = new SettingsView(std::nullopt, m_auth, m_presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // finished fires for accept and reject alike, so closing by Done or by Escape is handled the
    // same way.
    connect(sheet, &QDialog::finished, this, &MainScreenSheets::settingsClosed);
    sheet->open();
}

void MainScreenSheets::showComingSoon(const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, QStringLiteral("%1 is coming soon.").arg(title),
                                QMessageBox::Ok, m_presenter);
    box->setObjectName(QStringLiteral("comingSoon"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void MainScreenSheets::openAddZone() { showComingSoon(QStringLiteral("Add New Site")); }

void MainScreenSheets::openImportZones()
{
    // The import sheet waits before it calls back, by default 2 s, and this object may be gone by
    // then, hence the guarded pointer. The factory lambda can use plain `this` because
    // presentSheet() runs it before returning.
    QPointer<MainScreenSheets> self(this);
    presentSheet<ImportZonesView>(m_presenter, [this](std::function<void()> done) {
        return new ImportZonesView(m_accountId(), std::move(done));
    }, [self] { if (self) emit self->zonesImported(); });
}

void MainScreenSheets::openExportZones()
{
    QPointer<MainScreenSheets> self(this);
    presentSheet<ExportZonesView>(m_presenter, [this](std::function<void()> done) {
        return new ExportZonesView(m_selection->selectedZones(), m_zones->zones(), m_accountId(), std::move(done));
    }, [self] { if (self) emit self->zonesExported(); });
}

void MainScreenSheets::openBulkDNSUpdate()
{
    // Without an `after` callback, completion just closes the sheet and no signal is sent from
    // here.
    presentSheet<BulkDNSUpdateView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSUpdateView(idsOf(m_selection->selectedZones()), m_zones->zones(), std::move(done));
    });
}

void MainScreenSheets::openBulkDNSUpdateRecords()
{
    presentSheet<BulkDNSUpdateRecordsView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSUpdateRecordsView(idsOf(m_selection->selectedZones()), m_zones->zones(), std::move(done));
    });
}

void MainScreenSheets::openBulkDNSDelete()
{
    presentSheet<BulkDNSDeleteView>(m_presenter, [this](std::function<void()> done) {
        return new BulkDNSDeleteView(idsOf(m_selection->selectedZones()), m_zones->zones(), std::move(done));
    });
}

void MainScreenSheets::showBulkDeleteConfirmation()
{
    if (m_bulkDeleteSheet || m_selection->isBulkDeleting())
        return;
    // Drops text left from an earlier sheet that was closed without either callback running.
    m_deleteConfirmationText.clear();
    auto *sheet = new BulkDeleteConfirmationView(
        m_selection->count(), m_selection->requiredConfirmationText(),
        [this] {
            // Emitted before the text is cleared, so directly connected slots still find what was
            // typed. Such a slot may also get rid of the sheet, which is why the pointer is tested
            // afterwards.
            emit bulkDeleteConfirmed();
            m_deleteConfirmationText.clear();
            if (m_bulkDeleteSheet)
                m_bulkDeleteSheet->accept();
        },
        [this] { m_deleteConfirmationText.clear(); }, m_presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &BulkDeleteConfirmationView::confirmationTextChanged, this,
            [this](const QString &text) { m_deleteConfirmationText = text; });
    // Must be set before the sheet opens, since the confirm callback closes the sheet through this
    // member.
    m_bulkDeleteSheet = sheet;
    sheet->open();
}

BulkDeleteConfirmationView *MainScreenSheets::bulkDeleteSheet() const
{
    return m_bulkDeleteSheet.data();
}
