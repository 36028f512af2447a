#include "views/components/StatusBarView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/StatusBarService.h"
#include "views/components/DestructiveConfirmation.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/OutcomeListView.h"
#include "views/components/TextBounds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>

namespace {

QColor typeColor(StatusBarType t)
{
    switch (t) {
    case StatusBarType::success: return DesignSystem::color(DesignSystem::Color::green);
    case StatusBarType::error: return DesignSystem::color(DesignSystem::Color::red);
    case StatusBarType::info: return DesignSystem::color(DesignSystem::Color::blue);
    // The colour the sheets give a result that may or may not have been made.
    case StatusBarType::warning: return DesignSystem::color(DesignSystem::Color::orange);
    }
    return DesignSystem::color(DesignSystem::Color::blue);
}

QString typeSymbol(StatusBarType t)
{
    switch (t) {
    case StatusBarType::success: return QStringLiteral("checkmark.circle.fill");
    case StatusBarType::error: return QStringLiteral("exclamationmark.triangle.fill");
    case StatusBarType::info: return QStringLiteral("info.circle.fill");
    case StatusBarType::warning: return QStringLiteral("exclamationmark.circle.fill");
    }
    return QStringLiteral("info.circle.fill");
}

class TypeBadge : public QWidget
{
public:
    TypeBadge(StatusBarService &service, QWidget *parent) : QWidget(parent), m_service(service) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = typeColor(m_service.type());
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(c, 0.2));
        p.drawEllipse(rect());
        const int s = 14;
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2),
                     Symbols::pixmap(typeSymbol(m_service.type()), s, c, devicePixelRatioF()));
    }

private:
    StatusBarService &m_service;
};

class DismissButton : public QAbstractButton
{
public:
    explicit DismissButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Dismiss"));
        setAccessibleName(QStringLiteral("Dismiss"));
        setFocusPolicy(Qt::StrongFocus);
        // The window's ring lies under the notice, which is raised over it: the button draws its own.
        setProperty("marksOwnFocus", true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::color(DesignSystem::Color::primaryLabel, isDown() ? 0.16 : 0.08));
        p.drawEllipse(rect());
        if (KeyboardFocusRing::hasKeyboardFocus(this)) {
            p.setPen(QPen(UserPreferencesService::shared().getPrimaryColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const int s = 9;
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2),
                     Symbols::pixmap(QStringLiteral("xmark"), s, DesignSystem::color(DesignSystem::Color::secondaryLabel),
                                     devicePixelRatioF()));
    }
};

} // namespace

StatusBarView::StatusBarView(StatusBarService &service, QWidget *parent) : QWidget(parent), m_service(service)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 8); // 2 px more on top for the colour bar
    row->setSpacing(12);
    m_badge = new TypeBadge(service, this);
    // The message wraps, so that a result naming every failure and its cause is read whole; a message
    // taller than the strip may grow scrolls within it.
    m_message = new KitLabel(QString());
    m_message->setTextFormat(Qt::PlainText); // messages carry the server's words
    m_message->setSystemFont(12, QFont::Medium);
    m_message->setRole(DesignSystem::Color::primaryLabel);
    m_message->setWrapping(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("statusBarMessage"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_message);
    m_message->setAutoFillBackground(false); // the strip's own fill shows through (setWidget turned it on)
    // What the toast shows is cut; the whole message is copied from here.
    m_message->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_message, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, this,
                [this] { QApplication::clipboard()->setText(m_service.messageText()); });
        menu.exec(m_message->mapToGlobal(at));
    });
    m_dismiss = new DismissButton(this);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(listSpacing);
    m_column->addWidget(m_scroll, 1);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    row->addLayout(m_column, 1);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QAbstractButton::clicked, &service, &StatusBarService::hide);
    // Closed as a dialog is: Escape, while the notice or anything in it has focus.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, &service, &StatusBarService::hide);

    m_anim = new QVariantAnimation(this);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        place();
        update();
    });
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        if (m_progress <= 0.0)
            QWidget::hide();
    });
    connect(&service, &StatusBarService::changed, this, &StatusBarView::sync);
    QWidget::hide();
    sync();
}

