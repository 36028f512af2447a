#include "views/history/HistoryView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/UserPreferencesService.h"
#include "views/components/PressInPlace.h"
#include "views/components/TabOrder.h"
#include "views/history/AutomationLogRow.h"
#include "views/history/HistoryRowView.h"
#include "views/history/HistoryStyle.h"
#include "views/components/ElidedName.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

// The screen's other jobs live beside it: the filter bar and the list rules in HistoryFilters.cpp,
// the confirmations and the rollback in HistoryRollbackDialogs.cpp, the rows' model in HistoryListModel.

namespace {

using DS = DesignSystem;
using HistoryStyle::secondaryColor;
using HistoryStyle::setSecondaryTextColor;

// The progress box's rounded card, in the colours of the appearance it is drawn in.
class RollbackBox : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DS::color(DS::Color::windowBackground));
        p.drawRoundedRect(rect(), 12, 12);
    }
};

// The dimmed cover with a progress box shown while a rollback runs.
class RollbackOverlay : public QWidget
{
public:
    explicit RollbackOverlay(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *box = new RollbackBox;
        box->setObjectName(QStringLiteral("rollbackBox"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(24, 24, 24, 24);
        boxLayout->setSpacing(10);
        auto *spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        boxLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *label = new QLabel(QStringLiteral("Rolling back…"));
        label->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(label);
        auto *shadow = new QGraphicsDropShadowEffect(box);
        shadow->setColor(QColor(0, 0, 0, 84));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 0);
        box->setGraphicsEffect(shadow);
        layout->addWidget(box);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 38));
    }
};

// How long a keyboard-opened row is kept in view while it grows (a run's row grows in steps).
constexpr int revealTime = 1000;

// The list of changes. An open change's detail is a persistent editor, and the item view hands no mouse
// event of its row to the delegate then (nor after it closed, while the row is current): its summary
// line and chevron would take no click. Here a press and release on the same row reach the delegate
// whether the row is open or not, once.
//
// A row opened from the keyboard is brought into view while it grows, its summary line kept in view first:
// there is no pointer to keep a row under, and the user is looking at the row they opened. A click-opened
// row stays where it is (the pointer is on it), and a scroll or a click of the user's ends the reveal.
class HistoryList : public QListView
{
public:
    explicit HistoryList(QWidget *parent = nullptr) : QListView(parent)
    {
        m_revealEnd.setSingleShot(true);
        m_revealEnd.setInterval(revealTime);
        connect(&m_revealEnd, &QTimer::timeout, this, [this] { m_revealing = QPersistentModelIndex(); });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!m_revealScrolls)
                m_revealing = QPersistentModelIndex();
        });
    }

    void revealWhileGrowing(const QModelIndex &index)
    {
        m_revealing = index;
        m_revealEnd.start();
    }

    void stopRevealing() { m_revealing = QPersistentModelIndex(); }

    // The row's height changed: its new height is laid out first, then it is brought into view.
    void rowResized(const QModelIndex &index)
    {
        if (!m_revealing.isValid() || m_revealing != index)
            return;
        QTimer::singleShot(0, this, [this] {
            if (!m_revealing.isValid())
                return;
            executeDelayedItemsLayout();
            m_revealScrolls = true;
            scrollTo(m_revealing, QAbstractItemView::EnsureVisible);
            m_revealScrolls = false;
        });
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        stopRevealing();
        QListView::wheelEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        stopRevealing();
        m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                       : QPersistentModelIndex();
        QListView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPersistentModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
        QListView::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !pressed.isValid() || index != pressed)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        itemDelegateForIndex(index)->editorEvent(event, model(), option, index);
    }

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        // The release is handed to the delegate above, whatever the view made of it.
        if (event && event->type() == QEvent::MouseButtonRelease)
            return false;
        return QListView::edit(index, trigger, event);
    }

private:
    QPersistentModelIndex m_pressed;
    QPersistentModelIndex m_revealing;
    QTimer m_revealEnd;
    bool m_revealScrolls = false;
};

