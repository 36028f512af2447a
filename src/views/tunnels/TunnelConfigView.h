#pragma once

#include "models/CloudflareTunnel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class KitLabel;
class ModalSheet;
class QAbstractButton;
class QVBoxLayout;
class RowWindow;
class TunnelsViewModel;

// One tunnel: its header, id (with copy), connectors and public-hostname routes. Routes are added and
// removed with an immediate save that changes only that route of the configuration as loaded; editing
// waits for this screen's load of the tunnel and for any save in flight.
class TunnelConfigView : public QWidget
{
    Q_OBJECT
public:
    TunnelConfigView(std::shared_ptr<TunnelsViewModel> viewModel, CloudflareTunnel tunnel, QWidget *parent = nullptr);
    ~TunnelConfigView() override;

    const CloudflareTunnel &tunnel() const { return m_tunnel; }
    // The configuration the routes show and edits start from.
    const TunnelConfig &editableConfig() const { return m_editable; }
    QStringList shownRouteHostnames() const;
    QString routesStateText() const; // the loading/error/empty text shown in place of rows, or empty

    void copyTunnelId();
    void showAddRouteSheet();
    void addRoute(const QString &hostname, const QString &service);
    // Removes the n-th route shown.
    void removeRoute(int shownIndex);

    QAbstractButton *addRouteButton() const { return m_addRoute; }
    QList<QAbstractButton *> removeButtons() const;
    ModalSheet *addRouteSheet() const;
    static QString createdText(const CloudflareTunnel &tunnel);

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildIdSection();
    QWidget *buildConnectors();
    QWidget *buildRoutes();
    void refreshRoutes();
    void refreshEnablement();
    void save(const TunnelConfig &config);

    std::shared_ptr<TunnelsViewModel> m_viewModel;
    CloudflareTunnel m_tunnel;
    TunnelConfig m_editable;
    QString m_newRouteHostname;
    QString m_newRouteService;

    QAbstractButton *m_addRoute = nullptr;
    QVBoxLayout *m_routesBox = nullptr;
    QWidget *m_routesHost = nullptr;
    KitLabel *m_routesState = nullptr;
    QWidget *m_routesSpinner = nullptr;
    QPointer<RowWindow> m_routeRows;
    QList<QAbstractButton *> m_removeButtons;
    QPointer<ModalSheet> m_sheet;
};
