#pragma once

#include "viewmodels/ZoneImportViewModel.h"
#include "views/components/ModalSheet.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KitLabel;
class PrimaryButton;
class QVBoxLayout;
class SecondaryButton;

// The "Import Zones" sheet: reads a zone export file and creates its zones and records, then shows
// what happened zone by zone. It closes itself only when every zone and every record arrived.
class ImportZonesView : public ModalSheet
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
    // Tests shorten the wait before onComplete (2 s).
    void setCompletionDelay(std::chrono::milliseconds delay) { m_completionDelay = delay; }

private:
    void refresh();
    void rebuildResults();

    std::optional<QString> m_accountId;
    std::function<void()> m_onComplete;
    std::shared_ptr<ZoneImportViewModel> m_viewModel;
    std::optional<QString> m_selectedFile;
    std::chrono::milliseconds m_completionDelay = std::chrono::seconds(2);

    QWidget *m_fileRow = nullptr;
    KitLabel *m_fileName = nullptr;
    QWidget *m_progressBox = nullptr;
    KitLabel *m_progressText = nullptr;
    QWidget *m_resultsBox = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QWidget *m_errorBox = nullptr;
    KitLabel *m_errorText = nullptr;
    SecondaryButton *m_select = nullptr;
    PrimaryButton *m_import = nullptr;
};