QWidget *centeredState(const QString &symbol, int symbolSize, const QStringList &lines, QList<QLabel *> *labels)
{
    auto *state = new QWidget;
    auto *outer = new QVBoxLayout(state);
    outer->addStretch();
    auto *icon = new QLabel;
    followAppearance(icon, [icon, symbol, symbolSize] {
        icon->setPixmap(Symbols::pixmap(symbol, symbolSize, secondaryColor(), icon->devicePixelRatioF()));
    });
    icon->setAlignment(Qt::AlignCenter);
    outer->addWidget(icon);
    outer->addSpacing(16);
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines[i]);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        outer->addWidget(label);
        if (i + 1 < lines.size())
            outer->addSpacing(6 - outer->spacing());
        labels->append(label);
    }
    outer->addStretch();
    return state;
}

} // namespace

HistoryView::HistoryView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);

    m_content = new QStackedWidget;
    QList<QLabel *> emptyLabels;
    m_emptyState = centeredState(QStringLiteral("clock.arrow.circlepath"), 36,
                                 {QStringLiteral("No history yet"),
                                  QStringLiteral("DNS record changes and automation runs will appear here automatically.\n"
                                                 "Add, edit, or delete a record, or let a rule fire, to get started.")},
                                 &emptyLabels);
    emptyLabels[0]->setObjectName(QStringLiteral("emptyTitle"));
    emptyLabels[0]->setFont(UserPreferencesService::shared().getSemiboldFont(18));
    emptyLabels[1]->setFont(UserPreferencesService::shared().getFont(14));
    setSecondaryTextColor(emptyLabels[1]);
    QList<QLabel *> noMatchLabels;
    m_noMatchState = centeredState(QStringLiteral("magnifyingglass"), 32, {QStringLiteral("No matching events")},
                                   &noMatchLabels);
    noMatchLabels[0]->setObjectName(QStringLiteral("noMatchTitle"));
    noMatchLabels[0]->setFont(UserPreferencesService::shared().getSemiboldFont(14));
    setSecondaryTextColor(noMatchLabels[0]);

    m_model = new HistoryListModel(this);
    m_rowView = new HistoryRowView(this);
    auto *list = new HistoryList;
    m_list = list;
    m_list->setObjectName(QStringLiteral("historyList"));
    keepItemsInPlaceOnPress(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_rowView);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // A row's name may be cut in its middle: whole in its tooltip, and copied from its context menu.
    offerWholeNames(m_list, [](const QModelIndex &index) {
        return index.data(HistoryRowView::IsDNSRole).toBool() ? index.data().toString()
                                                               : index.data(HistoryRowView::RunTitleRole).toString();
    }, true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->installEventFilter(this);
    tabStraightTo(m_searchField, m_list);
    followAppearance(m_list, [list = m_list] {
        QPalette lp = list->palette();
        lp.setColor(QPalette::Base, DS::color(DS::Color::windowBackground));
        list->setPalette(lp);
    });
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_noMatchState);
    m_content->addWidget(m_list);
    root->addWidget(m_content, 1);

    m_overlay = new RollbackOverlay(this);
    m_overlay->hide();

    connect(m_model, &HistoryListModel::expansionChanged, this, [this](const QModelIndex &index, bool expanded) {
        // Automation runs expand in the painted row; only DNS changes have a live detail part.
        if (index.data(HistoryRowView::IsDNSRole).toBool()) {
            if (expanded)
                m_list->openPersistentEditor(index);
            else
                m_list->closePersistentEditor(index);
        } else {
            m_rowView->animateExpansion(index, expanded);
        }
        emit m_rowView->sizeHintChanged(index);
    });
    connect(m_rowView, &QAbstractItemDelegate::sizeHintChanged, list, &HistoryList::rowResized);
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryView::reopenEditors);
    connect(m_rowView, &HistoryRowView::rollbackRequested, this, [this](const QUuid &id) {
        if (const auto entry = DNSHistoryService::shared().entry(id))
            confirmRollback(*entry);
    });
    connect(m_rowView, &HistoryRowView::rollbackBatchRequested, this, &HistoryView::confirmBatchRollback);
    connect(&DNSHistoryService::shared(), &DNSHistoryService::entriesChanged, this, &HistoryView::refresh);
    connect(&AutomationLogService::shared(), &AutomationLogService::logsChanged, this, &HistoryView::refresh);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        applyFonts();
        m_list->doItemsLayout();
        m_list->viewport()->update();
        update();
    });
    // An open change's detail took the colours of the appearance it was opened in: open it anew.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this, [this] {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row);
            if (m_list->isPersistentEditorOpen(index)) {
                m_list->closePersistentEditor(index);
                m_list->openPersistentEditor(index);
            }
        }
    });
    // One timer keeps the relative times of the rows current while the screen is shown.
    m_clock = new QTimer(this);
    m_clock->setInterval(30000);
    connect(m_clock, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    applyFonts();
    refresh();
}

