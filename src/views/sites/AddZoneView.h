#pragma once

#include "views/components/ModalSheet.h"

#include "viewmodels/AddZoneViewModel.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ModalFooterButtons;
class ModalFooterDoneButton;
class QPushButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SegmentedPicker;

// The "Add New Site" sheet: creates a zone in the given account, then stays open to show its name
// servers and activation state until the user closes it or, once the zone is active, presses "Done"
// (which calls `onZoneCreated`; the presenter closes the sheet). It cannot be closed while the zone is
// being created. Leaving the screen, however it happens, stops the activation poll.
class AddZoneView : public ModalSheet
{
    Q_OBJECT
public:
    enum class ToastType { success, error };

    AddZoneView(std::optional<QString> accountId, std::function<void()> onZoneCreated, QWidget *parent = nullptr);
    // With a model of the caller's (tests pass one with short intervals).
    AddZoneView(std::optional<QString> accountId, std::function<void()> onZoneCreated,
                std::shared_ptr<AddZoneViewModel> viewModel, QWidget *parent = nullptr);
    ~AddZoneView() override;

    std::shared_ptr<AddZoneViewModel> viewModel() const { return m_viewModel; }

    QString zoneName() const;
    void setZoneName(const QString &name);
    QString zoneType() const { return m_zoneType; }
    void setZoneType(const QString &type);

    // The footer's "Create".
    void createZone();
    // Cancel and the close control: stop the poll and close.
    void cancel();
    void checkNow();
    void copyAllNameServers();
    void copyNameServer(const QString &server);

    // The sheet's own notice (shown inside the sheet for 3 s).
    bool isNoticeShown() const { return m_noticeShown; }
    QString noticeMessage() const { return m_noticeMessage; }
    ToastType noticeType() const { return m_noticeType; }
    void setNoticeDuration(std::chrono::milliseconds duration) { m_noticeDuration = duration; }

    // Cancel and Create until the zone is created; then nothing, and the footer offers "Done".
    ModalFooterButtons *footerButtons() const { return m_footer; }
    QPushButton *doneFooterButton() const;
    QLineEdit *nameField() const { return m_nameField; }
    bool isLoadingOverlayShown() const;

    static QString typeDescription(const QString &zoneType);

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void rebuildCreatedSection();
    void refreshState();
    void showToast(const QString &message, ToastType type);

    std::optional<QString> m_accountId;
    std::function<void()> m_onZoneCreated;
    std::shared_ptr<AddZoneViewModel> m_viewModel;
    QString m_zoneType = QStringLiteral("full");

    QLineEdit *m_nameField = nullptr;
    SegmentedPicker *m_typePicker = nullptr;
    QLabel *m_typeDescription = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_createdSection = nullptr;
    ModalFooterButtons *m_footer = nullptr;
    ModalFooterDoneButton *m_doneFooter = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    QLabel *m_notice = nullptr;

    bool m_noticeShown = false;
    QString m_noticeMessage;
    ToastType m_noticeType = ToastType::success;
    std::chrono::milliseconds m_noticeDuration{3000};
    quint64 m_noticeGeneration = 0;
};
