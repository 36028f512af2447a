/*
 * Keeps a page number, page size and two counts, and draws them as a bar with buttons and a size
 * picker. A press or pick goes through setCurrentPage or setPerPage, which store the value, call
 * refresh to bring the widgets in line, and then emit. The owner feeds the counts in through
 * setCounts, which emits nothing. rebuild only arranges the widgets and applyPreferences only
 * restyles them, so both can run again at any time after the constructor has made the widgets.
 */
#include "views/components/ClientPaginationBar.h"

#include "config/DesignSystem.h"
#include "models/Paging.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ClientPaginationBar::ClientPaginationBar(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    m_pageLabel = new KitLabel(QString(), this);
    m_showingLabel = new KitLabel(QString(), this);
    m_showLabel = new KitLabel(QStringLiteral("Show:"), this);
    for (KitLabel *l : {m_pageLabel, m_showingLabel, m_showLabel}) {
        l->setPreferenceFont(12);
        l->setRole(DesignSystem::Color::secondaryLabel);
    }
    m_picker = new QComboBox(this);
    m_picker->setFixedWidth(60);
    for (int n : {10, 50, 100})
        m_picker->addItem(QString::number(n), n);
    m_picker->setAccessibleName(QStringLiteral("Items per page"));
    m_previous = new QPushButton(this);
    m_next = new QPushButton(this);
    m_previous->setAccessibleName(QStringLiteral("Previous page"));
    m_next->setAccessibleName(QStringLiteral("Next page"));
    m_previous->setToolTip(QStringLiteral("Previous page"));
    m_next->setToolTip(QStringLiteral("Next page"));

    // refresh disables the button at either end; the check here holds the same limit for the page
    // itself.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_currentPage >= 2)
            setCurrentPage(m_currentPage - 1);
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_currentPage < totalPages())
            setCurrentPage(m_currentPage + 1);
    });
    // activated comes only from a user's pick, so the setCurrentIndex call in refresh does not
    // lead back into setPerPage.
    connect(m_picker, &QComboBox::activated, this, [this](int index) { setPerPage(m_picker->itemData(index).toInt()); });
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this,
            &ClientPaginationBar::applyPreferences);

    rebuild();
    applyPreferences();
    refresh();
}

int ClientPaginationBar::totalPages() const
{
    // The leading :: is needed: without it the name would find this method, which takes no
    // arguments.
    return int(::totalPages(m_totalCount, m_perPage));
}

void ClientPaginationBar::setCounts(int totalCount, int shownCount)
{
    m_totalCount = totalCount;
    m_shownCount = shownCount;
    refresh();
}

void ClientPaginationBar::setCurrentPage(int page)
{
    // An unchanged page emits nothing, so a listener that sets the same page again causes no loop.
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    refresh();
    emit currentPageChanged(page);
}

void ClientPaginationBar::setPerPage(int perPage)
{
    if (m_perPage == perPage)
        return;
    m_perPage = perPage;
    refresh();
    // Listeners hear the new size while currentPage() still holds the old page. Going from 10 to
    // 50 on page 4 emits perPageChanged(50), then currentPageChanged(1); on page 1 only the first
    // is emitted.
    emit perPageChanged(perPage);
    // A new page size starts again at the first page.
    setCurrentPage(1);
}

void ClientPaginationBar::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    rebuild();
    refresh();
}

QString ClientPaginationBar::pageText() const
{
    // The compact form carries the counts as well, since rebuild hides the label that otherwise
    // shows them: "Page 2 of 5 · 50 of 230".
    if (m_compact)
        return QStringLiteral("Page %1 of %2 · %3 of %4").arg(m_currentPage).arg(totalPages()).arg(m_shownCount).arg(m_totalCount);
    return QStringLiteral("Page %1 of %2").arg(m_currentPage).arg(totalPages());
}

QString ClientPaginationBar::showingText() const
{
    return QStringLiteral("Showing %1 of %2").arg(m_shownCount).arg(m_totalCount);
}

void ClientPaginationBar::rebuild()
{
    // A widget takes a new layout only once the old one is gone. The labels and buttons are
    // children of the bar, not of the layout, so they survive and are placed again.
    delete layout();
    // The divider is painted along the top edge (1 px), so content starts below it.
    if (!m_compact) {
        auto *row = new QHBoxLayout(this);
        // The top margin is 9 so that 8 remain under the 1 px divider, matching the bottom.
        row->setContentsMargins(12, 9, 12, 8);
        row->setSpacing(8);
        row->addWidget(m_pageLabel);
        row->addStretch(1);
        row->addWidget(m_showingLabel);
        row->addStretch(1);
        row->addWidget(m_showLabel);
        // Takes 4 back from the row's spacing of 8, so the label sits 4 from its picker, as in the
        // compact form.
        row->addSpacing(-4);
        row->addWidget(m_picker);
        row->addSpacing(8);
        row->addWidget(m_previous);
        row->addWidget(m_next);
        m_showingLabel->show();
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 9, 8, 8);
        column->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(8);
        first->addWidget(m_pageLabel);
        first->addStretch(1);
        first->addWidget(m_previous);
        first->addWidget(m_next);
        auto *second = new QHBoxLayout;
        second->setSpacing(4);
        second->addWidget(m_showLabel);
        second->addWidget(m_picker);
        second->addStretch(1);
        column->addLayout(first);
        column->addLayout(second);
        // This label is in neither compact row; left visible, it would stay at its old place over
        // the others.
        m_showingLabel->hide();
    }
}

void ClientPaginationBar::refresh()
{
    setVisible(m_totalCount >= 1);
    m_pageLabel->setText(pageText());
    m_showingLabel->setText(showingText());
    // A page size that the picker does not offer gives -1, and the picker then keeps its last
    // selection.
    const int index = m_picker->findData(m_perPage);
    if (index >= 0)
        m_picker->setCurrentIndex(index);
    m_previous->setEnabled(m_currentPage >= 2);
    m_next->setEnabled(m_currentPage < totalPages());
}

void ClientPaginationBar::applyPreferences()
{
    const auto &prefs = UserPreferencesService::shared();
    const QFont font = prefs.getFont(12);
    m_picker->setFont(font);
    // The icons follow the preferred font's pixel size, so they grow and shrink with the text.
    const int glyph = font.pixelSize();
    const QColor fg = DesignSystem::color(DesignSystem::Color::primaryLabel);
    m_previous->setIcon(Symbols::tinted(QStringLiteral("chevron.left"), fg, glyph));
    m_next->setIcon(Symbols::tinted(QStringLiteral("chevron.right"), fg, glyph));
    m_previous->setIconSize(QSize(glyph, glyph));
    m_next->setIconSize(QSize(glyph, glyph));
    update();
}

void ClientPaginationBar::changeEvent(QEvent *event)
{
    // The icons are tinted with a colour read when they are made, so a palette change has to make
    // them anew.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyPreferences();
    QWidget::changeEvent(event);
}

void ClientPaginationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background goes first; the divider is drawn over its top row.
    p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::controlBackground));
    p.fillRect(QRect(0, 0, width(), 1), DesignSystem::color(DesignSystem::Color::separator));
}
