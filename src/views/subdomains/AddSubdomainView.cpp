/*
 * Builds the sheet that asks for a subdomain label and the zones to add it to, and hands both to
 * the caller's onSave; it creates nothing itself. Typing in the name field leads to refresh,
 * typing in the search field to rebuildList, and a click or key on a zone to toggleZone; the last
 * two end in refresh as well, which sets the count and the footer button. The picked zones live in
 * m_selected as ids, apart from the list items, so they survive a search that hides them. The
 * caller reports progress back through setAdding and setWaitingText.
 */
#include "views/subdomains/AddSubdomainView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PressInPlace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// The label is made without a parent; the layout it is added to gives it one.
KitLabel *caption(const QString &text, qreal size, C role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(text);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

} // namespace

// Surrounding spaces are ignored, and letters and digits of any script pass, as do the hyphen and
// the dot. So " api-v2 " is accepted, while "a_b", "a b" and an empty text are not.
bool AddSubdomainView::isValidLabel(const QString &name)
{
    const QString label = name.trimmed();
    if (label.isEmpty())
        return false;
    // Goes by whole code points: a letter outside the basic plane takes two QChars, neither of
    // which is a letter on its own.
    for (const uint ch : label.toUcs4()) {
        if (ch == '-' || ch == '.')
            continue;
        if (!QChar::isLetterOrNumber(char32_t(ch)))
            return false;
    }
    return true;
}

// Decides whether the footer's primary button is enabled; refresh asks it after each change of
// name or selection.
bool AddSubdomainView::canSave(const QString &name, const QSet<QString> &zoneIds)
{
    return !zoneIds.isEmpty() && isValidLabel(name);
}

// The text is used as typed, without trimming, and may match anywhere in the name: "SHOP" finds
// "my-shop". The order of the zones is kept.
QList<Zone> AddSubdomainView::filteredZones(const QList<Zone> &zones, const QString &searchText)
{
    if (searchText.isEmpty())
        return zones;
    QList<Zone> out;
    for (const Zone &zone : zones)
        if (zone.name.contains(searchText, Qt::CaseInsensitive))
            out.append(zone);
    return out;
}

