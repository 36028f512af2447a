#include "views/components/ElidedName.h"

#include "models/BoundedText.h"
#include "views/components/PlainText.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// The most characters `width` pixels can show: no character drawn is narrower than two pixels (hidden ones and
// marks past a few are written out), so a text bounded to this still fills the width before it is cut.
qsizetype charsIn(qreal width)
{
    return std::clamp<qsizetype>(qsizetype(std::max<qreal>(0, width) / 2) + 8, 16, 4096);
}

// The longest cut of `text` (the middle or the end) whose drawn width is within `width`: a binary search over
// the characters kept, each step measuring a text no longer than the bound.
template <typename Metrics, typename Width>
QString cutToWidth(const Metrics &metrics, const QString &text, Width width, Qt::TextElideMode mode)
{
    if (mode == Qt::ElideNone || metrics.horizontalAdvance(text) <= width)
        return text;
    const auto cutTo = [&](qsizetype chars) {
        return mode == Qt::ElideRight ? BoundedText::cutEnd(text, chars) : BoundedText::cut(text, chars);
    };
    qsizetype fits = 0;
    qsizetype over = text.size();
    while (over - fits > 1) {
        const qsizetype mid = (fits + over) / 2;
        if (metrics.horizontalAdvance(cutTo(mid)) <= width)
            fits = mid;
        else
            over = mid;
    }
    return cutTo(fits);
}

} // namespace

QString boundedForWidth(const QString &text, qreal width)
{
    return BoundedText::shown(text, charsIn(width));
}

QString shownRowText(const QString &text)
{
    return BoundedText::shown(text, rowTextChars);
}

QString elidedName(const QFontMetrics &metrics, const QString &name, int width)
{
    return elidedServerText(metrics, name, width, Qt::ElideMiddle);
}

QString elidedName(const QFontMetricsF &metrics, const QString &name, qreal width)
{
    return elidedServerText(metrics, name, width, Qt::ElideMiddle);
}

QString elidedServerText(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode)
{
    width = std::max(0, width);
    return cutToWidth(metrics, boundedForWidth(text, width), width, mode);
}

QString elidedServerText(const QFontMetricsF &metrics, const QString &text, qreal width, Qt::TextElideMode mode)
{
    width = std::max<qreal>(0, width);
    return cutToWidth(metrics, boundedForWidth(text, width), width, mode);
}

void copyWholeName(const QString &name)
{
    QApplication::clipboard()->setText(name);
}

QAction *addCopyNameAction(QMenu *menu, const QString &name)
{
    QAction *copy = menu->addAction(QStringLiteral("Copy Name"));
    copy->setObjectName(QStringLiteral("copyName"));
    QObject::connect(copy, &QAction::triggered, menu, [name] { copyWholeName(name); });
    return copy;
}

