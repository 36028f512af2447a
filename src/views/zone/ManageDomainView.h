#pragma once

#include "models/Zone.h"
#include "viewmodels/ZoneDetailViewModel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class OverviewView;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SegmentedPicker;

// The zone screen: a header about the zone, a tab bar (Overview, DNS, SSL/TLS, Security, Danger) and the
// selected tab, or the progress or failure of the zone-details load in its place.
//
// The Sites navigation stack pushes it with the picked zone and listens to two signals:
//  - dismissRequested(): pop exactly this screen (the back button, and 1.5 s after a deletion that this
//    screen started). It is never about "whatever is on top".
//  - zoneDeleted(zoneId): the zone no longer exists; drop it from the Sites list at once.
// Each time it is shown (not counting window restores) it loads the zone's details when a token is
// cached; without one it shows the selected tab with nothing loaded.
class ManageDomainView : public QWidget
{
    Q_OBJECT
public:
    explicit ManageDomainView(const Zone &zone, QWidget *parent = nullptr);
    ~ManageDomainView() override;

    const Zone &zone() const { return m_zone; }
    std::shared_ptr<ZoneDetailViewModel> viewModel() const { return m_viewModel; }

    // The header's colour for a zone name (same rule as the Sites list's zone colour).
    static QColor domainAccentColor(const QString &name);
    // Index of that colour in blue, indigo, purple, pink, orange, teal, cyan, green, mint.
    static int domainAccentIndex(const QString &name);
    // Green for "active" exactly, orange otherwise.
    static QColor statusColor(const QString &status);

    // Time between a completed deletion and dismissRequested() (1.5 s; tests shorten it).
    void setDeletionDismissDelay(std::chrono::milliseconds delay) { m_dismissDelay = delay; }

    // What the content area shows.
    enum class ContentState { loading, failure, tab };
    ContentState contentState() const;
    // The current tab's view (null while loading or failed).
    QWidget *currentTabView() const { return m_tabView; }
    SegmentedPicker *tabPicker() const { return m_tabPicker; }

signals:
    void dismissRequested();
    void zoneDeleted(const QString &zoneId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    // The one place that makes a tab's view; each selection makes it anew.
    QWidget *makeTabView(ZoneDetailTab tab);
    void refreshContent();
    void refreshOverview();
    void showSelectedTab();

    Zone m_zone;
    std::shared_ptr<ZoneDetailViewModel> m_viewModel;
    std::chrono::milliseconds m_dismissDelay{1500};

    SegmentedPicker *m_tabPicker = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_failurePage = nullptr;
    QLabel *m_failureText = nullptr;
    QScrollArea *m_tabScroll = nullptr;
    QPointer<QWidget> m_tabView;
    ZoneDetailTab m_tabViewFor = ZoneDetailTab::overview;
};
