/*
 * Turns what a subclass loads into one page of a stack: spinner, error, rows or empty text.
 * Subclasses supply the rows, the loading state and the deletions through virtual methods.
 * refresh() is the centre: it filters the rows, picks the page, updates the selection and may ask
 * for the next page. Typing, scrolling and resizing lead to checkLastRowInView, which decides
 * whether more is loaded. Rows are identified by name rather than index, so the current row and
 * the selection outlast a changed row list.
 */
#include "views/components/ItemListScreen.h"

#include "viewmodels/DisplayFormat.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/KitLabel.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/TabOrder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

ItemListScreen::ItemListScreen(const Parts &parts, const Messages &messages, const QString &title, QWidget *parent)
    : QWidget(parent), m_messages(messages)
{
    setObjectName(parts.screenName);
    const QString &names = parts.names;
    m_header = ItemListPage::buildHeader(names + QStringLiteral("Header"), parts.backToolTip, title, parts.titleName);
    connect(m_header.back, &QPushButton::clicked, this, &ItemListScreen::backRequested);
    connect(m_header.deleteSelected, &QPushButton::clicked, this, [this] { confirmBulkDelete(); });

    const auto search = ItemListPage::buildSearch(parts.searchPlaceholder, names + QStringLiteral("SearchBar"),
                                                  names + QStringLiteral("SearchField"));
    m_search = search.field;
    // refresh() checks the last row unforced, which does nothing if the new filter ends on the row
    // already asked for. The forced check after it asks again.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        checkLastRowInView(true);
    });
    // Return lists the items again from the start, with the text as typed as the prefix.
    connect(m_search, &QLineEdit::returnPressed, this, &ItemListScreen::reload);

    m_page = ItemListPage::buildContent({names + QStringLiteral("Content"), names + QStringLiteral("ErrorText"),
                                         names + QStringLiteral("List"), names + QStringLiteral("EmptyText"),
                                         messages.emptySymbol});
    connect(m_page.tryAgain, &QAbstractButton::clicked, this, &ItemListScreen::reload);
    // The filter sees the list's keys before the list does, so Space, Delete and Return can be
    // taken from it.
    m_page.list->installEventFilter(this);
    tabStraightTo(search.field, m_page.list);
    connect(m_page.list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLastRowInView(true); });
    m_searchHost = search.host;
}

void ItemListScreen::assembleColumn(const QList<QWidget *> &headerParts)
{
    for (QWidget *part : headerParts)
        m_header.row->addWidget(part);
    // Installs the layout on the screen itself, and a widget takes only one, so this method is to
    // be called once.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header.widget);
    column->addWidget(separatorRule());
    column->addWidget(m_searchHost);
    column->addWidget(separatorRule());
    column->addWidget(m_page.stack, 1);
}

void ItemListScreen::setListModel(QAbstractItemModel *model)
{
    m_page.list->setModel(model);
}

void ItemListScreen::setRowDelegate(QAbstractItemDelegate *delegate)
{
    m_page.list->setItemDelegate(delegate);
}

