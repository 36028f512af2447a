/*
 * Covers a sheet with a translucent layer and a centred card that holds a spinner and a text. It
 * sits outside the sheet's layout, so it filters the sheet's events to copy each new size. The
 * owner shows and hides it.
 */
#include "views/zone/SheetLoadingOverlay.h"

#include "config/DesignSystem.h"
#include "views/components/ActivityIndicator.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The overlay's card: window background, radius 12, a soft shadow.
class OverlayCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Paints the shadow as five faint rounded rectangles, largest first, and the card on top. The
    // pass for i = 5 grows the card by 10 at the sides with radius 22, the one for i = 1 by 2 with
    // radius 14, each shifted down by 2. Where they overlap the alpha adds up, so the shadow is
    // darkest next to the card.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(10, 10, -10, -10);
        for (int i = 5; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.adjusted(-i * 2, -i * 2 + 2, i * 2, i * 2 + 2), 12 + i * 2, 12 + i * 2);
            p.fillPath(shadow, QColor(0, 0, 0, 8));
        }
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, DesignSystem::color(DesignSystem::Color::windowBackground));
    }
};

} // namespace

SheetLoadingOverlay::SheetLoadingOverlay(const QString &text, QWidget *sheet) : QWidget(sheet)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    auto *layout = new QVBoxLayout(this);
    m_card = new OverlayCard(this);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(34, 34, 34, 34); // 24 inside the card, 10 for its shadow
    cardLayout->setSpacing(12);
    cardLayout->addWidget(new ActivityIndicator(32, m_card), 0, Qt::AlignHCenter);
    m_text = new QLabel(text, m_card);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(DesignSystem::systemFont(12));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, DesignSystem::color(DesignSystem::Color::secondaryLabel));
    m_text->setPalette(pal);
    cardLayout->addWidget(m_text, 0, Qt::AlignHCenter);
    layout->addWidget(m_card, 0, Qt::AlignCenter);
    // The sheet is used without a check here and below, so it must not be null.
    sheet->installEventFilter(this);
    setGeometry(sheet->rect());
    // An explicit hide keeps the overlay from appearing together with the sheet when that is
    // shown.
    hide();
}

QString SheetLoadingOverlay::text() const
{
    return m_text->text();
}

bool SheetLoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; passing it on lets the sheet handle it as well.
    return QWidget::eventFilter(watched, event);
}

void SheetLoadingOverlay::paintEvent(QPaintEvent *)
{
    // Runs before the child card is painted, so the card itself is not dimmed. The alpha of 51 out
    // of 255 is the 20%.
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 51));
}
