#include "views/components/KeyboardFocusRing.h"

#include "config/DesignSystem.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace {

constexpr int ringMargin = 3;

class Ring : public QWidget
{
public:
    explicit Ring(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesignSystem::Brand::accent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

bool isArrowKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

KeyboardFocusRing *&sharedRing()
{
    static KeyboardFocusRing *ring = nullptr;
    return ring;
}

} // namespace

KeyboardFocusRing::KeyboardFocusRing(QObject *parent) : QObject(parent) {}

void KeyboardFocusRing::install()
{
    if (sharedRing() || !qApp)
        return;
    sharedRing() = new KeyboardFocusRing(qApp);
    qApp->installEventFilter(sharedRing());
}

KeyboardFocusRing *KeyboardFocusRing::instance()
{
    return sharedRing();
}

QWidget *KeyboardFocusRing::target() const
{
    return m_ring && m_ring->isVisible() ? m_target.data() : nullptr;
}

bool KeyboardFocusRing::framesWidget(const QWidget *widget)
{
    if (!widget || widget->property("marksOwnFocus").toBool())
        return false;
    // Lists and editors are scroll areas and frames too, but the keyboard works inside them.
    if (qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractButton *>(widget) ||
        qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QAbstractSlider *>(widget) ||
        qobject_cast<const QTabBar *>(widget) || qobject_cast<const QLabel *>(widget))
        return true;
    if (widget->isWindow() || qobject_cast<const QFrame *>(widget))
        return false; // scroll areas, stacked pages, panels drawn as frames
    const QMetaObject *meta = widget->metaObject();
    if (meta == &QWidget::staticMetaObject)
        return false;
    // A widget that holds controls of its own is a panel around them.
    const auto children = widget->findChildren<QWidget *>();
    for (const QWidget *child : children)
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(widget))
            return false;
    return true;
}

bool KeyboardFocusRing::hasKeyboardFocus(const QWidget *widget)
{
    if (!widget || !widget->hasFocus())
        return false;
    const KeyboardFocusRing *ring = sharedRing();
    return !ring || ring->m_owner == widget;
}

bool KeyboardFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        m_pointerLast = false;
        break;
    case QEvent::KeyPress: {
        m_pointerLast = false;
        m_arrowKeyDown = isArrowKey(static_cast<QKeyEvent *>(event)->key());
        // Arrows in a list move its current item: from now on the keyboard has it.
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (m_arrowKeyDown && view && view == QApplication::focusWidget() && m_owner != view) {
            m_owner = view;
            view->viewport()->update();
        }
        break;
    }
    case QEvent::KeyRelease:
        if (isArrowKey(static_cast<QKeyEvent *>(event)->key()))
            m_arrowKeyDown = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The pointer is in use: the ring waits for the keyboard again.
        m_arrowKeyDown = false;
        m_pointerLast = true;
        if (m_owner) {
            m_owner->update();
            if (auto *view = qobject_cast<QAbstractItemView *>(m_owner.data()))
                view->viewport()->update();
        }
        m_owner = nullptr;
        hide();
        if (watched->isWidgetType())
            forgetKeyboardFocusChange(static_cast<QWidget *>(watched)->window());
        break;
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool tabbed = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        const bool byKeyboard = (tabbed && !m_pointerLast) || reason == Qt::ShortcutFocusReason ||
                                (reason == Qt::OtherFocusReason && m_arrowKeyDown);
        // A window or popup giving the keyboard back to the control that had it shows the ring again.
        const bool returning = (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) &&
                               widget == m_owner;
        if (reason == Qt::PopupFocusReason && !returning)
            break;
        if (byKeyboard || returning) {
            m_owner = widget;
            follow(widget);
        } else {
            m_owner = nullptr;
            hide();
            forgetKeyboardFocusChange(widget->window());
        }
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_owner) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason) {
                if (m_ring)
                    m_ring->hide(); // kept as the target: the ring comes back with the window
            } else if (reason != Qt::PopupFocusReason) {
                m_owner = nullptr;
                hide();
            }
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The control or anything around it moved (a scroll, a layout): the ring goes with it.
        if (m_target && watched != m_ring && watched->isWidgetType() &&
            (watched == m_target || static_cast<QWidget *>(watched)->isAncestorOf(m_target)))
            place();
        break;
    default:
        break;
    }
    return false;
}

void KeyboardFocusRing::forgetKeyboardFocusChange(QWidget *window)
{
    // Once Tab was pressed in a window, Qt's styles draw their own focus mark on whatever gets focus
    // there, also focus a click gave or passed on. The pointer's focus clears that mark.
    if (!window || !window->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    if (QWidget *focus = window->focusWidget())
        focus->update();
}

void KeyboardFocusRing::follow(QWidget *widget)
{
    if (!framesWidget(widget) || widget == m_ring) {
        hide();
        return;
    }
    m_target = widget;
    QWidget *window = widget->window();
    if (!m_ring || m_ring->parentWidget() != window) {
        if (m_ring)
            m_ring->deleteLater();
        m_ring = new Ring(window);
    }
    place();
}

void KeyboardFocusRing::place()
{
    if (!m_ring || !m_target)
        return;
    QWidget *window = m_ring->parentWidget();
    if (!m_target->isVisible() || m_target->window() != window || m_target != QApplication::focusWidget()) {
        m_ring->hide();
        return;
    }
    // The control's rectangle in the window, cut to what its scroll areas and frames let show.
    QRect shown = m_target->rect();
    for (QWidget *w = m_target; w != window; w = w->parentWidget()) {
        shown.translate(w->pos());
        shown &= w->parentWidget()->rect();
    }
    if (shown.isEmpty()) {
        m_ring->hide();
        return;
    }
    m_ring->setGeometry(shown.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin));
    m_ring->raise();
    m_ring->show();
    m_ring->update();
}

void KeyboardFocusRing::hide()
{
    m_target = nullptr;
    if (m_ring)
        m_ring->hide();
}
