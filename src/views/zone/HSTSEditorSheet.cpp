/*
 * Builds the form that edits a private copy of an HSTS configuration. The controls write into
 * m_config or m_understandsRisk as they change, and apart from a max-age pick each change ends in
 * refresh(), which sets what is visible and whether Save is offered from those members alone. Save
 * hands the copy to onSave and leaves the sheet open; the presenter brackets its work with
 * setSaving(), which also blocks closing. Cancel and the container's close action both go through
 * reject().
 */
#include "views/zone/HSTSEditorSheet.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/zone/CardFrame.h"
#include "views/zone/SSLRows.h"
#include "views/zone/SegmentedPicker.h"

#include <QCheckBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// For texts longer than the sheet is wide: word wrap lets them grow downwards instead of widening
// the column.
QLabel *wrapping(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = makeLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The widgets are built from top to bottom and their starting values are set before their signals
// are connected. refresh() touches the options panel, the preload note and the footer, so it must
// not run until all three exist; the call on the last line is the first one.
HSTSEditorSheet::HSTSEditorSheet(const HSTSConfig &config, HSTSConfig::MaxAgePreset selectedPreset, OnSave onSave,
                                 std::function<void()> onCancel, QWidget *parent)
    : ModalSheet(parent), m_config(config), m_selectedPreset(selectedPreset), m_onSave(std::move(onSave)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("HSTSEditorSheet"));
    const auto &prefs = UserPreferencesService::shared();

    // Has no parent yet: it is handed to the ModalContainer at the end, together with the footer.
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *banner = new CardFrame(content);
    banner->setFill([] { return namedColor(C::orange, 0.08); });
    banner->setRadius(8);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 14, namedColor(C::orange), banner), 0,
                         Qt::AlignTop);
    bannerRow->addWidget(
        wrapping(QStringLiteral("HSTS tells browsers to only ever connect to this site over HTTPS. If it's misconfigured, "
                                "or your site can't reliably serve HTTPS, visitors may be unable to reach it at all until "
                                "the max-age expires, even if you turn HSTS back off."),
                 DesignSystem::systemFont(12), namedColor(C::secondaryLabel), banner),
        1);
    column->addWidget(banner);

    auto *enableRow = new QHBoxLayout();
    enableRow->setSpacing(8);
    auto *enableLabel = makeLabel(QStringLiteral("Enable HSTS"), prefs.getSemiboldFont(14), namedColor(C::primaryLabel), content);
    enableRow->addWidget(enableLabel);
    enableRow->addStretch(1);
    m_enable = new SwitchCheckBox(content);
    m_enable->setObjectName(QStringLiteral("enableHSTS"));
    m_enable->setAccessibleName(QStringLiteral("Enable HSTS"));
    enableLabel->setBuddy(m_enable);
    m_enable->setChecked(m_config.enabled);
    enableRow->addWidget(m_enable);
    column->addLayout(enableRow);
    // Connected after setChecked() on purpose. A configuration that arrives enabled would
    // otherwise fire toggled here and run refresh() while m_options is still null.
    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        m_config.enabled = on;
        refresh();
    });

    // Everything that matters only with HSTS on sits in this one widget, so refresh() shows or
    // hides it in a single step.
    m_options = new QWidget(content);
    m_options->setObjectName(QStringLiteral("hstsOptions"));
    auto *options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(12);
    auto *maxAgeGroup = new QVBoxLayout();
    maxAgeGroup->setSpacing(8);
    maxAgeGroup->addWidget(makeLabel(QStringLiteral("Max-Age"), prefs.getSemiboldFont(12), namedColor(C::primaryLabel), m_options));
    // Labels follow the order of allPresets, so a segment's index is also the preset's index. The
    // picked handler relies on that.
    QStringList labels;
    for (const auto preset : HSTSConfig::allPresets)
        labels << HSTSConfig::label(preset);
    m_maxAge = new SegmentedPicker(labels, m_options);
    m_maxAge->setObjectName(QStringLiteral("maxAgePicker"));
    m_maxAge->setAccessibleName(QStringLiteral("Max-Age"));
    m_maxAge->setCurrentIndex(int(std::find(HSTSConfig::allPresets.begin(), HSTSConfig::allPresets.end(), m_selectedPreset) -
                                  HSTSConfig::allPresets.begin()));
    // Only a pick writes max-age: until then the configuration keeps the number it came with.
    connect(m_maxAge, &SegmentedPicker::picked, this, [this](int index) {
        // The index is cast to size_t below, where -1 would become a huge offset, so anything
        // outside the presets is dropped first.
        if (index < 0 || index >= int(HSTSConfig::allPresets.size()))
            return;
        m_selectedPreset = HSTSConfig::allPresets[size_t(index)];
        m_config.maxAge = HSTSConfig::rawValue(m_selectedPreset);
        m_maxAge->setCurrentIndex(index);
    });
    maxAgeGroup->addWidget(m_maxAge);
    options->addLayout(maxAgeGroup);

    // One builder serves the three plain flags: the pointer to member says which field of m_config
    // the box writes. As with the switch, the box is checked before it is connected, because
    // m_preloadNote and m_footer do not exist yet.
    const auto box = [&](const QString &text, bool checked, bool HSTSConfig::*field) {
        auto *b = new QCheckBox(text, m_options);
        b->setChecked(checked);
        connect(b, &QCheckBox::toggled, this, [this, field](bool on) {
            m_config.*field = on;
            refresh();
        });
        options->addWidget(b);
        return b;
    };
    m_includeSubdomains = box(QStringLiteral("Include Subdomains"), m_config.includeSubdomains, &HSTSConfig::includeSubdomains);
    m_preload = box(QStringLiteral("Preload"), m_config.preload, &HSTSConfig::preload);
    m_nosniff = box(QStringLiteral("No-Sniff (X-Content-Type-Options: nosniff)"), m_config.nosniff, &HSTSConfig::nosniff);

    m_preloadNote = new QWidget(m_options);
    m_preloadNote->setObjectName(QStringLiteral("preloadNote"));
    auto *noteRow = new QHBoxLayout(m_preloadNote);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(6);
    noteRow->addWidget(makeSymbol(QStringLiteral("info.circle"), 11, namedColor(C::secondaryLabel), m_preloadNote), 0,
                       Qt::AlignTop);
    noteRow->addWidget(wrapping(QStringLiteral("Preload submits this domain to browsers' built-in HSTS preload lists. This "
                                               "is very hard to reverse: removal from browser preload lists can take months."),
                                DesignSystem::systemFont(11), namedColor(C::secondaryLabel), m_preloadNote),
                       1);
    options->addWidget(m_preloadNote);

    options->addSpacing(8);
    m_acknowledge = new QCheckBox(
        QStringLiteral("I understand misconfigured HSTS can make this site unreachable until the max-age expires."), m_options);
    m_acknowledge->setObjectName(QStringLiteral("understandsRisk"));
    m_acknowledge->setFont(DesignSystem::systemFont(12));
    // m_understandsRisk starts false for each new sheet, so even a zone that already has HSTS on
    // needs a fresh tick before an edit can be saved. Switching HSTS off and on again within the
    // sheet keeps the tick.
    connect(m_acknowledge, &QCheckBox::toggled, this, [this](bool on) {
        m_understandsRisk = on;
        refresh();
    });
    options->addWidget(m_acknowledge);
    column->addWidget(m_options);
    column->addStretch(1);

    // The save callback asks isSaveEnabled() again instead of relying on the button's look, so a
    // press during a running save or without the acknowledgement does nothing.
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Save"), QString(), false, false, false,
                                      prefs.getPrimaryColor(), [this] { reject(); }, [this] {
                                          if (isSaveEnabled() && m_onSave)
                                              m_onSave(m_config);
                                      });
    setContainer(new ModalContainer(QStringLiteral("HTTP Strict Transport Security"), [this] { reject(); }, content, m_footer));
    refresh();
}

bool HSTSEditorSheet::isSaveEnabled() const
{
    // Enabled without the tick gives false; enabled with it, or disabled with or without it, gives
    // true, as long as no save runs.
    return !m_isSaving && !(m_config.enabled && !m_understandsRisk);
}

// Call with true when the save starts and with false when it ends, also after a failure: until
// then Save stays off and reject() returns early.
void HSTSEditorSheet::setSaving(bool saving)
{
    m_isSaving = saving;
    setBusy(saving);
    refresh();
}

void HSTSEditorSheet::reject()
{
    if (isBusy())
        return;
    // Runs before the base class closes the sheet, and the sheet is still used afterwards, so the
    // callback must not delete it on the spot.
    if (m_onCancel)
        m_onCancel();
    ModalSheet::reject();
}

void HSTSEditorSheet::refresh()
{
    // Hiding changes no data: max-age and the flags keep their values while HSTS is off and are
    // still part of the copy that Save reports.
    m_options->setVisible(m_config.enabled);
    // The note lies inside m_options, so it is seen only when HSTS and preload are both on.
    m_preloadNote->setVisible(m_config.preload);
    m_footer->setPrimaryDisabled(m_config.enabled && !m_understandsRisk);
    m_footer->setLoading(m_isSaving);
}
