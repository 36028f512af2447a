/*
 * Wraps Fusion and changes three things: two toolbar extension icons load late, a focused menu bar
 * title gets a frame, and scroll bars get their own groove and thumb. Other drawing and icon
 * requests go through to Fusion. A request for one of those two icons returns a light engine that
 * knows only the base style and which icon is meant; the first call that needs the picture fetches
 * it, and the engine keeps it.
 */
#include "app/AppStyle.h"

#include "config/DesignSystem.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// Stands for a standard icon of `style` and asks the style for it on first use.
class DeferredStandardIcon : public QIconEngine
{
public:
    DeferredStandardIcon(QStyle *style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    // A clone starts unloaded, so copying the engine does not trigger the load.
    QIconEngine *clone() const override { return new DeferredStandardIcon(m_style, m_which); }

private:
    // The drawing and size calls pass through here, so isNull() loads the picture just as painting
    // does. The flag is set before the request, so a style that answers with a null icon is asked
    // once, not at each paint. If the style is destroyed first, the icon stays null; a picture
    // already loaded is kept.
    const QIcon &icon()
    {
        if (!m_loaded && m_style) {
            m_loaded = true;
            m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    bool m_loaded = false;
    QIcon m_icon;
};

class AppStyle : public QProxyStyle
{
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        // The engine gets baseStyle(), not this: asked through this override, it would receive
        // another deferred icon and recurse without end.
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }

    // Fusion marks a menu bar title only while its menu is open. A menu closed with Escape leaves the bar holding
    // the keyboard on that title: it is framed as every control holding the keyboard is.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_MenuBarItem || !widget || !widget->hasFocus() || !(option->state & State_Selected) ||
            (option->state & State_Sunken))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(DesignSystem::Brand::accent(), 2));
        painter->setBrush(Qt::NoBrush);
        // A pen of width 2 reaches 1 to each side of its path, so the inset of 1 keeps the stroke
        // inside the title: a 60x24 title gets a 58x22 path.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 4, 4);
        painter->restore();
    }

    // Fusion's handle is a shade of its groove (about 1.1:1); ours keeps the badge contrast against it in
    // either appearance, so where a list stands and how long it is can be seen.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Masking out groove, thumb and page areas leaves Fusion the arrows. The mask goes on a
        // copy because the tests below still need the original subControls.
        QStyleOptionSlider arrows(*bar);
        arrows.subControls &= ~(SC_ScrollBarGroove | SC_ScrollBarSlider | SC_ScrollBarAddPage | SC_ScrollBarSubPage);
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
        const QColor groove = bar->palette.color(QPalette::Window);
        if (bar->subControls & SC_ScrollBarGroove)
            painter->fillRect(subControlRect(control, bar, SC_ScrollBarGroove, widget), groove);
        // With maximum equal to minimum there is nothing to scroll, so the groove stays without a
        // thumb.
        if (!(bar->subControls & SC_ScrollBarSlider) || bar->maximum <= bar->minimum)
            return;
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
        QColor thumb = DesignSystem::over(DesignSystem::withOpacity(bar->palette.color(QPalette::WindowText),
                                                                    active ? 0.6 : 0.45), groove);
        thumb = DesignSystem::withContrast(thumb, groove, DesignSystem::badgeContrast);
        // A slider 16 wide gives a thumb 11 wide with radius 5.5; taking the shorter side rounds
        // the ends in either orientation.
        const QRectF rect = QRectF(subControlRect(control, bar, SC_ScrollBarSlider, widget)).adjusted(2.5, 2.5, -2.5, -2.5);
        const qreal radius = std::min(rect.width(), rect.height()) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(thumb);
        painter->drawRoundedRect(rect, radius, radius);
        painter->restore();
    }
};

} // namespace

QStyle *createAppStyle()
{
    return new AppStyle;
}
