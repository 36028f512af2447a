#pragma once

#include "models/Zone.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class AccountViewModel;
class AuthViewModel;
class BulkDeleteConfirmationView;
class QWidget;
class ZoneSelectionModel;
class ZonesViewModel;

// The sheets the main screen presents over itself: settings, add zone, import and export, the three
// bulk DNS sheets and the typed confirmation of a bulk zone deletion. Each sheet takes what it needs
// from the screen's models when it opens; what the screen does afterwards comes back as a signal.
class MainScreenSheets : public QObject
{
    Q_OBJECT
public:
    MainScreenSheets(QWidget *presenter, std::shared_ptr<ZonesViewModel> zones, std::shared_ptr<ZoneSelectionModel> selection,
                     std::shared_ptr<AuthViewModel> auth, std::shared_ptr<AccountViewModel> accounts);

    void openSettings();
    void openAddZone();
    void openImportZones();
    void openExportZones();
    void openBulkDNSUpdate();
    void openBulkDNSUpdateRecords();
    void openBulkDNSDelete();
    void showBulkDeleteConfirmation();

    BulkDeleteConfirmationView *bulkDeleteSheet() const;
    QString deleteConfirmationText() const { return m_deleteConfirmationText; }

signals:
    void settingsClosed();
    void zoneAdded();
    void zonesImported();
    void zonesExported();
    void bulkDeleteConfirmed();

private:
    std::optional<QString> selectedAccountId() const;
    QList<Zone> zonesForSheets() const;

    QWidget *m_presenter;
    std::shared_ptr<ZonesViewModel> m_zones;
    std::shared_ptr<ZoneSelectionModel> m_selection;
    std::shared_ptr<AuthViewModel> m_auth;
    std::shared_ptr<AccountViewModel> m_accounts;
    QString m_deleteConfirmationText;
    QPointer<BulkDeleteConfirmationView> m_bulkDeleteSheet;
};