namespace {

// Rows as wide as the list, never as wide as their name: the list keeps its width and the name is cut.
class ViewportWideDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Width 0 keeps a long name from widening the contents; the height still comes from the
        // base class, so font, icon and padding count.
        return {0, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

} // namespace

// The zones and callbacks are taken by value and moved into members, so the caller need not keep
// its own copies. Either callback may be empty.
AddSubdomainView::AddSubdomainView(QList<Zone> zones, OnSave onSave, std::function<void()> onCancel, QWidget *parent)
    : ModalSheet(parent), m_zones(std::move(zones)), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("AddSubdomainView"));
    const QColor accent = UserPreferencesService::shared().getPrimaryColor();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *labelSection = new QVBoxLayout;
    labelSection->setSpacing(8);
    labelSection->addWidget(caption(QStringLiteral("Subdomain name"), 12, C::secondaryLabel, QFont::DemiBold));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("subdomainNameField"));
    m_name->setPlaceholderText(QStringLiteral("e.g. www, api, blog"));
    m_name->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_name->setFont(UserPreferencesService::shared().getFont(13));
    modalFieldBackground(m_name, accent);
    labelSection->addWidget(m_name);
    auto *help = caption(QStringLiteral("Enter the subdomain label only (e.g. www). A CNAME will point to each zone."), 12,
                         C::secondaryLabel);
    help->setWrapping(true);
    labelSection->addWidget(help);
    column->addLayout(labelSection);

    auto *zoneSection = new QVBoxLayout;
    zoneSection->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(caption(QStringLiteral("Select zones"), 12, C::secondaryLabel, QFont::DemiBold));
    header->addStretch(1);
    m_count = caption(QString(), 12, C::secondaryLabel);
    m_count->setObjectName(QStringLiteral("selectedZonesCount"));
    m_count->setColor(accent);
    // The count keeps its place while none is picked: the first tick moves nothing.
    QSizePolicy keepPlace = m_count->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_count->setSizePolicy(keepPlace);
    header->addWidget(m_count);
    zoneSection->addLayout(header);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("zoneSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search zones..."));
    m_search->setFont(UserPreferencesService::shared().getFont(13));
    modalFieldBackground(m_search, accent);
    zoneSection->addWidget(m_search);
    zoneSection->addSpacing(4);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("zonePickList"));
    m_list->setMaximumHeight(220);
    m_list->setSpacing(2);
    // By pixels, as every list here: the wheel moves it smoothly and any row may stand cut at an edge.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // A long zone name is cut in its middle to the list's width, whole in its tooltip and by Copy Name.
    cutNamesInTheirMiddle(m_list);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // The list is passed as parent because a view does not take ownership of its delegate.
    m_list->setItemDelegate(new ViewportWideDelegate(m_list));
    offerWholeNames(m_list, [](const QModelIndex &index) { return index.data().toString(); }, true);
    keepItemsInPlaceOnPress(m_list);
    m_list->setFont(UserPreferencesService::shared().getFont(13));
    // Its fill and the ticks (tinted icons) are drawn again in the other appearance.
    followAppearance(m_list, [this] {
        // HexArgb writes the alpha channel too, so a translucent background colour stays
        // translucent in the style sheet.
        m_list->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: none; border-radius: 8px; padding: 4px; }"
                                             " QListWidget::item { padding: 6px 8px; }")
                                  .arg(DesignSystem::color(C::controlBackground).name(QColor::HexArgb)));
        for (int row = 0; row < m_list->count(); ++row)
            showTick(m_list->item(row));
    });
    zoneSection->addWidget(m_list);
    m_noZones = caption(QStringLiteral("No zones available. Add zones in Sites/Zones first."), 12, C::secondaryLabel);
    m_noZones->setObjectName(QStringLiteral("noZonesText"));
    zoneSection->addWidget(m_noZones);
    column->addLayout(zoneSection);
    m_waiting = caption(QString(), 12, C::secondaryLabel);
    m_waiting->setObjectName(QStringLiteral("addWaiting"));
    m_waiting->setWrapping(true);
    // Stays hidden until setWaitingText gets a text.
    m_waiting->hide();
    column->addWidget(m_waiting);
    column->addStretch(1);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Add Subdomain"), QStringLiteral("plus.circle.fill"),
                                      false, true, false, accent, [this] {
                                          // Calling an empty std::function throws, hence the test
                                          // before the call here, in the container's handler and
                                          // in save().
                                          if (m_onCancel)
                                              m_onCancel();
                                      },
                                      [this] { save(); });
    setContainer(new ModalContainer(QStringLiteral("Add Subdomain"), [this] {
        if (m_onCancel)
            m_onCancel();
    }, content, m_footer));
    setWindowTitle(QStringLiteral("Add Subdomain"));
    // An auto-default button in a dialog is pressed by Enter in a text field, which would end the
    // entry early. This runs after setContainer, as findChildren sees only buttons already placed
    // under the sheet.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(m_name, &QLineEdit::textChanged, this, &AddSubdomainView::refresh);
    connect(m_search, &QLineEdit::textChanged, this, &AddSubdomainView::rebuildList);
    const auto toggleItem = [this](QListWidgetItem *item) {
        if (item)
            toggleZone(item->data(Qt::UserRole).toString());
    };
    connect(m_list, &QListWidget::itemClicked, this, toggleItem);
    // Key presses go to the list itself, as the widget with the focus, so the filter sits there
    // and not on its viewport.
    m_list->installEventFilter(this);
    m_name->setFocus();
    // Comes last because it ends in refresh, which needs the count label and the footer; it also
    // sets the button's first state.
    rebuildList();
}

bool AddSubdomainView::eventFilter(QObject *watched, QEvent *event)
{
    // Space or Enter on the zone under the cursor picks it, as a click does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without a current item the key is passed on like any other event. Returning true keeps a
        // handled key from the list, which would otherwise act on it too.
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentItem()) {
            toggleZone(m_list->currentItem()->data(Qt::UserRole).toString());
            return true;
        }
    }
    return ModalSheet::eventFilter(watched, event);
}

