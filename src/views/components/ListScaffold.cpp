/*
 * Builds the frame of a list screen: a column of bars over a stack that shows either the page,
 * with its list and footer, or the widget standing for another state. setStatus() reduces flags
 * and counts to one state and switches the stack to it. An event filter on the list and its
 * viewport refits items on resize, gives the keyboard a starting item and turns keys into row
 * signals. The footer and the client paging bar may be the same widget, so their two pointers have
 * to change together.
 */
#include "views/components/ListScaffold.h"

#include "views/components/ClientPaginationBar.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/PressInPlace.h"

#include "config/DesignSystem.h"

#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The first item wholly in view (else the first partly in view), or none.
QModelIndex firstVisibleIndex(const QListView *list)
{
    const QAbstractItemModel *model = list->model();
    if (!model)
        return {};
    const QRect viewport = list->viewport()->rect();
    QModelIndex partly;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // visualRect() is in viewport coordinates, so it compares directly with the viewport's
        // rectangle at any scroll position.
        const QRect shown = list->visualRect(index);
        if (viewport.contains(shown))
            return index;
        // Keeps just the first overlap, which is returned only when no item fits whole, such as an
        // item 300 high in a viewport of 200.
        if (!partly.isValid() && viewport.intersects(shown))
            partly = index;
    }
    return partly;
}

// Marks the current item while the list has the keyboard; the row and card delegates paint no focus.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QListView *list) : QWidget(list->viewport()), m_list(list)
    {
        // The ring covers the whole viewport, so without this it would take the clicks and hovers
        // meant for the items.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QModelIndex current = m_list->currentIndex();
        if (!KeyboardFocusRing::hasKeyboardFocus(m_list) || !current.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesignSystem::Brand::accent(), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen spreads 1 to each side of its line; the inset of 2 keeps the stroke
        // inside the item's rectangle.
        p.drawRoundedRect(QRectF(m_list->visualRect(current)).adjusted(2, 2, -2, -2), 6, 6);
    }

private:
    QListView *m_list;
};

} // namespace

// The order of the tests decides: a reload reads as loading even with items present, and a failure
// hides items already loaded. With both flags off, 40 loaded and 0 matching gives nothingMatching,
// while 0 loaded gives nothingLoaded.
ListScaffold::State ListScaffold::stateFor(const Status &status)
{
    if (status.loading)
        return State::loading;
    if (status.failed)
        return State::error;
    if (status.loadedCount == 0)
        return State::nothingLoaded;
    if (status.matchingCount == 0)
        return State::nothingMatching;
    return State::page;
}

ListScaffold::ListScaffold(QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_content(new QStackedWidget), m_page(new QWidget)
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_content, 1);

    m_pageColumn = new QVBoxLayout(m_page);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    // One view for both modes: rows and cards are painted, so thousands of items stay cheap.
    m_list = new QListView;
    keepItemsInPlaceOnPress(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The filter goes on both objects because resizes are watched on the viewport, while focus and
    // key events go to the list itself.
    m_list->viewport()->installEventFilter(this);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->installEventFilter(this);
    m_focusRing = new FocusRing(m_list);
    m_list->setProperty("marksOwnFocus", true);
    // Scrolling the viewport carries its child widgets along with the items, so the ring has to be
    // put back over the visible area after each scroll.
    const auto moveRing = [this] {
        m_focusRing->setGeometry(m_list->viewport()->rect());
        m_focusRing->raise();
        m_focusRing->update();
    };
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, moveRing);
    connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, this, moveRing);
    m_pageColumn->addWidget(m_list, 1);
    m_content->addWidget(m_page);
}

ListScaffold::~ListScaffold() = default;

ListScaffold *ListScaffold::fill(QWidget *screen)
{
    // The screen must not have a layout yet: a widget accepts only one, and a second is not
    // installed.
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new ListScaffold;
    column->addWidget(scaffold);
    return scaffold;
}

void ListScaffold::addBar(QWidget *bar)
{
    // Inserting at the content's own index pushes the content down: with two bars at 0 and 1 the
    // content is at 2, so a third bar takes 2 and the content moves to 3.
    m_column->insertWidget(m_column->indexOf(m_content), bar);
}

void ListScaffold::setStatePage(State state, QWidget *page)
{
    // m_statePages has four slots, for the states declared before page; page itself would index
    // past the end.
    Q_ASSERT(state != State::page);
    m_statePages[size_t(state)] = page;
    // A widget that stands for several states joins the stack once.
    if (page && m_content->indexOf(page) < 0)
        m_content->addWidget(page);
}

void ListScaffold::setFooter(QWidget *footer)
{
    // Setting the current footer again has to stop here, or it would be deleted below and then
    // added back.
    if (m_footer == footer)
        return;
    if (m_footer) {
        // When the footer is the client paging bar, m_paging points to the same object. Clearing
        // it keeps clientPaging() from returning a deleted bar and lets it build a new one.
        if (m_footer == m_paging)
            m_paging = nullptr;
        delete m_footer;
    }
    m_footer = footer;
    if (footer)
        m_pageColumn->addWidget(footer);
}

void ListScaffold::setModel(QAbstractItemModel *model)
{
    m_list->setModel(model);
    // The view makes a new selection model for each model it is given, so this connection has to
    // follow setModel() and be made again each time.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, m_focusRing, qOverload<>(&QWidget::update));
}

