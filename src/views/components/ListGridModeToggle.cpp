/*
 * Shows two checkable buttons that act as one exclusive choice between list and grid. Clicks and
 * outside callers both go through setMode(), which brings the buttons into line and emits
 * modeChanged() only when the mode differs from the stored one. The buttons read their colours
 * while painting, so a preference change only has to repaint them.
 */
#include "views/components/ListGridModeToggle.h"

#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

class ModeButton : public QAbstractButton
{
public:
    ModeButton(const QString &symbol, const QString &tip, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(28, 28);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tip);
        setAccessibleName(tip);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = UserPreferencesService::shared().getPrimaryColor();
        QColor fg = DesignSystem::color(DesignSystem::Color::secondaryLabel);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            p.fillPath(path, DesignSystem::withOpacity(primary, 0.10));
            fg = primary;
        }
        // A 14-pixel symbol in the 28-pixel button leaves (28 - 14) / 2 = 7 on each side.
        const int s = 14;
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2), Symbols::pixmap(m_symbol, s, fg, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

} // namespace

ListGridModeToggle::ListGridModeToggle(ListGridMode mode, QWidget *parent) : RoundedPanel(parent), m_mode(mode)
{
    setRadius(6);
    setFill(DesignSystem::Color::controlBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    m_list = new ModeButton(QStringLiteral("list.bullet"), QStringLiteral("List"), this);
    m_grid = new ModeButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Grid"), this);
    row->addWidget(m_list);
    row->addWidget(m_grid);
    // Clicking the current mode keeps it: the buttons are not toggles of their own.
    connect(m_list, &QAbstractButton::clicked, this, [this] { setMode(ListGridMode::list); });
    connect(m_grid, &QAbstractButton::clicked, this, [this] { setMode(ListGridMode::grid); });
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        m_list->update();
        m_grid->update();
    });
    m_list->setChecked(mode == ListGridMode::list);
    m_grid->setChecked(mode == ListGridMode::grid);
}

void ListGridModeToggle::setMode(ListGridMode mode)
{
    // Comes before the equality test because a checkable button flips itself when clicked: a click
    // on the current mode has just unchecked it, and this checks it again. setChecked() does not
    // emit clicked(), so the call does not come back into setMode().
    m_list->setChecked(mode == ListGridMode::list);
    m_grid->setChecked(mode == ListGridMode::grid);
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}