void ItemListScreen::reload()
{
    const QString text = m_search->text();
    // An empty field becomes nullopt, which means no prefix, rather than an empty prefix.
    loadFirstPage(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

int ItemListScreen::page() const
{
    return m_page.stack->currentIndex();
}

QMessageBox *ItemListScreen::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QMessageBox *ItemListScreen::bulkDeleteConfirmation() const
{
    return m_bulkConfirmation;
}

QString ItemListScreen::selectedCountText() const
{
    // isHidden() tells whether the label itself was hidden, so the text is also returned while the
    // window is not on screen yet.
    return m_header.selectedCount->isHidden() ? QString() : m_header.selectedCount->text();
}

QString ItemListScreen::messageText() const
{
    return ItemListPage::messageText(m_page);
}

bool ItemListScreen::isMoreSpinnerShown() const
{
    return !m_page.moreSpinner->isHidden();
}

bool ItemListScreen::activateRow(int)
{
    return false;
}

void ItemListScreen::refresh()
{
    const QString searchText = m_search->text();
    // Read before showRows, which may replace the rows and so change what the current index refers
    // to.
    const QString current = rowName(m_page.list->currentIndex().row());
    if (showRows(searchText)) {
        // Puts the current item back by name: if "b" was row 1 and the filter now leaves only "b",
        // row 0 becomes current. If the name is gone, nothing is set here.
        for (int row = 0; row < shownCount(); ++row) {
            if (rowName(row) == current) {
                m_page.list->setCurrentIndex(m_page.list->model()->index(row, 0));
                break;
            }
        }
    }
    const Status now = status();
    ItemListPage::Page shown;
    // The order matters. Loading wins only while nothing is loaded, and an error hides rows
    // already loaded. When items are loaded but the filter passes none, the last branch shows
    // noMatchText, even during a load.
    if (now.loading && now.nothingLoaded) {
        shown = ItemListPage::loadingPage;
    } else if (now.error) {
        shown = ItemListPage::errorPage;
        setServerText(m_page.errorText, *now.error);
    } else if (shownCount() > 0) {
        shown = ItemListPage::listPage;
    } else {
        shown = ItemListPage::emptyPage;
        m_page.emptyText->setText(searchText.isEmpty() ? m_messages.emptyText
                                                        : m_messages.noMatchText.arg(searchText));
    }
    m_page.stack->setCurrentIndex(shown);
    m_page.moreSpinner->setVisible(shown == ItemListPage::listPage && now.loading);
    refreshSelection();
    // Must come after the stack has switched, because the check reads the stack's current page.
    if (shown == ItemListPage::listPage)
        checkLastRowInView(false);
}

void ItemListScreen::refreshSelection()
{
    // The count covers loaded items only, while markSelection gets the whole set. A selected name
    // that is not loaded stays in m_selected without being counted.
    ItemListPage::showSelectionCount(m_header, loadedSelectionCount());
    markSelection(m_selected);
}

void ItemListScreen::checkLastRowInView(bool force)
{
    if (shownCount() == 0 || m_page.stack->currentIndex() != ItemListPage::listPage)
        return;
    const QString lastName = rowName(int(shownCount()) - 1);
    // A page whose items the filter hides brings no new last row: nothing more is asked for until the
    // filter or the scrolling changes.
    if (!force && lastName == m_lastRowAskedFor)
        return;
    if (!ItemListPage::isLastRowVisible(m_page.list, int(shownCount())))
        return;
    // Stored before the call: if loadNextPage changes the view model at once, the nested refresh()
    // finds this name and does not ask again.
    m_lastRowAskedFor = lastName;
    loadNextPage();
}

void ItemListScreen::toggleSelection(const QString &name)
{
    // remove() returns true if the name was there, so one call both tests and deselects.
    if (!m_selected.remove(name))
        m_selected.insert(name);
    refreshSelection();
}

void ItemListScreen::openDeleteConfirmation(const QString &title, const QString &message, const QString &confirm,
                                            const QString &objectName, std::function<void()> onDelete,
                                            const QStringList &names)
{
    // The QPointer turns null when the dialog is destroyed, and only then can another one open.
    if (m_deleteConfirmation)
        return;
    auto *dialog = destructiveConfirmation(this, title, message, confirm, std::move(onDelete), [] {}, names);
    dialog->setObjectName(objectName);
    m_deleteConfirmation = dialog;
    dialog->open();
}

void ItemListScreen::openBulkDeleteConfirmation(QStringList names, std::function<void(std::function<void(bool)>)> send)
{
    if (m_bulkConfirmation)
        return;
    const QString counted = DisplayFormat::count(names.size(), m_messages.itemOne, m_messages.itemMany);
    names.sort(Qt::CaseInsensitive);
    // The deletion may finish after the screen is gone. The guarded pointer lets the completion
    // notice that and leave the members alone.
    QPointer<ItemListScreen> self(this);
    auto *dialog = destructiveConfirmation(
        this, m_messages.bulkTitle, m_messages.bulkMessage.arg(counted), m_messages.bulkButton.arg(counted),
        [self, send = std::move(send)] {
            send([self](bool) {
                if (!self)
                    return;
                // Runs whatever result was passed, and empties the whole set, including names
                // selected after the deletion was sent.
                self->m_selected.clear();
                self->refreshSelection();
            });
        },
        [] {});
    dialog->setObjectName(QStringLiteral("bulkDeleteConfirmation"));
    listNamesInConfirmation(dialog, names);
    m_bulkConfirmation = dialog;
    dialog->open();
}

bool ItemListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page.list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_page.list->currentIndex().row();
        // Without a current item the row is -1, and the row keys then pass on to the list.
        const bool onRow = row >= 0 && row < shownCount();
        if (key->key() == Qt::Key_Space && onRow) {
            toggleSelection(rowName(row));
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && onRow && activateRow(row))
            return true;
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && onRow) {
            confirmDeleteRow(row);
            return true;
        }
        // Alt must be the only modifier. This works without a current row too.
        if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
            emit backRequested();
            return true;
        }
    }
    // A taller list can reveal the last row without the scroll bar's value changing, so a resize
    // checks as well. The event still goes on to the list.
    if (watched == m_page.list && event->type() == QEvent::Resize)
        checkLastRowInView(true);
    return QWidget::eventFilter(watched, event);
}
