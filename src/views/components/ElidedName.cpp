#include "views/components/ElidedName.h"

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
#include <QToolTip>

QString elidedName(const QFontMetrics &metrics, const QString &name, int width)
{
    return metrics.elidedText(name, Qt::ElideMiddle, std::max(0, width));
}

QString elidedName(const QFontMetricsF &metrics, const QString &name, qreal width)
{
    return metrics.elidedText(name, Qt::ElideMiddle, std::max<qreal>(0, width));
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
        QObject::connect(copy, &QAction::triggered, menu, [whole = label->text()] { copyWholeName(whole); });
        menu->popup(label->mapToGlobal(at));
    });
}

NameLabel::NameLabel(const QString &name, QWidget *parent) : KitLabel(name, parent)
{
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
