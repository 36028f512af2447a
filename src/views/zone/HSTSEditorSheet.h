#pragma once

#include "models/SSLSettings.h"
#include "views/components/ModalSheet.h"

#include <functional>

class ModalFooterButtons;
class QCheckBox;
class QLabel;
class SegmentedPicker;
class SwitchCheckBox;

// The sheet that edits a copy of a zone's HSTS configuration. Switching HSTS on needs the risk
// acknowledgement before Save is offered; switching it off never does. Saving is the presenter's: the
// sheet reports the edited copy through onSave and stays open until the presenter closes it.
// Escape, Cancel and the close control call onCancel and close the sheet, except while a save runs.
class HSTSEditorSheet : public ModalSheet
{
    Q_OBJECT
public:
    using OnSave = std::function<void(const HSTSConfig &config)>;

    HSTSEditorSheet(const HSTSConfig &config, HSTSConfig::MaxAgePreset selectedPreset, OnSave onSave,
                    std::function<void()> onCancel, QWidget *parent = nullptr);

    const HSTSConfig &config() const { return m_config; }
    HSTSConfig::MaxAgePreset selectedPreset() const { return m_selectedPreset; }
    bool understandsRisk() const { return m_understandsRisk; }
    void setSaving(bool saving);
    bool isSaving() const { return m_isSaving; }
    // Save is disabled exactly while HSTS is on and the risk is not acknowledged (and while saving).
    bool isSaveEnabled() const;

    SwitchCheckBox *enableSwitch() const { return m_enable; }
    SegmentedPicker *maxAgePicker() const { return m_maxAge; }
    QCheckBox *includeSubdomainsBox() const { return m_includeSubdomains; }
    QCheckBox *preloadBox() const { return m_preload; }
    QCheckBox *nosniffBox() const { return m_nosniff; }
    QCheckBox *acknowledgementBox() const { return m_acknowledge; }
    QWidget *optionsPanel() const { return m_options; }
    QWidget *preloadNote() const { return m_preloadNote; }
    ModalFooterButtons *footer() const { return m_footer; }

    void reject() override;

private:
    void refresh();

    HSTSConfig m_config;
    HSTSConfig::MaxAgePreset m_selectedPreset;
    bool m_understandsRisk = false;
    bool m_isSaving = false;
    OnSave m_onSave;
    std::function<void()> m_onCancel;

    SwitchCheckBox *m_enable = nullptr;
    QWidget *m_options = nullptr;
    SegmentedPicker *m_maxAge = nullptr;
    QCheckBox *m_includeSubdomains = nullptr;
    QCheckBox *m_preload = nullptr;
    QCheckBox *m_nosniff = nullptr;
    QWidget *m_preloadNote = nullptr;
    QCheckBox *m_acknowledge = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};
