#include "views/components/KeyboardFocusRing.h"

#include "config/DesignSystem.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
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

bool KeyboardFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason)
            hide();
        else if (reason != Qt::PopupFocusReason)
            follow(widget);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_target && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            hide();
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

void KeyboardFocusRing::follow(QWidget *widget)
{
    if (widget->property("marksOwnFocus").toBool() || widget == m_ring) {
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
    if (!m_target->isVisible() || m_target->window() != window) {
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
