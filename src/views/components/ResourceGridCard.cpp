/*
 * Lays out a card as a column: a badge on top, then a title and perhaps a subtitle, both elided in
 * the middle. Fonts and border come from one method, applyPreferences, which runs at construction,
 * on each preference change and when the selection changes. A left click released on the card is
 * reported through clicked(); the card does not select itself.
 */
#include "views/components/ResourceGridCard.h"

#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Takes its symbol and colour once, at construction, and has no way to change them.
class Badge : public QWidget
{
public:
    Badge(const QString &symbol, const QColor &color, QWidget *parent) : QWidget(parent), m_symbol(symbol), m_color(color)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, m_color);
        const int s = 16;
        // Centred: (36 - 16) / 2 puts the symbol 10 pixels in from each side. The device pixel
        // ratio is passed on so that it is rendered for the screen it shows on.
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2), Symbols::pixmap(m_symbol, s, Qt::white, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace

ResourceGridCard::ResourceGridCard(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                                   const QColor &accentColor, bool isSelected, QWidget *parent)
    : RoundedPanel(parent), m_accent(accentColor), m_selected(isSelected), m_subtitleText(subtitle)
{
    setRadius(12);
    setFill(DesignSystem::Color::controlBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(new Badge(icon, accentColor, this));
    top->addStretch(1);
    column->addLayout(top);
    m_title = new KitLabel(title, this);
    m_title->setRole(DesignSystem::Color::primaryLabel);
    m_title->setElided(true, Qt::ElideMiddle);
    column->addWidget(m_title);
    // No subtitle makes no label and no gap; an empty string still makes a label.
    if (subtitle) {
        m_subtitle = new KitLabel(*subtitle, this);
        m_subtitle->setRole(DesignSystem::Color::secondaryLabel);
        m_subtitle->setElided(true, Qt::ElideMiddle);
        column->addWidget(m_subtitle);
    }
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this,
            &ResourceGridCard::applyPreferences);
    // Comes last because it sets the fonts of the labels made above.
    applyPreferences();
}

void ResourceGridCard::applyPreferences()
{
    const auto &prefs = UserPreferencesService::shared();
    m_title->setFont(prefs.getSemiboldFont(14));
    if (m_subtitle)
        m_subtitle->setFont(prefs.getFont(12));
    // Both branches set the whole border, so deselecting also undoes the primary outline.
    if (m_selected)
        setBorderColor(prefs.getPrimaryColor(), 1.5);
    else
        setBorder(DesignSystem::Color::separator, 1.0, 0.5);
    update();
}

void ResourceGridCard::setSelected(bool selected)
{
    m_selected = selected;
    // Runs the fonts again too, which costs little and keeps the look in one place.
    applyPreferences();
}

QString ResourceGridCard::title() const
{
    return m_title->text();
}

void ResourceGridCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the card, so dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    RoundedPanel::mouseReleaseEvent(event);
}

void ResourceGridCard::paintEvent(QPaintEvent *event)
{
    RoundedPanel::paintEvent(event);
}
