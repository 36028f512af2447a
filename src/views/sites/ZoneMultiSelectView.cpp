/*
 * Shows a searchable list of zones with ticks and keeps the picked ones as a list of keys, which
 * are zone names or, in the id-bound form, zone ids. The model's items carry both the id and the
 * real name, and m_byId decides which of them is the key. A click goes through toggleKey, which
 * updates m_selected, redraws the matching ticks, refreshes the summary and emits
 * selectionChanged. A new search text, zone list or selection goes through rebuild instead, which
 * fills the model afresh from m_zones and emits nothing.
 */
#include "views/sites/ZoneMultiSelectView.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/PressInPlace.h"

#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

ZoneMultiSelectView::ZoneMultiSelectView(const QList<Zone> &zones, const QStringList &selectedZoneNames, QWidget *parent)
    : ZoneMultiSelectView(zones, selectedZoneNames, false, parent)
{
}

// The widget belongs to the parent, or to the caller when there is none.
ZoneMultiSelectView *ZoneMultiSelectView::byId(const QList<Zone> &zones, const QStringList &selectedZoneIds, QWidget *parent)
{
    return new ZoneMultiSelectView(zones, selectedZoneIds, true, parent);
}

// Both forms are built here. m_byId is set before rebuild() runs, because the ticks and the
// summary depend on the kind of key.
ZoneMultiSelectView::ZoneMultiSelectView(const QList<Zone> &zones, const QStringList &selected, bool byId, QWidget *parent)
    : QWidget(parent), m_zones(zones), m_selected(selected), m_byId(byId)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search zones..."));
    column->addWidget(m_search);
    m_empty = new KitLabel(QStringLiteral("No zones available"));
    m_empty->setRole(DesignSystem::Color::secondaryLabel);
    m_empty->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_empty);
    m_model = new QStandardItemModel(this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setMaximumHeight(200);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(4);
    m_list->setUniformItemSizes(true);
    // A long zone name is cut in its middle to the list's width; the list never scrolls sideways.
    cutNamesInTheirMiddle(m_list);
    // By pixels, as every list here: the wheel moves it smoothly and any row may stand cut at an edge.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    keepItemsInPlaceOnPress(m_list);
    // The ticks are tinted icons: drawn again in the other appearance.
    followAppearance(m_list, [this] {
        for (int row = 0; row < m_model->rowCount(); ++row)
            showTick(m_model->item(row));
    });
    column->addWidget(m_list);
    m_divider = new QFrame;
    m_divider->setFrameShape(QFrame::HLine);
    column->addWidget(m_divider);
    m_summary = new QWidget;
    auto *summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(4);
    m_summaryLine = new KitLabel;
    m_summaryLine->setRole(DesignSystem::Color::secondaryLabel);
    m_summaryLine->setSystemFont(11);
    m_summaryNames = new KitLabel;
    m_summaryNames->setRole(DesignSystem::Color::secondaryLabel);
    m_summaryNames->setSystemFont(11);
    m_summaryNames->setWrapping(true);
    summary->addWidget(m_summaryLine);
    summary->addWidget(m_summaryNames);
    column->addWidget(m_summary);
    // The summary's place is kept while nothing is picked and does not grow with the names: a tick
    // changes the tick and the count, and moves no row.
    for (QWidget *kept : {static_cast<QWidget *>(m_divider), m_summary}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }
    // Three lines of the summary font, so the height must be taken after setSystemFont has set
    // that font.
    m_summaryNames->setFixedHeight(QFontMetrics(m_summaryNames->font()).lineSpacing() * 3);
    column->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The clicked index carries the id in UserRole and the real name in UserRole + 1. The
    // displayed text cannot serve as the key, as it may differ from the name.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        toggleKey(index.data(m_byId ? Qt::UserRole : Qt::UserRole + 1).toString());
    });
    rebuild();
}

QList<Zone> ZoneMultiSelectView::filteredZones(const QList<Zone> &zones, const QString &searchText)
{
    if (searchText.isEmpty())
        return zones;
    QList<Zone> out;
    for (const Zone &zone : zones)
        if (zone.name.contains(searchText, Qt::CaseInsensitive))
            out.append(zone);
    return out;
}

// Keeps the order of picking: from a, b, a, toggling a gives b, and toggling a again gives b, a.
QStringList ZoneMultiSelectView::toggled(const QStringList &selected, const QString &name)
{
    QStringList out = selected;
    if (out.contains(name))
        out.removeAll(name);
    else
        out.append(name);
    return out;
}

