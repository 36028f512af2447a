#pragma once

#include "models/Zone.h"
#include "models/ZoneExport.h"
#include "viewmodels/ZoneExportViewModel.h"
#include "views/bulk/TransferSheet.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ModalFooterButtons;
class WaitCountdown;

// The "Export Zones" sheet: fetches the selected zones with all their records and writes them to the
// JSON file the user picks. The file is replaced whole or not at all (LocalFiles::FileWriter), so a failed
// save leaves an existing file as it was and the sheet says why.
class ExportZonesView : public TransferSheet
{
    Q_OBJECT
public:
    // Asks where to save; answers the chosen path or nothing when the user cancelled.
    using SaveLocationChooser =
        std::function<void(QWidget *parent, const QString &suggestedName, std::function<void(std::optional<QString>)> done)>;

    ExportZonesView(QSet<QString> selectedZones, QList<Zone> zones, std::optional<QString> accountId,
                    std::function<void()> onComplete, QWidget *parent = nullptr);
    ~ExportZonesView() override;

    std::shared_ptr<ZoneExportViewModel> viewModel() const { return m_viewModel; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    // The progress line as shown; empty when hidden.
    QString progressText() const;
    // Names of the selected zones that are listed, in list order.
    QStringList selectedZoneNames() const;

    // The primary action ("Export to File").
    void exportToFile();

    // Tests replace the save dialog (and shorten the wait before onComplete, 1 s).
    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooser = std::move(chooser); }

    // Writes the export file to `path` whole or not at all; the text for the user when it could not.
    static std::optional<QString> writeExportFile(const ZoneExportData &data, const QString &path);

    // Closing the sheet stops its fetch: nothing more is spent of the request budget.
    void done(int result) override;

private:
    void saveExportData(const ZoneExportData &data);
    void refresh();

    QSet<QString> m_selectedZones;
    QList<Zone> m_zones;
    std::optional<QString> m_accountId;
    std::shared_ptr<ZoneExportViewModel> m_viewModel;
    SaveLocationChooser m_chooser;

    ModalFooterButtons *m_footer = nullptr;
    WaitCountdown *m_waitTick = nullptr;
    // Why the last save failed; the error panel shows it until the next export starts.
    std::optional<QString> m_saveError;
};