HistoryView::~HistoryView() = default;

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_clock->start();
}

void HistoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

void HistoryView::applyFonts()
{
    auto &prefs = UserPreferencesService::shared();
    m_title->setFont(prefs.getBoldFont(20));
    m_countLine->setFont(prefs.getFont(12));
    m_searchField->setFont(prefs.getFont(14));
}

int HistoryView::totalEventCount() const
{
    return int(DNSHistoryService::shared().entries().size() + AutomationLogService::shared().logs().size());
}

void HistoryView::refresh()
{
    const auto &entries = DNSHistoryService::shared().entries();
    const auto &logs = AutomationLogService::shared().logs();
    const QSet<QUuid> reversed = DNSHistoryService::shared().reversedIds();
    // Rows in view stay where they are when rows arrive above them; at the top the new rows show.
    QScrollBar *bar = m_list->verticalScrollBar();
    const int scroll = bar->value();
    QString anchorId;
    int anchorTop = 0;
    if (scroll > 0) {
        const QModelIndex first = m_list->indexAt(QPoint(1, 0));
        if (first.isValid()) {
            anchorId = m_model->item(first.row()).id();
            anchorTop = m_list->visualRect(first).top();
        }
    }
    m_model->setItems(unifiedEntries(entries, logs, m_searchText, m_filterAction, m_sourceFilter), batchCounts(entries),
                      reversed);
    int target = scroll;
    if (!anchorId.isEmpty()) {
        const QList<UnifiedLogEntry> &items = m_model->items();
        const auto found = std::find_if(items.begin(), items.end(), [&](const UnifiedLogEntry &e) { return e.id() == anchorId; });
        if (found != items.end()) {
            // Laid out at the old offset first, so the row's place tells how far the rows above it grew.
            bar->setValue(scroll);
            const int row = int(found - items.begin());
            target = scroll + m_list->visualRect(m_model->index(row)).top() - anchorTop;
        }
    }
    bar->setValue(target);

    const int total = totalEventCount();
    refreshFilters(total);
    if (total == 0)
        m_content->setCurrentWidget(m_emptyState);
    else if (m_model->rowCount() == 0)
        m_content->setCurrentWidget(m_noMatchState);
    else
        m_content->setCurrentWidget(m_list);
}

void HistoryView::reopenEditors()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(HistoryRowView::ExpandedRole).toBool() && index.data(HistoryRowView::IsDNSRole).toBool())
            m_list->openPersistentEditor(index);
    }
}

void HistoryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        const bool expandable = current.isValid() &&
            (current.data(HistoryRowView::IsDNSRole).toBool()
                 ? HistoryRowView::isExpandable(current.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>())
                 : AutomationLogRow::isExpandable(current.data(HistoryRowView::LogRole).value<AutomationLog>()));
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && expandable) {
            const bool open = !current.data(HistoryRowView::ExpandedRole).toBool();
            auto *list = static_cast<HistoryList *>(m_list);
            if (open)
                list->revealWhileGrowing(current);
            else
                list->stopRevealing();
            m_list->model()->setData(current, open, HistoryRowView::ExpandedRole);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
