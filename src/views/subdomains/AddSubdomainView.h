#pragma once

#include "models/Zone.h"
#include "views/components/ModalSheet.h"

#include <QSet>
#include <QString>

#include <functional>

class KitLabel;
class ModalFooterButtons;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The "Add Subdomain" sheet: one label and any number of zones. It only collects and checks the input:
// `onSave` gets the label trimmed and lower-cased with the picked zone ids; the screen sends, reports,
// sets the adding state and closes the sheet.
class AddSubdomainView : public ModalSheet
{
    Q_OBJECT
public:
    using OnSave = std::function<void(const QString &label, const QSet<QString> &zoneIds)>;

    AddSubdomainView(QList<Zone> zones, OnSave onSave, std::function<void()> onCancel, QWidget *parent = nullptr);

    // The screen's add run is under way.
    void setAdding(bool adding);
    bool isAdding() const { return m_adding; }
    // The add run's wait for the request budget; empty hides it.
    void setWaitingText(const QString &text);
    QString waitingText() const;

    // The primary action.
    void save();

    // Rules.
    // Letters and numbers of any script, "-" and ".", at least one once trimmed.
    static bool isValidLabel(const QString &name);
    static bool canSave(const QString &name, const QSet<QString> &zoneIds);
    // Case-insensitive; an empty search keeps every zone.
    static QList<Zone> filteredZones(const QList<Zone> &zones, const QString &searchText);

    // For tests and journeys.
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *zoneList() const { return m_list; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    const QSet<QString> &selectedZoneIds() const { return m_selected; }
    QString selectedCountText() const;
    bool isNoZonesTextShown() const;
    void toggleZone(const QString &zoneId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    void showTick(QListWidgetItem *item) const;
    void refresh();

    QList<Zone> m_zones;
    OnSave m_onSave;
    std::function<void()> m_onCancel;
    QSet<QString> m_selected;
    bool m_adding = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    KitLabel *m_count = nullptr;
    KitLabel *m_noZones = nullptr;
    KitLabel *m_waiting = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};
