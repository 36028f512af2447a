#pragma once

#include "models/WorkerScript.h"

#include <QWidget>

#include <memory>

class AddRouteSheet;
class AddSecretSheet;
class KitLabel;
class QAbstractButton;
class QPlainTextEdit;
class QPushButton;
class WaitCountdown;
class QToolButton;
class QVBoxLayout;
class WorkersViewModel;

// One script: its routes across the account's zones, its secrets (names only) and the live log.
// Showing it selects the script (which stops a running tail and loads routes and secrets).
class WorkerScriptDetailView : public QWidget
{
    Q_OBJECT
public:
    WorkerScriptDetailView(std::shared_ptr<WorkersViewModel> viewModel, WorkerScript script, QWidget *parent = nullptr);
    ~WorkerScriptDetailView() override;

    const WorkerScript &script() const { return m_script; }

    // Parts a user sees, for tests.
    QToolButton *addRouteButton() const { return m_addRoute; }
    QToolButton *addSecretButton() const { return m_addSecret; }
    QToolButton *tailButton() const { return m_tailButton; }
    QPlainTextEdit *logBox() const { return m_logBox; }
    KitLabel *connectionErrorLabel() const { return m_connectionError; }
    KitLabel *routesNote() const { return m_routesNote; }
    KitLabel *routesProgress() const { return m_routesProgress; }
    QPushButton *retryRoutesButton() const { return m_retryRoutes; }
    QWidget *routesBody() const { return m_routesBody; }
    QWidget *secretsBody() const { return m_secretsBody; }
    AddRouteSheet *openAddRouteSheet();
    AddSecretSheet *openAddSecretSheet();
    // The confirmations (the kit's destructive confirmation: its button is "confirmButton").
    void confirmRemoveRoute(int row);
    void confirmDeleteSecret(int row);

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void tintTailButton();
    void resetLog();
    void appendLogLines(qsizetype droppedFromFront, qsizetype added);
    void followLog();
    void rebuildRoutes();
    void refreshRouteProgress();
    void rebuildSecrets();
    void orderTabs();

    std::shared_ptr<WorkersViewModel> m_viewModel;
    WorkerScript m_script;
    bool m_selected = false;

    QToolButton *m_addRoute = nullptr;
    QToolButton *m_addSecret = nullptr;
    QToolButton *m_tailButton = nullptr;
    QWidget *m_routesBody = nullptr;
    QVBoxLayout *m_routesColumn = nullptr;
    KitLabel *m_routesNote = nullptr;
    KitLabel *m_routesProgress = nullptr;
    QPushButton *m_retryRoutes = nullptr;
    WaitCountdown *m_progressTick = nullptr;
    QWidget *m_secretsBody = nullptr;
    QVBoxLayout *m_secretsColumn = nullptr;
    KitLabel *m_connectionError = nullptr;
    QPlainTextEdit *m_logBox = nullptr;
    qsizetype m_shownLineCount = -1;
    QString m_routesKey;
    QString m_secretsKey;
    // Where each list was scrolled to, kept when it is drawn again.
    int m_routesFirst = 0;
    int m_secretsFirst = 0;
};
