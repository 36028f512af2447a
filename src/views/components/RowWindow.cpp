#include "views/components/RowWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const char *const entryProperty = "rowWindowEntry";

// The widgets of `row` that Tab stops at, in the order they were made; with `usableOnly`, those that can take
// the focus now.
QList<QWidget *> tabStops(QWidget *row, bool usableOnly = true)
{
    QList<QWidget *> stops;
    for (QWidget *child : row->findChildren<QWidget *>())
        if ((child->focusPolicy() & Qt::TabFocus) && (!usableOnly || (child->isVisibleTo(row) && child->isEnabled())))
            stops << child;
    return stops;
}

} // namespace

RowWindow::RowWindow(int rowsInView, MakeRow make, ShowEntry show, QWidget *parent)
    : QWidget(parent), m_rowsInView(std::max(1, rowsInView)), m_make(std::move(make)), m_show(std::move(show))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layout->addWidget(m_column, 1);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("rowWindowBar"));
    m_bar->setSingleStep(1);
    m_bar->setFocusPolicy(Qt::NoFocus); // the keyboard scrolls by Tab through the rows
    m_bar->hide();
    layout->addWidget(m_bar);
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_first) {
            m_first = value;
            showEntries();
        }
    });
}

void RowWindow::setCount(int count)
{
    m_count = std::max(0, count);
    const int inView = std::min(m_count, m_rowsInView);
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    while (m_rows.size() < inView) {
        QWidget *row = m_make();
        row->setParent(m_column);
        column->addWidget(row);
        m_rows << row;
    }
    while (m_rows.size() > inView) {
        QWidget *row = m_rows.takeLast();
        column->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Rows made now would join the end of the window's focus chain: Tab goes through them where they stand.
    QWidget *previous = m_bar;
    for (QWidget *row : std::as_const(m_rows))
        for (QWidget *stop : tabStops(row, false)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    m_first = std::clamp(m_first, 0, m_count - inView);
    {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, m_count - inView);
        m_bar->setPageStep(inView);
        m_bar->setValue(m_first);
    }
    m_bar->setVisible(m_count > m_rowsInView);
    showEntries();
}

void RowWindow::setFirstShown(int entry)
{
    m_bar->setValue(std::clamp(entry, 0, std::max(0, m_count - int(m_rows.size()))));
}

void RowWindow::showEntries()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QWidget *row = m_rows.at(i);
        row->setProperty(entryProperty, m_first + int(i));
        m_show(row, m_first + int(i));
    }
}

int RowWindow::entryOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant entry = w->property(entryProperty);
        if (entry.isValid())
            return entry.toInt();
    }
    return -1;
}

void RowWindow::wheelEvent(QWheelEvent *event)
{
    // A list that fits, or one already at the end the wheel turns towards, leaves the wheel to the page.
    const int delta = event->angleDelta().y();
    const bool towardsEnd = delta < 0;
    if (m_bar->isHidden() || delta == 0
        || (towardsEnd ? m_bar->value() >= m_bar->maximum() : m_bar->value() <= m_bar->minimum())) {
        m_wheelDelta = 0;
        event->ignore();
        return;
    }
    // A notch (120) scrolls the desktop's lines a notch; a touchpad's smaller deltas add up to them.
    const int lines = std::max(1, QApplication::wheelScrollLines());
    m_wheelDelta += delta;
    const int steps = m_wheelDelta * lines / 120;
    if (steps != 0) {
        m_wheelDelta -= steps * 120 / lines;
        setFirstShown(m_first - steps);
    }
    event->accept();
}

bool RowWindow::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && !m_rows.isEmpty()) {
        const bool more = next ? m_first + int(m_rows.size()) < m_count : m_first > 0;
        QWidget *edge = next ? m_rows.last() : m_rows.first();
        const QList<QWidget *> stops = tabStops(edge);
        if (more && !stops.isEmpty() && focus == (next ? stops.last() : stops.first())) {
            setFirstShown(m_first + (next ? 1 : -1));
            // The edge row now shows the entry Tab went to.
            const QList<QWidget *> now = tabStops(edge);
            if (!now.isEmpty())
                (next ? now.first() : now.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

QString moreEntriesText(qsizetype total, qsizetype shown)
{
    if (total <= shown)
        return {};
    return QStringLiteral("and %1 more").arg(total - shown);
}