void ListScaffold::setDelegates(QAbstractItemDelegate *row, QAbstractItemDelegate *card, std::function<QSize(int)> cellSize)
{
    // The view does not take ownership of its delegates, so both must stay alive while the
    // scaffold uses them.
    m_rowDelegate = row;
    m_cardDelegate = card;
    m_cellSize = std::move(cellSize);
    setMode(m_mode);
}

void ListScaffold::setMode(ListGridMode mode)
{
    m_mode = mode;
    if (mode == ListGridMode::list) {
        // Changing the view mode leaves properties that were set explicitly as they are, so each
        // branch has to undo the other's wrapping and grid size.
        m_list->setViewMode(QListView::ListMode);
        // One column that scrolls: the grid's wrapping would flow the rows into columns with no bar.
        m_list->setWrapping(false);
        // Rows follow the viewport's width: a horizontal bar would change the list's height under the pointer.
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A default QSize is not a valid size, which turns the grid off and lets the row
        // delegate's size hint count.
        m_list->setGridSize(QSize());
        m_list->setSpacing(0);
        m_list->setItemDelegate(m_rowDelegate);
    } else {
        m_list->setViewMode(QListView::IconMode);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_list->setMovement(QListView::Static);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setWrapping(true);
        m_list->setSpacing(0);
        m_list->setItemDelegate(m_cardDelegate);
        updateGrid();
    }
    m_list->doItemsLayout();
}

void ListScaffold::relayoutRows()
{
    // The view keeps one row size (uniform rows), measured at the old width: make it measure again.
    QAbstractItemModel *model = m_list->model();
    // With no rows the last index would be row -1, hence the guard. The signal is the model's own,
    // so its other listeners hear it too, though no data has changed.
    if (model && model->rowCount() > 0)
        emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, 0));
}

void ListScaffold::updateGrid()
{
    // Until setDelegates() has supplied a function the grid size stays as it is; calling an empty
    // std::function would throw.
    if (m_cellSize)
        m_list->setGridSize(m_cellSize(m_list->viewport()->width()));
}

bool ListScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Cells are computed again on each resize, rows only when the width changes: going from
        // 400 x 300 to 400 x 500 leaves them, 400 to 385 wide does not.
        if (m_mode == ListGridMode::grid)
            updateGrid();
        else if (resize->oldSize().width() != resize->size().width())
            relayoutRows();
        // No layout manages the ring, so its size is matched to the viewport here.
        m_focusRing->setGeometry(m_list->viewport()->rect());
    }
    if (watched != m_list)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // A click makes the item under it current itself; focus from anywhere else starts on the first item
        // in view, where the list stands.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason && !m_list->currentIndex().isValid()) {
            if (const QModelIndex first = firstVisibleIndex(m_list); first.isValid()) {
                // With auto scroll on, making a partly visible item current would scroll it into
                // view, and the list would jump just for gaining focus. The earlier setting is put
                // back afterwards.
                const bool autoScrolls = m_list->hasAutoScroll();
                m_list->setAutoScroll(false);
                m_list->setCurrentIndex(first);
                m_list->setAutoScroll(autoScrolls);
            }
        }
        m_focusRing->update();
        break;
    case QEvent::FocusOut:
        m_focusRing->update();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        // Without a current item there is no row to report, so the key goes on to the list.
        if (!current.isValid())
            break;
        // Returning true consumes the key, so the view does not act on it as well; other keys,
        // arrows included, still reach it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit rowActivated(current.row());
            return true;
        }
        if (key == Qt::Key_Delete) {
            emit rowDeleteRequested(current.row());
            return true;
        }
        if (key == Qt::Key_Space) {
            emit rowToggleRequested(current.row());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Falls back at most once, from nothingMatching to nothingLoaded. The result may be null for any
// state but page, and setStatus() relies on that to see that a blank is needed.
QWidget *ListScaffold::pageFor(State state) const
{
    if (state == State::page)
        return m_page;
    if (QWidget *own = m_statePages[size_t(state)])
        return own;
    if (state == State::nothingMatching)
        return pageFor(State::nothingLoaded);
    return nullptr;
}

void ListScaffold::setStatus(const Status &status)
{
    m_state = stateFor(status);
    QWidget *shown = pageFor(m_state);
    if (!shown) {
        // A state the screen gave no page: an empty area rather than a stale one.
        shown = new QWidget;
        // Kept in the state's slot, so the blank is made once and reused. The index is in range
        // because pageFor() does not return null for page.
        m_statePages[size_t(m_state)] = shown;
        m_content->addWidget(shown);
    }
    m_content->setCurrentWidget(shown);
}

// currentPage() and perPage() come through here too, so merely asking for the page creates the
// bar.
ClientPaginationBar *ListScaffold::clientPaging()
{
    if (!m_paging) {
        auto *bar = new ClientPaginationBar;
        // Deletes any footer the screen had set before.
        setFooter(bar);
        m_paging = bar;
        connect(bar, &ClientPaginationBar::currentPageChanged, this, &ListScaffold::pagingChanged);
        connect(bar, &ClientPaginationBar::perPageChanged, this, &ListScaffold::pagingChanged);
    }
    return m_paging;
}

int ListScaffold::currentPage()
{
    return clientPaging()->currentPage();
}

int ListScaffold::perPage()
{
    return clientPaging()->perPage();
}

void ListScaffold::showClientCounts(const Status &status, int shownCount)
{
    // The bar is given the matching count, not the loaded one: with 200 loaded, 45 matching and 20
    // on the page it gets 45 and 20.
    clientPaging()->setCounts(status.matchingCount, shownCount);
    setStatus(status);
}
