/*
 * Lays out a title over a subtitle at the left of a row and pushes the tools to its right end. The
 * constructor builds the labels and watches the subtitle for font changes, addTool appends to the
 * same row, and addTo places the finished header in a list scaffold with the search strip under
 * it. The background is painted here, in a colour read at each paint.
 */
#include "views/components/AccountScreenHeader.h"

#include "config/DesignSystem.h"
#include "views/components/KitLabel.h"
#include "views/components/ListScaffold.h"
#include "views/components/SeparatorLine.h"
#include "views/components/TabOrder.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

AccountScreenHeader::AccountScreenHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    using C = DesignSystem::Color;
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(padding, padding, padding, padding);
    m_row->setSpacing(toolSpacing);

    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(titleSpacing);
    m_title = new KitLabel(title, this);
    m_title->setPreferenceFont(20, QFont::DemiBold);
    m_title->setRole(C::primaryLabel);
    titles->addWidget(m_title);
    m_subtitle = new KitLabel(subtitle, this);
    m_subtitle->setPreferenceFont(12);
    m_subtitle->setRole(C::secondaryLabel);
    titles->addWidget(m_subtitle);
    m_row->addLayout(titles);
    // The stretch takes all spare width, so whatever addTool appends after it ends up at the right
    // edge.
    m_row->addStretch(1);

    // An empty subtitle (a count not known yet) keeps its line, so the header keeps its height.
    m_subtitle->installEventFilter(this);
    // The filter only reports later font changes, so the first height is set by hand.
    keepSubtitleLine();
}

void AccountScreenHeader::addTool(QWidget *tool)
{
    m_row->addWidget(tool, 0, Qt::AlignVCenter);
}

QWidget *AccountScreenHeader::addTo(ListScaffold *scaffold, QWidget *search)
{
    scaffold->addBar(this);
    scaffold->addBar(separatorRule());
    auto *strip = new QWidget;
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(search);
    column->addWidget(separatorRule());
    scaffold->addBar(strip);
    // The list is the Tab after its search field.
    auto *field = qobject_cast<QLineEdit *>(search);
    // `search` may be the line edit itself or a container around one; with neither, the tab order
    // is left as it was.
    if (!field)
        field = search->findChild<QLineEdit *>();
    if (field)
        tabStraightTo(field, scaffold->listView());
    return strip;
}

void AccountScreenHeader::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), DesignSystem::color(DesignSystem::Color::controlBackground));
}

bool AccountScreenHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_subtitle && event->type() == QEvent::FontChange)
        keepSubtitleLine();
    // The event is only observed, so the label still handles its own font change.
    return QWidget::eventFilter(watched, event);
}

void AccountScreenHeader::keepSubtitleLine()
{
    m_subtitle->setMinimumHeight(m_subtitle->fontMetrics().height());
}
