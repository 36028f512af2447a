#pragma once

#include "models/SearchRule.h"
#include "views/components/ItemListPage.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLineEdit;
class QMessageBox;
class QPushButton;

// A screen of one resource's items (a namespace's keys, a bucket's objects), loaded cursor page by cursor
// page: a local filter as the user types, a prefix reload on Return, the next page when the last filtered
// row comes into view, selection with bulk delete, single delete. The screen adds its own buttons and
// row actions; its items come through ItemListScreenOf below.
//
// Keyboard: Space toggles the current item's selection, Delete asks to delete it, Alt+Left or the back
// button goes back. Return is the screen's (activateRow), else the list's own.
class ItemListScreen : public QWidget
{
    Q_OBJECT
public:
    // Lists the items again from the start, with the search text as the prefix (as Return does).
    void reload();
    void toggleSelection(const QString &name);
    virtual void confirmBulkDelete() = 0;

    // Parts a user sees, for tests.
    QLineEdit *searchField() const { return m_search; }
    QPushButton *deleteSelectedButton() const { return m_header.deleteSelected; }
    QPushButton *backButton() const { return m_header.back; }
    QString selectedCountText() const;
    QString messageText() const; // the error or the empty text shown
    QMessageBox *deleteConfirmation() const;
    QMessageBox *bulkDeleteConfirmation() const;
    bool isMoreSpinnerShown() const;

signals:
    void backRequested();

protected:
    // The parts' names and texts. `names` is the stem of the parts' object names (<names>Header,
    // <names>List, …).
    struct Parts
    {
        QString screenName, names, titleName, backToolTip, searchPlaceholder;
    };
    // What the list says instead of rows (noMatchText: %1 is the search text) and the bulk delete's
    // confirmation (%1 is the count with the item's noun, "1 key" or "2 keys"; the names are listed under it).
    struct Messages
    {
        QString emptySymbol, emptyText, noMatchText, bulkTitle, bulkMessage, bulkButton, itemOne, itemMany;
    };
    // What the list shows while nothing else does.
    struct Status
    {
        bool loading = false;
        bool nothingLoaded = true;
        std::optional<QString> error;
    };

    // Builds the parts; the screen makes its own header parts (children of header().widget), then calls
    // assembleColumn with them. (A part made after the header has joined the window would come last in
    // the Tab order.)
    ItemListScreen(const Parts &parts, const Messages &messages, const QString &title, QWidget *parent);
    void assembleColumn(const QList<QWidget *> &headerParts);

    ItemListPage::Header &header() { return m_header; }
    QListView *listView() const { return m_page.list; }
    void setListModel(QAbstractItemModel *model);
    void setRowDelegate(QAbstractItemDelegate *delegate);
    int page() const; // an ItemListPage::Page
    const QSet<QString> &selection() const { return m_selected; }
    void refresh();
    // Opens the confirmation of one item's deletion (one at a time).
    void openDeleteConfirmation(const QString &title, const QString &message, const QString &confirm,
                                const QString &objectName, std::function<void()> onDelete, const QStringList &names);
    // Opens the confirmation of the bulk delete of the items named `names`, listed sorted; `send(done)`
    // deletes them, and the selection is cleared when done runs.
    void openBulkDeleteConfirmation(QStringList names, std::function<void(std::function<void(bool)>)> send);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    virtual Status status() const = 0;
    // Puts the loaded items that pass the search into the model; false when the rows stayed as they were.
    virtual bool showRows(const QString &searchText) = 0;
    virtual qsizetype shownCount() const = 0;
    virtual QString rowName(int row) const = 0;
    // What a bulk delete would send: the selected items that are loaded, hidden by the filter or not.
    virtual qsizetype loadedSelectionCount() const = 0;
    virtual void markSelection(const QSet<QString> &selected) = 0;
    virtual void loadFirstPage(const std::optional<QString> &prefix) = 0;
    virtual void loadNextPage() = 0;
    virtual void confirmDeleteRow(int row) = 0;
    // Return on a row; false leaves it to the list (which reports it as activated).
    virtual bool activateRow(int row);

    void refreshSelection();
    void checkLastRowInView(bool force);

    const Messages m_messages;
    QSet<QString> m_selected;
    QString m_lastRowAskedFor;
    ItemListPage::Header m_header;
    QWidget *m_searchHost = nullptr;
    QLineEdit *m_search = nullptr;
    ItemListPage::Content m_page;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_bulkConfirmation;
};

