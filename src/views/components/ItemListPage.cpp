/*
 * Builds the widgets that item list screens share and returns them as structs of pointers, keeping
 * no state of its own. Each builder's top widget has no parent, so the caller must place it; the
 * other widgets belong to it and go with it. The screen connects the signals, then passes the same
 * structs to the helpers, which read the current page or update the selection widgets.
 */
#include "views/components/ItemListPage.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "views/components/AccountStatePages.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/NativeIconButton.h"
#include "views/components/PressInPlace.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/ElidedName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ItemListPage {

using C = DesignSystem::Color;

Header buildHeader(const QString &objectName, const QString &backToolTip, const QString &title,
                   const QString &titleObjectName)
{
    const auto &preferences = UserPreferencesService::shared();
    Header h;
    auto *header = h.widget = new QWidget;
    header->setObjectName(objectName);
    header->setAutoFillBackground(true);
    followPaletteColor(header, QPalette::Window, C::controlBackground);
    auto *row = h.row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    h.back = new NativeIconButton(QStringLiteral("chevron.left"), preferences.getPrimaryColor(), header);
    h.back->setToolTip(backToolTip);
    h.back->setObjectName(QStringLiteral("backButton"));
    row->addWidget(h.back);

    h.title = new KitLabel(shownName(title), header); // the namespace or bucket name
    h.title->setObjectName(titleObjectName);
    h.title->setPreferenceFont(20, QFont::DemiBold);
    // Cutting the middle keeps both the start and the end of a long name readable.
    h.title->setElided(true, Qt::ElideMiddle);
    offerWholeName(h.title);
    // The title takes the spare width, which keeps the count and the buttons at the right edge.
    row->addWidget(h.title, 1);

    h.selectedCount = new KitLabel(QString(), header);
    h.selectedCount->setObjectName(QStringLiteral("selectedCount"));
    h.selectedCount->setPreferenceFont(12);
    h.selectedCount->setRole(C::secondaryLabel);
    row->addWidget(h.selectedCount);

    h.deleteSelected = new QPushButton(QStringLiteral("Delete Selected"), header);
    h.deleteSelected->setObjectName(QStringLiteral("deleteSelectedButton"));
    // One arg() fills both %1, so the text and the border share the colour. It is fixed text in
    // the style sheet, so a callback builds it.
    followAppearance(h.deleteSelected, [button = h.deleteSelected] {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px;"
                                             " padding: 4px 10px; background: transparent; }")
                                  .arg(DesignSystem::color(C::red).name()));
    });
    // Nothing here hides the count or this button; showSelectionCount() with 0 does.
    row->addWidget(h.deleteSelected);
    return h;
}

Search buildSearch(const QString &placeholder, const QString &barObjectName, const QString &fieldObjectName)
{
    Search s;
    s.host = new QWidget;
    auto *row = new QHBoxLayout(s.host);
    row->setContentsMargins(16, 8, 16, 8);
    auto *bar = new ResourceSearchBar(placeholder, s.host);
    bar->setObjectName(barObjectName);
    // The field stays the bar's own; it is handed out so that the screen can connect to it.
    s.field = bar->lineEdit();
    s.field->setObjectName(fieldObjectName);
    row->addWidget(bar);
    return s;
}

Content buildContent(const ContentNames &names)
{
    Content c;
    c.stack = new QStackedWidget;
    c.stack->setObjectName(names.content);

    // Adds only the upper stretch. Each page adds its widgets and then a second, equal stretch,
    // and the two centre the content; without the second it would sit at the bottom.
    const auto centred = [](QWidget *page) {
        auto *column = new QVBoxLayout(page);
        column->setSpacing(12);
        column->addStretch(1);
        return column;
    };

    auto *loading = new QWidget;
    auto *loadingColumn = centred(loading);
    loadingColumn->addWidget(new ActivityIndicator(24, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // The stack numbers pages as they are added: loading 0, error 1, list 2, empty 3. This must
    // match the Page enum, or messageText() would read the wrong page. The first page added is
    // also the one shown at the start.
    c.stack->addWidget(loading);

    auto *error = new QWidget;
    auto *errorColumn = centred(error);
    c.errorText = new KitLabel(QString(), error);
    c.errorText->setObjectName(names.errorText);
    c.errorText->setRole(C::secondaryLabel);
    c.errorText->setAlignment(Qt::AlignCenter);
    c.errorText->setWrapping(true);
    errorColumn->addWidget(c.errorText);
    // The object name comes from the stack's: "keys" would give "keysTryAgain". The callback is
    // empty because loading is the screen's work.
    c.tryAgain = tryAgainButton(names.content + QStringLiteral("TryAgain"), [] {});
    errorColumn->addWidget(c.tryAgain, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    c.stack->addWidget(error);

    auto *listPage = new QWidget;
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    c.list = new QListView(listPage);
    c.list->setObjectName(names.list);
    keepItemsInPlaceOnPress(c.list);
    // The view measures one row and uses its size for the rest, which is quick on long lists but
    // needs rows of equal height.
    c.list->setUniformItemSizes(true);
    // Lets the view see pointer moves while no button is down.
    c.list->setMouseTracking(true);
    c.list->setFrameShape(QFrame::NoFrame);
    // The view itself selects one row at most, so a larger count for showSelectionCount() has to
    // come from the screen.
    c.list->setSelectionMode(QAbstractItemView::SingleSelection);
    c.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listColumn->addWidget(c.list, 1);
    // The spinner shares the page with the list, so the rows stay in view above it.
    c.moreSpinner = new ActivityIndicator(14, listPage);
    c.moreSpinner->setObjectName(QStringLiteral("morePagesSpinner"));
    listColumn->addWidget(c.moreSpinner, 0, Qt::AlignHCenter);
    c.stack->addWidget(listPage);

    auto *empty = new QWidget;
    auto *emptyColumn = centred(empty);
    emptyColumn->addWidget(new SymbolView(names.emptySymbol, 28, DesignSystem::color(C::secondaryLabel, 0.6), empty), 0,
                           Qt::AlignHCenter);
    c.emptyText = new KitLabel(QString(), empty);
    c.emptyText->setObjectName(names.emptyText);
    c.emptyText->setPreferenceFont(14);
    c.emptyText->setRole(C::secondaryLabel);
    c.emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(c.emptyText);
    emptyColumn->addStretch(1);
    c.stack->addWidget(empty);
    return c;
}

QString messageText(const Content &content)
{
    // The loading and list pages give an empty string, even if an earlier error text is still in
    // its label.
    switch (content.stack->currentIndex()) {
    case errorPage: return shownServerText(content.errorText);
    case emptyPage: return content.emptyText->text();
    default: return {};
    }
}

void showSelectionCount(const Header &header, qsizetype count)
{
    header.selectedCount->setText(QStringLiteral("%1 selected").arg(count));
    header.selectedCount->setVisible(count > 0);
    header.deleteSelected->setVisible(count > 0);
}

bool isLastRowVisible(const QListView *list, int rowCount)
{
    // An empty list asks for row -1, which list models answer with an invalid index; its rectangle
    // is empty, so the result is false. The list must already have a model. A row that is only
    // partly inside the viewport counts as visible.
    const QRect rect = list->visualRect(list->model()->index(rowCount - 1, 0));
    return rect.isValid() && list->viewport()->rect().intersects(rect);
}

} // namespace ItemListPage