namespace {

// Watches a list's viewport (tooltips, the context menu) and the list (the Menu key).
class WholeNames : public QObject
{
public:
    WholeNames(QAbstractItemView *view, std::function<QString(const QModelIndex &)> nameOf, bool ownMenu)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_nameOf(std::move(nameOf)), m_ownMenu(ownMenu)
    {
        view->viewport()->installEventFilter(this);
        if (ownMenu) {
            view->installEventFilter(this);
            view->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) { showMenu(at); });
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport is compared as kept: while the list is destroyed its own members may not be called.
        if (watched == m_viewport && event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = m_view->indexAt(help->pos());
            if (!index.isValid())
                return false;
            // The delegate's own tooltips (its buttons', the model's) come first.
            QStyleOptionViewItem option;
            option.initFrom(m_view->viewport());
            option.rect = m_view->visualRect(index);
            if (QAbstractItemDelegate *delegate = m_view->itemDelegateForIndex(index);
                delegate && delegate->helpEvent(help, m_view, option, index))
                return true;
            const QString name = m_nameOf(index);
            if (name.isEmpty())
                return false;
            QToolTip::showText(help->globalPos(), plainToolTip(name), m_view->viewport(), m_view->visualRect(index));
            return true;
        }
        if (m_ownMenu && watched == m_view && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Menu && m_view->currentIndex().isValid()) {
            showMenu(m_view->visualRect(m_view->currentIndex()).center());
            return true;
        }
        return false;
    }

private:
    void showMenu(const QPoint &at)
    {
        const QModelIndex index = m_view->indexAt(at);
        if (!index.isValid())
            return;
        const QString name = m_nameOf(index);
        if (name.isEmpty())
            return;
        auto *menu = new QMenu(m_view);
        menu->setObjectName(QStringLiteral("nameMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        addCopyNameAction(menu, name);
        menu->popup(m_view->viewport()->mapToGlobal(at));
    }

    QAbstractItemView *m_view;
    QObject *m_viewport;
    std::function<QString(const QModelIndex &)> m_nameOf;
    bool m_ownMenu;
};

} // namespace

namespace {

// Rows drawn by the style with their text cut before the style measures it.
class MiddleCutDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        return {std::min(hint.width(), std::max(1, roomOf(option))), hint.height()};
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay))
            return;
        const int room = roomOf(*option);
        // Bounded first: the style measures the text to lay the row out.
        option->text = boundedForWidth(option->text, room);
        const QWidget *widget = option->widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QStyleOptionViewItem measured = *option;
        if (measured.rect.width() <= 0)
            measured.rect.setWidth(room);
        const int width = style->subElementRect(QStyle::SE_ItemViewItemText, &measured, widget).width() - 2 * margin;
        option->text = elidedName(option->fontMetrics, option->text, width);
        option->textElideMode = Qt::ElideNone;
    }

private:
    // The row's width, or the list's when asked for a size.
    static int roomOf(const QStyleOptionViewItem &option)
    {
        if (option.rect.width() > 0)
            return option.rect.width();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            return view->viewport()->width();
        return 400;
    }
};

} // namespace

void cutNamesInTheirMiddle(QAbstractItemView *view)
{
    view->setItemDelegate(new MiddleCutDelegate(view));
    view->setTextElideMode(Qt::ElideMiddle);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void offerWholeNames(QAbstractItemView *view, std::function<QString(const QModelIndex &)> nameOf, bool ownMenu)
{
    new WholeNames(view, std::move(nameOf), ownMenu);
}

void offerWholeName(QLabel *label, const QString &copyLabel)
{
    label->setProperty("copyLabel", copyLabel);
    if (label->contextMenuPolicy() == Qt::CustomContextMenu)
        return; // offered already; the label changed
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(label, &QWidget::customContextMenuRequested, label, [label](const QPoint &at) {
        if (label->text().isEmpty())
            return;
        auto *menu = new QMenu(label);
        menu->setObjectName(QStringLiteral("nameMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *copy = menu->addAction(label->property("copyLabel").toString());
        copy->setObjectName(QStringLiteral("copyName"));
        const QVariant kept = label->property("wholeText");
        QObject::connect(copy, &QAction::triggered, menu,
                         [whole = kept.isValid() ? kept.toString() : label->text()] { copyWholeName(whole); });
        menu->popup(label->mapToGlobal(at));
    });
}

NameLabel::NameLabel(const QString &name, QWidget *parent)
    : KitLabel(BoundedText::shown(name, nameLabelChars), parent)
{
    // The label holds what a screen's width can show; the menu copies the name whole.
    setProperty("wholeText", name);
    setElided(true, Qt::ElideMiddle);
    // Its whole line while there is room beside a stretch, down to a few characters when there is not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    offerWholeName(this);
}

void NameLabel::setCopyLabel(const QString &label)
{
    offerWholeName(this, label);
}

QString NameLabel::shownText() const
{
    return elidedName(fontMetrics(), text(), contentsRect().width());
}
