#include "views/components/KitLabel.h"

#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ElidedName.h"
#include "views/components/PlainText.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>

KitLabel::KitLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        applyFont();
        applyColor();
    });
}

void KitLabel::setRole(DesignSystem::Color role, qreal opacity)
{
    m_role = role;
    m_opacity = opacity;
    m_color = QColor();
    applyColor();
}

void KitLabel::setColor(const QColor &color)
{
    // A colour of the named table is kept by its name, so it takes its other value on a switch.
    if (const auto named = namedColorOf(color)) {
        setRole(named->first, named->second);
        return;
    }
    m_role.reset();
    m_color = color;
    applyColor();
}

void KitLabel::setPreferenceFont(qreal size, QFont::Weight weight)
{
    m_prefFont = std::make_pair(size, weight);
    applyFont();
}

void KitLabel::setSystemFont(qreal size, QFont::Weight weight)
{
    m_prefFont.reset();
    setFont(DesignSystem::systemFont(size, weight));
}

void KitLabel::setWrapping(bool wrap)
{
    setWordWrap(wrap);
    if (wrap) {
        // The height is the layout's height-for-width at the width given: a shrinkable vertical policy, so
        // the unwrapped size hint (narrower and taller than any real width) is no floor for the height;
        // the text sits at the top of any extra room.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, sizePolicy().controlType());
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    }
}

void KitLabel::setElided(bool elided, Qt::TextElideMode mode)
{
    m_elided = elided;
    m_elideMode = mode;
    if (elided) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (text().size() > rowTextChars)
            setText(text());
    }
    update();
}

void KitLabel::setText(const QString &text)
{
    if (!m_elided) {
        QLabel::setText(text);
        return;
    }
    setProperty("wholeText", text);
    QLabel::setText(shownRowText(text));
}

QSize KitLabel::sizeHint() const
{
    if (!m_elided)
        return QLabel::sizeHint();
    // Measured from what a screen's width can show: a text of megabytes is never laid out whole.
    const QMargins m = contentsMargins();
    const int room = screen() ? screen()->availableGeometry().width() : 4096;
    const int width = fontMetrics().horizontalAdvance(elidedServerText(fontMetrics(), text(), room, m_elideMode));
    return QSize(width + m.left() + m.right() + 2 * margin(), lineHeight());
}

QSize KitLabel::minimumSizeHint() const
{
    if (m_elided)
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, lineHeight());
    return QLabel::minimumSizeHint();
}

int KitLabel::lineHeight() const
{
    const QMargins m = contentsMargins();
    return fontMetrics().height() + m.top() + m.bottom() + 2 * margin();
}

void KitLabel::applyColor()
{
    QColor c = m_role ? DesignSystem::color(*m_role, m_opacity) : m_color;
    if (!c.isValid())
        return;
    m_applying = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    setPalette(pal);
    m_applying = false;
}

void KitLabel::applyFont()
{
    if (m_prefFont)
        setFont(UserPreferencesService::shared().fontWithWeight(m_prefFont->first, m_prefFont->second));
}

void KitLabel::changeEvent(QEvent *event)
{
    // The application palette changed (light/dark): named colours take their other value.
    if (event->type() == QEvent::ApplicationPaletteChange && !m_applying)
        applyColor();
    QLabel::changeEvent(event);
}

void KitLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect r = contentsRect();
    const QString shown = elidedServerText(fontMetrics(), text(), r.width(), m_elideMode);
    // The tip is made again only when the text it holds changed: it measures the text against the screen.
    const QString source = shown == text() ? QString() : text();
    if (source != m_tipSource || source.isNull() != m_tipSource.isNull()) {
        m_tipSource = source;
        // A label that offers its whole text names the copy in a tip it had to cut.
        setToolTip(source.isEmpty() ? QString() : plainToolTip(source, property("copyLabel").toString()));
    }
    if (shown == text() && !text().contains(QLatin1Char('\n'))) {
        // Whole, it is drawn as a label is, so a selectable one shows its selection.
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(r, int(alignment()) | Qt::TextSingleLine, shown);
}
