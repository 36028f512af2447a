#pragma once

#include "viewmodels/ZoneImportViewModel.h"
#include "views/bulk/TransferSheet.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KitLabel;
class PrimaryButton;
class QVBoxLayout;
class SecondaryButton;

// The "Import Zones" sheet: reads a zone export file and creates its zones and records, then shows
// what happened zone by zone. It closes itself (2 s later) only when every zone and every record arrived.
class ImportZonesView : public TransferSheet
{
    Q_OBJECT
public:
    ImportZonesView(std::optional<QString> accountId, std::function<void()> onComplete, QWidget *parent = nullptr);

    std::shared_ptr<ZoneImportViewModel> viewModel() const { return m_viewModel; }
    std::optional<QString> selectedFile() const { return m_selectedFile; }
    // What the file dialog sets; tests set it directly.
    void setSelectedFile(const QString &path);

    // "Select File" and "Import".
    void selectFile();
    void importZones();

    PrimaryButton *importButton() const { return m_import; }
    SecondaryButton *selectButton() const { return m_select; }
    // "Cancel", or "Done" once the import has run.
    SecondaryButton *cancelButton() const { return m_cancel; }

private:
    void refresh();
    void rebuildResults();

    std::optional<QString> m_accountId;
    std::shared_ptr<ZoneImportViewModel> m_viewModel;
    std::optional<QString> m_selectedFile;
    int m_heightLimit = 0; // the screen's available height

    QWidget *m_fileRow = nullptr;
    KitLabel *m_fileName = nullptr;
    QWidget *m_resultsBox = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    SecondaryButton *m_cancel = nullptr;
    SecondaryButton *m_select = nullptr;
    PrimaryButton *m_import = nullptr;
};
