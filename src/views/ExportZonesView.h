#pragma once

#include "models/Zone.h"
#include "models/ZoneExport.h"
#include "viewmodels/ZoneExportViewModel.h"
#include "views/components/ModalSheet.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KitLabel;
class ModalFooterButtons;
class QVBoxLayout;

// The "Export Zones" sheet: fetches the selected zones with all their records and writes them to the
// JSON file the user picks. The file is written in place atomically (QSaveFile), so a failed save
// leaves an existing file as it was.
class ExportZonesView : public ModalSheet
{
    Q_OBJECT
public:
    // Asks where to save; answers the chosen path or nothing when the user cancelled.
    using SaveLocationChooser =
        std::function<void(QWidget *parent, const QString &suggestedName, std::function<void(std::optional<QString>)> done)>;

    ExportZonesView(QSet<QString> selectedZones, QList<Zone> zones, std::optional<QString> accountId,
                    std::function<void()> onComplete, QWidget *parent = nullptr);

    std::shared_ptr<ZoneExportViewModel> viewModel() const { return m_viewModel; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    // Names of the selected zones that are listed, in list order.
    QStringList selectedZoneNames() const;

    // The primary action ("Export to File").
    void exportToFile();

    // Tests replace the save dialog and shorten the wait before onComplete (1 s).
    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooser = std::move(chooser); }
    void setCompletionDelay(std::chrono::milliseconds delay) { m_completionDelay = delay; }

    // Writes the export file to `path` atomically; the error text when it could not.
    static std::optional<QString> writeExportFile(const ZoneExportData &data, const QString &path);

private:
    void saveExportData(const ZoneExportData &data);
    void refresh();

    QSet<QString> m_selectedZones;
    QList<Zone> m_zones;
    std::optional<QString> m_accountId;
    std::function<void()> m_onComplete;
    std::shared_ptr<ZoneExportViewModel> m_viewModel;
    SaveLocationChooser m_chooser;
    std::chrono::milliseconds m_completionDelay = std::chrono::seconds(1);

    ModalFooterButtons *m_footer = nullptr;
    QWidget *m_progressBox = nullptr;
    KitLabel *m_progressText = nullptr;
    QWidget *m_errorBox = nullptr;
    KitLabel *m_errorText = nullptr;
};
