#pragma once

#include "models/ListGridMode.h"
#include "models/Paging.h"
#include "models/SearchRule.h"

#include <QWidget>

#include <array>
#include <functional>

class ClientPaginationBar;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

// The frame of a list screen. The screen's bars (header, search, selection) stand on top in the order
// they are added; under them the content shows the first state that holds:
//   loading → error → nothing loaded → nothing matching → the page.
// The page is one QListView over the screen's model, painted by the row delegate in list mode and by
// the card delegate in grid mode, with an optional footer under it: the client paging bar, a server
// paging footer or a "load more" button. The screen keeps its data and its search text, and calls
// setStatus() (or clientPage()) whenever they change.
class ListScaffold : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, error, nothingLoaded, nothingMatching, page };
    struct Status
    {
        bool loading = false;
        bool failed = false;
        int loadedCount = 0;   // items loaded, before the search
        int matchingCount = 0; // of those, the items the search lets through
    };
    // The cascade: the first state that holds.
    static State stateFor(const Status &status);

    explicit ListScaffold(QWidget *parent = nullptr);
    ~ListScaffold() override;
    // A scaffold that fills `screen` edge to edge.
    static ListScaffold *fill(QWidget *screen);

    void addBar(QWidget *bar);
    // What stands for `state` (any but `page`). One widget may stand for several states; without a
    // page of its own, nothing matching shows the nothing-loaded page.
    void setStatePage(State state, QWidget *page);
    // Under the list; replaces the one before (which is deleted). Null: no footer.
    void setFooter(QWidget *footer);
    void setModel(QAbstractItemModel *model);
    // `cellSize(viewport width)` gives the grid cell.
    void setDelegates(QAbstractItemDelegate *row, QAbstractItemDelegate *card, std::function<QSize(int)> cellSize);

    ListGridMode mode() const { return m_mode; }
    void setMode(ListGridMode mode);
    void setStatus(const Status &status);
    State state() const { return m_state; }
    QListView *listView() const { return m_list; }

    // Client paging: a ClientPaginationBar as the footer, made on first use. Moving it emits pagingChanged().
    ClientPaginationBar *clientPaging();
    // Filters `all` by the search rule over `fieldsOf`, cuts the bar's current page, feeds the bar and
    // shows the state that holds. Returns the page for the screen's model.
    template <typename T, typename Fields>
    QList<T> clientPage(const QList<T> &all, const QString &typed, Fields fieldsOf, bool loading, bool failed)
    {
        const QList<T> matching = filterBySearch(all, typed, fieldsOf);
        const QList<T> shown = page(matching, currentPage(), perPage());
        showClientCounts({loading, failed, int(all.size()), int(matching.size())}, int(shown.size()));
        return shown;
    }

signals:
    void pagingChanged();
    // The keyboard on the list (it takes focus; the arrows move the current item, which a ring marks):
    // Enter or Return on the current item, and Delete on it.
    void rowActivated(int row);
    void rowDeleteRequested(int row);
    // Space on the current item (a list with a selection toggles it).
    void rowToggleRequested(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int currentPage();
    int perPage();
    void showClientCounts(const Status &status, int shownCount);
    QWidget *pageFor(State state) const;
    void relayoutRows();
    void updateGrid();

    QVBoxLayout *m_column;
    QStackedWidget *m_content;
    QWidget *m_page;
    QVBoxLayout *m_pageColumn;
    QListView *m_list;
    QWidget *m_focusRing = nullptr;
    QWidget *m_footer = nullptr;
    ClientPaginationBar *m_paging = nullptr;
    std::array<QWidget *, 4> m_statePages{};
    QAbstractItemDelegate *m_rowDelegate = nullptr;
    QAbstractItemDelegate *m_cardDelegate = nullptr;
    std::function<QSize(int)> m_cellSize;
    ListGridMode m_mode = ListGridMode::list;
    State m_state = State::page;
};