StatusBarView *StatusBarView::overlay(StatusBarService &service, QWidget *host, QWidget *span)
{
    auto *view = new StatusBarView(service, host);
    view->m_host = host;
    view->m_span = span;
    host->installEventFilter(view);
    if (span)
        span->installEventFilter(view);
    view->place();
    return view;
}

QString StatusBarView::messageText() const
{
    return m_message->text();
}

QString StatusBarView::shownText(const QString &message)
{
    // Cut before anything lays it out: a message of megabytes (a server's listing) would hold the window.
    // A long unbroken run, a name, keeps both its ends, and the sentence wraps around it.
    return elideLongRuns(cutText(oneLine(cutText(message, 4 * shownTextLength)), shownTextLength), shownRunLength);
}

QString StatusBarView::oneLine(const QString &message)
{
    // A message of several lines (a summary, then details) is read as sentences on the one line.
    QStringList parts;
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        const QString part = line.trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    QString shown;
    for (const QString &part : std::as_const(parts)) {
        if (!shown.isEmpty()) {
            const QChar last = shown.back();
            if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?') && last != QLatin1Char(':') &&
                last != QChar(0x2026))
                shown += QLatin1Char('.');
            shown += QLatin1Char(' ');
        }
        shown += part;
    }
    return shown;
}

QSize StatusBarView::sizeHint() const
{
    return {320, stripHeight(m_host ? (m_span ? m_span->width() : m_host->width()) : 320)};
}

namespace {

constexpr int minimumStrip = 46;
constexpr int verticalMargins = 18; // the row's top and bottom margins

// Room for the message beside the badge and the dismiss button, with the row's margins and spaces.
int messageWidth(int width)
{
    return std::max(1, width - 16 - 28 - 12 - 12 - 22 - 16);
}

} // namespace

StatusBarView::Heights StatusBarView::heights(int width) const
{
    const int textWidth = messageWidth(width);
    const int label = m_message->heightForWidth(textWidth);
    // At most half the screen it sits on; the rest scrolls.
    const int cap = m_host ? std::max(minimumStrip, m_host->height() / 2) : std::numeric_limits<int>::max() / 2;
    if (!m_outcomes)
        return {std::max(minimumStrip, std::min(label + verticalMargins, cap)), 0, 0};
    // The summary above keeps a few lines, the list takes the rest and scrolls beyond it.
    const int room = std::max(0, cap - verticalMargins - listSpacing);
    const int all = m_outcomes->heightForRows(m_outcomes->lineCount());
    const int fewRows = m_outcomes->heightForRows(std::min(m_outcomes->lineCount(), 3));
    const int summary = std::min(label, std::max(room - all, room / 3));
    const int list = std::max(std::min(all, room - summary), std::min(all, fewRows));
    const int shownSummary = std::max(0, std::min(label, room - list));
    return {std::max(minimumStrip, verticalMargins + shownSummary + listSpacing + list), list, shownSummary};
}

int StatusBarView::stripHeight(int width) const
{
    return heights(width).strip;
}

