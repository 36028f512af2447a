#pragma once

#include "models/Zone.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class DangerViewModel;
#include <QMessageBox>
class QPushButton;

// The Danger tab: deletes the zone after a confirmation. A toast reports the outcome and, after a
// successful deletion, `onZoneDeleted` runs `dismissDelay` (1.5 s) later, even when the tab itself has
// gone by then. `onDeleted` runs at once after a success (the screen uses it to drop the zone from lists).
class DangerView : public QWidget
{
    Q_OBJECT
public:
    DangerView(const Zone &zone, std::function<void()> onZoneDeleted, QWidget *parent = nullptr);
    ~DangerView() override;

    void setOnDeleted(std::function<void()> onDeleted) { m_onDeleted = std::move(onDeleted); }
    void setDismissDelay(std::chrono::milliseconds delay) { m_dismissDelay = delay; }

    // The confirmation message naming the zone in double quotation marks.
    static QString confirmationMessage(const QString &zoneName);

    // "Delete Zone": opens the confirmation dialog and does nothing else.
    void requestDeletion();
    // The dialog's "Delete": deletes with the cached token (toast and nothing else without one).
    void confirmDeletion();

    QPushButton *deleteButton() const { return m_deleteButton; }
    QMessageBox *confirmationDialog() const { return m_dialog; }
    bool isOverlayShown() const;
    std::shared_ptr<DangerViewModel> viewModel() const { return m_viewModel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    Zone m_zone;
    std::function<void()> m_onZoneDeleted;
    std::function<void()> m_onDeleted;
    std::chrono::milliseconds m_dismissDelay{1500};
    std::shared_ptr<DangerViewModel> m_viewModel;
    QPushButton *m_deleteButton = nullptr;
    QWidget *m_overlay = nullptr;
    QPointer<QMessageBox> m_dialog;
};