// The items of a view model's cursor listing, as an ItemListScreen shows them (through ListModel, whose
// setSelection marks the selected names).
template <typename Item, typename ViewModel, typename ListModel>
class ItemListScreenOf : public ItemListScreen
{
public:
    // Where the items come from: the view model's listing, its signals and its changes.
    struct Source
    {
        const QList<Item> &(ViewModel::*items)() const;
        bool (ViewModel::*isLoading)() const;
        const std::optional<QString> &(ViewModel::*error)() const;
        QList<void (ViewModel::*)()> changeSignals;
        void (ViewModel::*load)(const std::optional<QString> &prefix, bool reset);
        void (ViewModel::*loadMore)();
        void (ViewModel::*deleteItems)(const QList<Item> &items, std::function<void(bool)> completion);
        QString Item::*name;
        void (ListModel::*setItems)(const QList<Item> &items);
    };

    const QList<Item> &shownItems() const { return m_shown; }
    virtual void confirmDelete(const Item &item) = 0;
    void confirmBulkDelete() override
    {
        const QList<Item> items = loadedSelection();
        if (items.isEmpty())
            return;
        QStringList names;
        for (const Item &item : items)
            names << item.*m_source.name;
        openBulkDeleteConfirmation(names, [viewModel = m_viewModel, del = m_source.deleteItems,
                                                  items](std::function<void(bool)> done) {
            (viewModel.get()->*del)(items, std::move(done));
        });
    }

protected:
    // A screen's parts, where its items come from, and what it says instead of rows.
    struct Setup
    {
        Parts parts;
        Source source;
        Messages messages;
    };

    ItemListScreenOf(std::shared_ptr<ViewModel> viewModel, const Setup &setup, const QString &title, QWidget *parent)
        : ItemListScreen(setup.parts, setup.messages, title, parent), m_viewModel(std::move(viewModel)),
          m_source(setup.source), m_model(new ListModel(this))
    {
        setListModel(m_model);
        for (const auto signal : m_source.changeSignals)
            connect(m_viewModel.get(), signal, this, [this] { refresh(); });
    }

    std::optional<Item> itemAt(int row) const
    {
        if (row < 0 || row >= m_shown.size())
            return std::nullopt;
        return m_shown[row];
    }

    // Draws the rows with `rows`, whose select box and trash button select and delete.
    template <typename RowDelegate>
    void useRows(RowDelegate *rows)
    {
        setRowDelegate(rows);
        connect(rows, &RowDelegate::toggleSelectRequested, this,
                [this](const QModelIndex &index) { toggleSelection(rowName(index.row())); });
        connect(rows, &RowDelegate::deleteRequested, this,
                [this](const QModelIndex &index) { confirmDeleteRow(index.row()); });
    }

    const std::shared_ptr<ViewModel> m_viewModel;

private:
    const QList<Item> &loaded() const { return (m_viewModel.get()->*m_source.items)(); }
    QList<Item> loadedSelection() const
    {
        QList<Item> out;
        for (const Item &item : loaded()) {
            if (selection().contains(item.*m_source.name))
                out.append(item);
        }
        return out;
    }

    Status status() const override
    {
        const ViewModel &vm = *m_viewModel;
        return {(vm.*m_source.isLoading)(), loaded().isEmpty(), (vm.*m_source.error)()};
    }
    bool showRows(const QString &searchText) override
    {
        QList<Item> filtered = filterBySearch(loaded(), searchText, [name = m_source.name](const Item &item) {
            return item.*name;
        });
        if (filtered == m_shown && m_model->rowCount() == filtered.size())
            return false;
        m_shown = std::move(filtered);
        (m_model->*m_source.setItems)(m_shown);
        return true;
    }
    qsizetype shownCount() const override { return m_shown.size(); }
    QString rowName(int row) const override
    {
        const auto item = itemAt(row);
        return item ? (*item).*m_source.name : QString();
    }
    qsizetype loadedSelectionCount() const override { return loadedSelection().size(); }
    void markSelection(const QSet<QString> &selected) override { m_model->setSelection(selected); }
    void loadFirstPage(const std::optional<QString> &prefix) override
    {
        (m_viewModel.get()->*m_source.load)(prefix, true);
    }
    void loadNextPage() override { (m_viewModel.get()->*m_source.loadMore)(); }
    void confirmDeleteRow(int row) override
    {
        if (const auto item = itemAt(row))
            confirmDelete(*item);
    }

    const Source m_source;
    ListModel *const m_model;
    QList<Item> m_shown;
};