QString ZoneMultiSelectView::summaryLine(int count)
{
    return QStringLiteral("Selected: %1 zone%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// The selection is not trimmed to the new zones: a key without a zone stays in m_selected and
// still counts in the summary.
void ZoneMultiSelectView::setZones(const QList<Zone> &zones)
{
    m_zones = zones;
    rebuild();
}

// The list is taken as keys of the current form, so the id-bound form expects ids here. No signal
// is emitted, so a caller may answer selectionChanged with this call without starting a loop.
void ZoneMultiSelectView::setSelectedZoneNames(const QStringList &names)
{
    m_selected = names;
    rebuild();
}

QString ZoneMultiSelectView::searchText() const
{
    return m_search->text();
}

void ZoneMultiSelectView::setSearchText(const QString &text)
{
    // The list is rebuilt through textChanged, so setting the text it already has does nothing.
    m_search->setText(text);
}

void ZoneMultiSelectView::toggle(const QString &name)
{
    if (!m_byId) {
        toggleKey(name);
        return;
    }
    // Searches all zones, also those the search text hides. A name without a zone changes nothing
    // here, while the name-bound form above adds it as given.
    for (const Zone &zone : std::as_const(m_zones)) {
        if (zone.name == name) {
            toggleKey(zone.id);
            return;
        }
    }
}

void ZoneMultiSelectView::toggleKey(const QString &key)
{
    // Must come before the ticks are redrawn, since showTick reads m_selected. In the name-bound
    // form two zones of one name share a key, so both ticks change.
    m_selected = toggled(m_selected, key);
    // Only the tick changes: the list keeps its rows and where it is scrolled.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (QStandardItem *item = m_model->item(row); keyOfItem(item) == key)
            showTick(item);
    refreshSummary();
    emit selectionChanged(m_selected);
}

QString ZoneMultiSelectView::keyOfItem(const QStandardItem *item) const
{
    return item->data(m_byId ? Qt::UserRole : Qt::UserRole + 1).toString();
}

void ZoneMultiSelectView::showTick(QStandardItem *item) const
{
    const bool on = m_selected.contains(keyOfItem(item));
    item->setIcon(Symbols::tinted(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                  on ? UserPreferencesService::shared().getPrimaryColor()
                                     : DesignSystem::color(DesignSystem::Color::secondaryLabel)));
}

QStringList ZoneMultiSelectView::selectedNames() const
{
    if (!m_byId)
        return m_selected;
    // Follows the order of picking and skips ids that have no zone in m_zones. With three ids
    // picked and one of them unknown, the summary line says 3 zones but two names are listed.
    QStringList names;
    for (const QString &id : m_selected)
        for (const Zone &zone : m_zones)
            if (zone.id == id) {
                names << zone.name;
                break;
            }
    return names;
}

void ZoneMultiSelectView::rebuild()
{
    // Depends on the zones there are, not on the search: a text that matches nothing leaves an
    // empty list and no "No zones available".
    m_empty->setVisible(m_zones.isEmpty());
    m_list->setVisible(!m_zones.isEmpty());
    m_model->clear();
    for (const Zone &zone : filteredZones(m_zones, m_search->text())) {
        auto *item = new QStandardItem(shownName(zone.name));
        item->setData(zone.id, Qt::UserRole);
        item->setData(zone.name, Qt::UserRole + 1); // the name as it is, the text as it is drawn
        // Needs the two keys set above, because showTick looks the item up in m_selected by its
        // key.
        showTick(item);
        m_model->appendRow(item);
    }
    refreshSummary();
}

void ZoneMultiSelectView::refreshSummary()
{
    const bool any = !m_selected.isEmpty();
    m_divider->setVisible(any);
    m_summary->setVisible(any);
    m_summaryLine->setText(summaryLine(int(m_selected.size())));
    QStringList shown;
    // Each name is bounded by itself before joining, so one very long name does not push the
    // others out.
    for (const QString &name : selectedNames())
        shown << BoundedText::shown(name, BoundedText::valueChars);
    m_summaryNames->setText(shown.join(QStringLiteral(", ")));
}

// Returns the texts as drawn, which can differ from the zones' real names.
QStringList ZoneMultiSelectView::listedNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names << m_model->item(row)->text();
    return names;
}

bool ZoneMultiSelectView::isEmptyTextShown() const
{
    // isHidden() tells what setVisible() last asked for, while isVisible() would be false as long
    // as the window itself is not on screen.
    return !m_empty->isHidden();
}

bool ZoneMultiSelectView::isSummaryShown() const
{
    return !m_summary->isHidden();
}

QString ZoneMultiSelectView::summaryText() const
{
    return m_summaryLine->text();
}

QString ZoneMultiSelectView::summaryNames() const
{
    return m_summaryNames->text();
}
