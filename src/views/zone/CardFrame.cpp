/*
 * Paints a rounded panel and builds small widgets for the zone screens: text labels, symbol labels
 * and divider lines. The panel stores callables instead of colours and calls them in paintEvent,
 * so its setters only store a value and ask for a repaint. A label keeps its colour in its palette
 * instead, so setLabelColor gives it a child object that writes the palette again when
 * appearanceApplied fires. makeLabel goes through setLabelColor, and makeDivider reuses the panel
 * as its line.
 */
#include "views/zone/CardFrame.h"

#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <optional>
#include <utility>

CardFrame::CardFrame(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CardFrame::setFill(std::function<QColor()> fill)
{
    m_fill = std::move(fill);
    update();
}

void CardFrame::setBorder(std::function<QColor()> border, qreal width)
{
    m_border = std::move(border);
    m_borderWidth = width;
    update();
}

void CardFrame::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CardFrame::setHoverFill(std::function<QColor()> fill)
{
    m_hoverFill = std::move(fill);
    update();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half the stroke falls outside it. Moving the path in by
    // half the width keeps the outline inside the widget: a width of 2 gives an inset of 1.
    // Without a border the inset is 0 and the fill reaches the edges.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    // The hover fill replaces the normal one only if it was set; an empty function tests false, so
    // a panel with neither gets no fill.
    const auto &fill = (m_hovered && m_hoverFill) ? m_hoverFill : m_fill;
    if (fill)
        p.fillPath(path, fill());
    if (m_border && m_borderWidth > 0) {
        p.setPen(QPen(m_border(), m_borderWidth));
        p.drawPath(path);
    }
}

void CardFrame::enterEvent(QEnterEvent *event)
{
    // The flag changes before the signal goes out, so a slot that asks isHovered() gets the same
    // answer as the argument.
    m_hovered = true;
    update();
    emit hoverChanged(true);
    QWidget::enterEvent(event);
}

void CardFrame::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    emit hoverChanged(false);
    QWidget::leaveEvent(event);
}

QColor namedColor(DesignSystem::Color color, qreal opacity)
{
    return DesignSystem::color(color, opacity);
}

namespace {

void paintText(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

// Keeps a label's named text colour right when the appearance switches: the colour was read once, for the
// appearance of the moment.
class LabelColorFollower : public QObject
{
public:
    static constexpr const char *name = "labelColorFollower";

    LabelColorFollower(QLabel *label, DesignSystem::Color color, qreal opacity)
        : QObject(label), m_color(color), m_opacity(opacity)
    {
        setObjectName(QString::fromLatin1(name));
        // The follower is both the label's child and the connection's context, so the connection
        // ends with it and the lambda can't run on a deleted label.
        connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this,
                [this, label] { paintText(label, DesignSystem::color(m_color, m_opacity)); });
    }
    void setColor(DesignSystem::Color color, qreal opacity)
    {
        m_color = color;
        m_opacity = opacity;
    }

private:
    DesignSystem::Color m_color;
    qreal m_opacity;
};

} // namespace

void setLabelColor(QLabel *label, const QColor &color)
{
    paintText(label, color);
    // LabelColorFollower has no Q_OBJECT macro, so findChild can't look for its type. It is found
    // by object name, and the cast relies on no other direct child using that name.
    auto *follower = static_cast<LabelColorFollower *>(
        label->findChild<QObject *>(QString::fromLatin1(LabelColorFollower::name), Qt::FindDirectChildrenOnly));
    const auto named = namedColorOf(color);
    // A colour outside the named table has no other value to switch to. An earlier follower must
    // go, or the next appearance change would overwrite this colour with the old named one.
    if (!named) {
        delete follower;
        return;
    }
    if (follower)
        follower->setColor(named->first, named->second);
    else
        new LabelColorFollower(label, named->first, named->second);
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

QLabel *makeSymbol(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setFollowingSymbol(label, symbol, size, tint);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *makeDivider(int leadingIndent, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leadingIndent, 0, 0, 0);
    layout->setSpacing(0);
    // The line sits inside a holder because the indent is the holder's left layout margin; the
    // holder itself still takes the full width.
    auto *line = new CardFrame(holder);
    line->setFill([] { return namedColor(DesignSystem::Color::separator); });
    line->setFixedHeight(1);
    layout->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}

