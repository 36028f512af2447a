#pragma once

#include "models/SSLSettings.h"
#include "models/Zone.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class ActivityIndicator;
class CertificatePackRow;
class HSTSEditorSheet;
class LoadingRow;
class PrimaryButton;
class QLabel;
class QMessageBox;
class QVBoxLayout;
class SSLModeCard;
class SSLSettingsViewModel;
class SectionView;
class SecondaryButton;
class SegmentedPicker;
class SettingToggleRow;
class SwitchCheckBox;
class SymbolTile;
class UnavailableRow;

// The SSL/TLS tab of the zone screen: seven sections showing the zone's SSL/TLS settings from an
// SSLSettingsViewModel. Every change the user makes calls one operation of the view model; values,
// spinners and restored values come back through its state. The first time the tab is shown it loads,
// when a token is cached. The HSTS editor and the Universal SSL confirmation are window-modal.
class SSLView : public QWidget
{
    Q_OBJECT
public:
    explicit SSLView(const Zone &zone, QWidget *parent = nullptr);
    ~SSLView() override;

    const Zone &zone() const { return m_zone; }
    std::shared_ptr<SSLSettingsViewModel> viewModel() const { return m_viewModel; }

    // "Max-Age: <label>" and the directives that are on, joined by " · ".
    static QString hstsSummaryText(const HSTSConfig &hsts);
    // The Universal SSL confirmation's message for the value the panel shows.
    static QString universalSSLConfirmationMessage(const QString &zoneName, bool currentlyEnabled);

    // What a section shows: its unavailable text, its loading row, the empty row or its content.
    enum class SectionState { unavailable, loading, empty, content };
    SectionState encryptionModeState() const;
    SectionState certificatesState() const;
    SectionState minTLSVersionState() const;
    SectionState hstsState() const;
    SectionState universalSSLState() const;
    bool isCTMonitoringSectionShown() const;

    // The controls, for tests and the journey.
    SSLModeCard *modeCard(SSLMode mode) const;
    QList<SettingToggleRow *> toggleRows() const { return m_toggleRows; }
    SegmentedPicker *minTLSVersionPicker() const { return m_tlsPicker; }
    SecondaryButton *hstsButton() const { return m_hstsButton; }
    SwitchCheckBox *ctMonitoringSwitch() const { return m_ctSwitch; }
    PrimaryButton *universalSSLButton() const { return m_universalButton; }
    QList<CertificatePackRow *> certificateRows() const;
    int certificateDividerCount() const;
    HSTSEditorSheet *hstsEditor() const;
    QMessageBox *universalSSLConfirmation() const;
    // The unavailable text a section shows (empty when it shows none).
    QString sectionUnavailableText(const QString &sectionTitle) const;

    void showHSTSEditor();
    void showUniversalSSLConfirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Section;
    Section *addSection(const QString &title, QWidget *content);
    void buildEncryptionMode();
    void buildCertificates();
    void buildToggles();
    void buildMinTLSVersion();
    void buildHSTS();
    void buildCTMonitoring();
    void buildUniversalSSL();
    void refresh();
    void refreshCertificates();
    void applySectionState(Section &section, SectionState state, const QString &unavailableText);

    Zone m_zone;
    std::shared_ptr<SSLSettingsViewModel> m_viewModel;
    bool m_started = false;

    QVBoxLayout *m_layout = nullptr;
    std::vector<std::unique_ptr<Section>> m_sections;
    Section *m_modeSection = nullptr;
    Section *m_certSection = nullptr;
    Section *m_tlsSection = nullptr;
    Section *m_hstsSection = nullptr;
    Section *m_universalSection = nullptr;
    SectionView *m_ctSection = nullptr;

    QLabel *m_currentMode = nullptr;
    ActivityIndicator *m_modeSpinner = nullptr;
    QList<SSLModeCard *> m_modeCards;
    QWidget *m_certList = nullptr;
    QVBoxLayout *m_certListLayout = nullptr;
    QString m_shownPacks;
    QList<SettingToggleRow *> m_toggleRows;
    SegmentedPicker *m_tlsPicker = nullptr;
    ActivityIndicator *m_tlsSpinner = nullptr;
    SymbolTile *m_hstsTile = nullptr;
    QLabel *m_hstsTitle = nullptr;
    QLabel *m_hstsSummary = nullptr;
    SecondaryButton *m_hstsButton = nullptr;
    ActivityIndicator *m_ctSpinner = nullptr;
    SwitchCheckBox *m_ctSwitch = nullptr;
    QWidget *m_universalPanel = nullptr;
    QLabel *m_universalText = nullptr;
    PrimaryButton *m_universalButton = nullptr;

    QPointer<HSTSEditorSheet> m_hstsEditor;
    QPointer<QMessageBox> m_universalConfirm;
};
