#include "views/components/ModalContainer.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "views/components/KitLabel.h"

#include <QFrame>
#include <QPainter>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::separator));
    }
};

class TitleBar : public QWidget
{
public:
    explicit TitleBar(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::controlBackground));
    }
};

// The close glyph is tinted at paint time so it stays readable in both appearances.
class CloseButton : public QToolButton
{
public:
    explicit CloseButton(QWidget *parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Close"));
        setAccessibleName(QStringLiteral("Close"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor c = DesignSystem::color(DesignSystem::Color::secondaryLabel);
        if (isDown())
            c = DesignSystem::color(DesignSystem::Color::primaryLabel);
        p.drawPixmap(QPoint(3, 3), Symbols::pixmap(QStringLiteral("xmark.circle.fill"), 18, c, devicePixelRatioF()));
    }
};

// A body that fits at the area's full width shows no scroll bar. Left to itself, a scroll area keeps a
// vertical bar once shown while the body, narrowed by the bar, is taller than the view, though it fits at
// the full width: here the bar depends on the area's size and the body's height for that width alone.
class BodyScrollArea : public QScrollArea
{
public:
    explicit BodyScrollArea(QWidget *parent) : QScrollArea(parent) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            fitBar();
        return QScrollArea::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        fitBar();
        QScrollArea::resizeEvent(event);
    }

private:
    void fitBar()
    {
        const QWidget *body = widget();
        const QSize room = maximumViewportSize();
        const bool fits = body && body->hasHeightForWidth() && body->heightForWidth(room.width()) <= room.height();
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
    }
};

} // namespace

ModalContainer::ModalContainer(const QString &title, std::function<void()> onClose, QWidget *content,
                               QWidget *footer, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    setMaximumHeight(maxHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new TitleBar(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 16, 16, 16);
    m_title = new KitLabel(title, bar);
    m_title->setSystemFont(18, QFont::DemiBold);
    m_title->setRole(DesignSystem::Color::primaryLabel);
    barRow->addWidget(m_title, 1);
    if (onClose) {
        m_close = new CloseButton(bar);
        connect(m_close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
        barRow->addWidget(m_close);
    }
    column->addWidget(bar);
    column->addWidget(new Divider(this));

    m_scroll = new BodyScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A panel: Tab goes to the controls in it (and brings them into view), not to the panel itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Sideways only on a screen narrower than the body's least width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    column->addWidget(m_scroll, 1);
    column->addWidget(new Divider(this));

    auto *footerBox = new QWidget(this);
    m_footerHost = new QVBoxLayout(footerBox);
    m_footerHost->setContentsMargins(16, 16, 16, 16);
    column->addWidget(footerBox);

    setContent(content ? content : new QWidget);
    if (footer)
        setFooter(footer);
    else
        footerBox->hide();
}

void ModalContainer::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString ModalContainer::title() const
{
    return m_title->text();
}

void ModalContainer::setContent(QWidget *content)
{
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(24, 24, 24, 24);
    l->addWidget(content);
    l->addStretch(0);
    delete m_scroll->takeWidget();
    m_scroll->setWidget(holder);
    // A part of the body that appears or grows later resizes the sheet, not only the scroll range.
    holder->installEventFilter(this);
    m_content = content;
    guardWheelControls();
    updateGeometry();
}

void ModalContainer::guardWheelControls()
{
    QWidget *body = m_scroll->widget();
    if (!body)
        return;
    QList<QWidget *> controls;
    for (QComboBox *box : body->findChildren<QComboBox *>())
        controls.append(box);
    for (QAbstractSpinBox *box : body->findChildren<QAbstractSpinBox *>())
        controls.append(box);
    for (QWidget *control : controls) {
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->removeEventFilter(this);
        control->installEventFilter(this);
    }
}

void ModalContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    guardWheelControls(); // controls added since the body was set
}

bool ModalContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched == m_scroll->widget())
        updateGeometry();
    if (event->type() == QEvent::Wheel) {
        auto *control = qobject_cast<QWidget *>(watched);
        if (control && !control->hasFocus()) {
            QCoreApplication::sendEvent(m_scroll->verticalScrollBar(), event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ModalContainer::setFooter(QWidget *footer)
{
    if (m_footer)
        m_footer->deleteLater();
    m_footer = footer;
    m_footerHost->addWidget(footer);
    m_footerHost->parentWidget()->show();
}

void ModalContainer::setResizable(int heightLimit)
{
    m_resizable = true;
    m_heightLimit = std::max(int(maxHeight), heightLimit);
    setMinimumWidth(usualWidth());
    setMaximumWidth(m_widthCap);
    setMaximumHeight(std::min(m_heightLimit, m_heightCap));
    updateGeometry();
}

int ModalContainer::usualWidth() const
{
    return std::min(int(width), m_widthCap);
}

void ModalContainer::setWidthCap(int cap)
{
    cap = std::max(cap, 200);
    if (cap == m_widthCap)
        return;
    m_widthCap = cap;
    if (m_resizable) {
        setMinimumWidth(usualWidth());
        setMaximumWidth(m_widthCap);
    } else {
        setFixedWidth(usualWidth());
    }
    updateGeometry();
}

void ModalContainer::setHeightCap(int cap)
{
    cap = std::max(cap, 200);
    if (cap == m_heightCap)
        return;
    m_heightCap = cap;
    setMaximumHeight(std::min(m_heightLimit, m_heightCap));
    updateGeometry();
}

QSize ModalContainer::sizeHint() const
{
    // Tall enough for the whole body when it fits, else capped at 640 (the body scrolls).
    const int bodyWidth = m_resizable ? std::clamp(QWidget::width(), usualWidth(), m_widthCap) : usualWidth();
    // Each row as the layout will size it (the dividers' fixed height included), the body as tall as
    // its content at the sheet's width plus the scroll area's frame: a body that fits gets no scroll bar.
    int h = 0;
    const auto *l = layout();
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *item = l->itemAt(i);
        QWidget *w = item->widget();
        if (!w || w->isHidden())
            continue;
        if (w == m_scroll) {
            QWidget *body = m_scroll->widget();
            h += (body->hasHeightForWidth() ? body->heightForWidth(bodyWidth) : body->sizeHint().height()) +
                 2 * m_scroll->frameWidth();
        } else {
            h += item->hasHeightForWidth() ? item->heightForWidth(bodyWidth) : item->sizeHint().height();
        }
    }
    return {bodyWidth, std::min({h, m_heightLimit, m_heightCap})};
}

void ModalContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::windowBackground));
}