void AddSubdomainView::toggleZone(const QString &zoneId)
{
    // The set has to change before the ticks are drawn, because showTick reads it. An id that the
    // search hides has no item to redraw but is still picked or unpicked.
    if (m_selected.contains(zoneId))
        m_selected.remove(zoneId);
    else
        m_selected.insert(zoneId);
    // Only the tick changes: the list keeps its rows and where it is scrolled.
    for (int row = 0; row < m_list->count(); ++row)
        if (QListWidgetItem *item = m_list->item(row); item->data(Qt::UserRole).toString() == zoneId)
            showTick(item);
    refresh();
}

void AddSubdomainView::showTick(QListWidgetItem *item) const
{
    const bool picked = m_selected.contains(item->data(Qt::UserRole).toString());
    item->setIcon(picked ? Symbols::tinted(QStringLiteral("checkmark.square.fill"), UserPreferencesService::shared().getPrimaryColor(), 16)
                         : Symbols::tinted(QStringLiteral("square"), DesignSystem::color(C::secondaryLabel), 16));
    // The tick is only an icon, so its state is also given as text for screen readers.
    item->setData(Qt::AccessibleDescriptionRole, picked ? QStringLiteral("selected") : QStringLiteral("not selected"));
}

void AddSubdomainView::rebuildList()
{
    // clear() deletes the items, so the current zone is remembered by its id and made current
    // again if it still matches. Otherwise keyboard users would lose their place with each typed
    // letter.
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    m_list->clear();
    for (const Zone &zone : filteredZones(m_zones, m_search->text())) {
        // Passing the list to the constructor appends the item, so no addItem call follows.
        auto *item = new QListWidgetItem(shownName(zone.name), m_list);
        item->setData(Qt::UserRole, zone.id);
        showTick(item);
        if (zone.id == current)
            m_list->setCurrentItem(item);
    }
    // Goes by the zones given to the sheet, not by the matches: a search without a hit shows an
    // empty list, not the advice to add zones.
    m_list->setVisible(!m_zones.isEmpty());
    m_noZones->setVisible(m_zones.isEmpty());
    refresh();
}

// Derives the count and the footer from m_selected, m_name and m_adding, so a method that changes
// one of these calls it afterwards. The title and loading state follow m_adding, the disabled
// state follows canSave.
void AddSubdomainView::refresh()
{
    m_count->setText(selectedCountText());
    m_count->setVisible(!m_selected.isEmpty());
    m_footer->setPrimaryTitle(m_adding ? QStringLiteral("Adding...") : QStringLiteral("Add Subdomain"));
    m_footer->setLoading(m_adding);
    m_footer->setPrimaryDisabled(!canSave(m_name->text(), m_selected));
}

void AddSubdomainView::setAdding(bool adding)
{
    m_adding = adding;
    refresh();
}

void AddSubdomainView::setWaitingText(const QString &text)
{
    // Read before setVisible changes it. Only the step from hidden to shown scrolls the sheet; a
    // later change of the text leaves the scroll position alone.
    const bool appears = m_waiting->isHidden() && !text.isEmpty();
    m_waiting->setText(text);
    m_waiting->setVisible(!text.isEmpty());
    // It sits under the zone list.
    if (appears)
        bringIntoView(m_waiting);
}

QString AddSubdomainView::waitingText() const
{
    // An empty string stands for a hidden line.
    return m_waiting->isHidden() ? QString() : m_waiting->text();
}

void AddSubdomainView::save()
{
    // The caller gets the label trimmed and in lower case: " API " becomes "api".
    const QString label = m_name->text().trimmed().toLower();
    if (label.isEmpty() || m_selected.isEmpty())
        return;
    // The sheet neither closes nor enters its adding state here; the latter is set through
    // setAdding.
    if (m_onSave)
        m_onSave(label, m_selected);
}

QString AddSubdomainView::selectedCountText() const
{
    // Counts all picked zones, including those the search hides.
    return QStringLiteral("%1 selected").arg(m_selected.size());
}

bool AddSubdomainView::isNoZonesTextShown() const
{
    // Asks for the label's own hidden flag, so the answer also holds before the sheet is on
    // screen.
    return !m_noZones->isHidden();
}