void StatusBarView::sync()
{
    if (m_service.message()) {
        const QString message = *m_service.message();
        if (message != m_shownMessage) {
            m_shownMessage = message;
            showMessage(message);
        }
        place();
    }
    m_badge->update();
    const bool show = m_service.isVisible() && m_service.message().has_value();
    if (show == m_showing) {
        update();
        return;
    }
    m_showing = show;
    reserveRoom();
    m_anim->stop();
    m_anim->setStartValue(m_progress);
    if (show) {
        const auto spring = DesignSystem::Animation::spring();
        m_anim->setEndValue(1.0);
        m_anim->setDuration(spring.durationMs);
        m_anim->setEasingCurve(spring.easing);
        QWidget::show();
        raise();
    } else {
        m_anim->setEndValue(0.0);
        m_anim->setDuration(300);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_anim->start();
}

void StatusBarView::showMessage(const QString &message)
{
    // A result that lists failures: its summary, then one line per failure that never scrolls sideways.
    SplitOutcomes split = splitOutcomes(cutText(message, listedTextLength));
    if (split.lines.size() > listedOutcomes) {
        const qsizetype more = split.lines.size() - listedOutcomes;
        split.lines.resize(listedOutcomes);
        split.lines.append({QString(), QStringLiteral("and %1 more").arg(more)});
    }
    const QString summary = split.lines.isEmpty() ? message : split.summary;
    const QString shown = shownText(summary);
    m_message->setText(shown);
    // Cut or with a name elided: the whole (to a bound) in the tooltip, as rich text so that it wraps.
    const QString whole = oneLine(cutText(summary, 4 * toolTipLength));
    m_message->setToolTip(shown == whole ? QString()
                                         : Qt::convertFromPlainText(wrappableText(cutText(whole, toolTipLength)),
                                                                    Qt::WhiteSpaceNormal));
    if (m_outcomes) {
        m_column->removeWidget(m_outcomes);
        m_outcomes->deleteLater();
        m_outcomes = nullptr;
    }
    if (!split.lines.isEmpty()) {
        m_outcomes = new OutcomeListView(split.lines, int(split.lines.size()), this);
        m_outcomes->setObjectName(QStringLiteral("statusBarOutcomes"));
        m_outcomes->setFrameShape(QFrame::NoFrame);
        m_outcomes->viewport()->setAutoFillBackground(false);
        m_column->addWidget(m_outcomes);
    }
}

OutcomeListView *StatusBarView::outcomes() const
{
    return m_outcomes;
}

void StatusBarView::place()
{
    if (!m_host)
        return;
    const int x = m_span ? m_span->mapTo(m_host, QPoint(0, 0)).x() : 0;
    const int width = m_span ? m_span->width() : m_host->width();
    const Heights heights = this->heights(width);
    if (m_outcomes) {
        // The summary's scroll area would otherwise take its own minimum and push the list out of the strip.
        m_outcomes->setFixedHeight(heights.list);
        m_scroll->setFixedHeight(heights.summary);
    } else {
        m_scroll->setMinimumHeight(0);
        m_scroll->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    const int h = heights.strip;
    // Slides up from below the host's bottom edge.
    const int y = m_host->height() - int(h * std::clamp(m_progress, 0.0, 1.2));
    setGeometry(x, y, width, h);
    raise();
    reserveRoom();
}

void StatusBarView::reserveRoom()
{
    // A toast that stays until it is closed must not cover the screen under it for as long: what it spans
    // lays out above it, so all of that screen can still be scrolled into view.
    QWidget *under = m_span ? m_span.data() : m_host;
    if (!under)
        return;
    const int room = m_showing && m_service.isLasting() ? height() : 0;
    const QMargins margins = under->contentsMargins();
    if (margins.bottom() != room)
        under->setContentsMargins(margins.left(), margins.top(), margins.right(), room);
}

bool StatusBarView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        || (watched == m_span && (event->type() == QEvent::Resize || event->type() == QEvent::Move)))
        place();
    return QWidget::eventFilter(watched, event);
}

void StatusBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    const QRectF r = rect();
    const qreal radius = 8;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    // Flat fill in place of a translucent material.
    p.fillPath(path, DesignSystem::color(DesignSystem::Color::controlBackground));
    p.save();
    p.setClipPath(path);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), typeColor(m_service.type()));
    p.restore();
    p.setPen(QPen(DesignSystem::color(DesignSystem::Color::separator), 1));
    p.drawPath(path);
}
