/*
 * Builds a panel with a title, a short list of recent DNS changes and three action buttons. The
 * list is one child widget that rebuildRecent discards and makes anew, at construction and on
 * entriesChanged of the shared history service. Its rows keep their date as a property and start
 * with an empty time label; refreshTimes fills those labels after a rebuild, when the panel is
 * shown and once a second while it stays visible. The buttons run callbacks given by the panel's
 * creator.
 */
#include "views/shell/MenuBarView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/BrandIconView.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A thin line, optionally inset from the leading edge.
QWidget *divider(QWidget *parent, int leadingInset = 0)
{
    // The holder exists for the inset: its layout margin pushes the line in, while the holder
    // itself takes the full width of the column.
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("divider"));
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leadingInset, 0, 0, 0);
    auto *line = new QFrame(holder);
    line->setFixedHeight(1);
    // The line is nothing but its background, so without the fill the Window colour set below
    // would not be painted.
    line->setAutoFillBackground(true);
    followPaletteColor(line, QPalette::Window, DesignSystem::Color::separator);
    layout->addWidget(line);
    return holder;
}

struct ActionStyle
{
    DesignSystem::Color color;
    const char *symbol;
};

ActionStyle styleFor(DNSHistoryAction action)
{
    switch (action) {
    case DNSHistoryAction::added:
        return {DesignSystem::Color::green, "plus.circle.fill"};
    case DNSHistoryAction::edited:
        return {DesignSystem::Color::blue, "pencil.circle.fill"};
    case DNSHistoryAction::deleted:
        return {DesignSystem::Color::red, "trash.circle.fill"};
    }
    // Reached only by a value outside the enumerators above, which is then shown like an edit.
    // With no default in the switch, a compiler can warn when a new enumerator is left out.
    return {DesignSystem::Color::blue, "pencil.circle.fill"};
}

// A circle filled with the action's colour at 12% holding its symbol.
class IconBubble : public QWidget
{
public:
    IconBubble(DesignSystem::Color color, const QString &symbol, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(26, 26);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(symbol, 11, color, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The default pen would draw an outline around the disc.
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint instead of being stored ready-made, so a repaint
        // uses what DesignSystem returns at that time.
        p.setBrush(DesignSystem::color(m_color, 0.12));
        p.drawEllipse(rect());
    }

private:
    DesignSystem::Color m_color;
};

// A plain row that runs its action on a click anywhere in it.
class PanelButton : public QAbstractButton
{
public:
    explicit PanelButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves. paintEvent relies on
        // this, since its highlight depends on underMouse().
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::primaryLabel, 0.06));
    }
    // The size comes from the layout that makeButton installs. Before that there is none, and the
    // invalid QSize states no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
};

} // namespace

// An empty onQuit is replaced by quitting the application, so m_onQuit can be called without a
// test. The other two callbacks are stored as given, possibly empty, and are tested at the click.
MenuBarView::MenuBarView(std::function<void()> onOpenApp, std::function<void()> onOpenSettings,
                         std::function<void()> onQuit, QWidget *parent)
    : QWidget(parent),
      m_onOpenApp(std::move(onOpenApp)),
      m_onOpenSettings(std::move(onOpenSettings)),
      m_onQuit(onQuit ? std::move(onQuit) : std::function<void()>([] { QApplication::quit(); }))
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(10);
    headerRow->addWidget(new BrandIconView(28, 7, header), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(1);
    auto *title = new KitLabel(QStringLiteral("Larkspan"), header);
    title->setSystemFont(13, QFont::Bold);
    title->setRole(DesignSystem::Color::primaryLabel);
    auto *subtitle = new KitLabel(QStringLiteral("Dudizidiro VOD Avudize"), header);
    subtitle->setSystemFont(10);
    subtitle->setRole(DesignSystem::Color::secondaryLabel);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(divider(this));

    // A fixed place in the column between the two dividers. rebuildRecent swaps the widget inside
    // it, so the list stays above the buttons however often it is rebuilt.
    m_recentLayout = new QVBoxLayout();
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(0);
    column->addLayout(m_recentLayout);
    column->addWidget(divider(this));

    // Actions
    column->addWidget(makeButton(QStringLiteral("macwindow"), QStringLiteral("Open Larkspan"), false,
                                 [this] { m_onOpenApp ? m_onOpenApp() : void(); }));
    // The inset of 42 matches the button rows: left margin 12, icon 20 and spacing 10 in
    // makeButton, so the line starts where the label does. A change to one of those needs a change
    // here.
    column->addWidget(divider(this, 42));
    // With an empty callback a click does nothing; void() merely gives both branches of the
    // conditional the same type.
    column->addWidget(makeButton(QStringLiteral("gearshape.fill"), QStringLiteral("Settings"), false,
                                 [this] { m_onOpenSettings ? m_onOpenSettings() : void(); }));
    column->addWidget(divider(this, 42));
    column->addWidget(makeButton(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                 QStringLiteral("Quit Larkspan"), true, [this] { m_onQuit(); }));

    // Created stopped: showEvent starts it and hideEvent stops it, so a hidden panel does no work
    // each second.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MenuBarView::refreshTimes);
    // With this as the context object, Qt drops the connection when the panel is destroyed, and
    // the shared service cannot call into a dead panel.
    connect(&DNSHistoryService::shared(), &DNSHistoryService::entriesChanged, this, &MenuBarView::rebuildRecent);
    rebuildRecent();
}

void MenuBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first tick comes a full second after start(), and the labels have not been updated by
    // the clock while the panel was hidden, so they are refreshed at once.
    refreshTimes();
    m_clock->start();
}

void MenuBarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

void MenuBarView::rebuildRecent()
{
    // Deleting the old widget takes its rows, labels and layout with it. On the first build there
    // is nothing to remove yet.
    if (m_recent) {
        m_recentLayout->removeWidget(m_recent);
        delete m_recent;
    }
    m_recent = new QWidget(this);
    m_recent->setObjectName(QStringLiteral("recentChanges"));
    m_recentLayout->addWidget(m_recent);
    const auto &entries = DNSHistoryService::shared().entries();
    // Reset before the early return below, so an empty history leaves the count at 0.
    m_rowCount = 0;

    if (entries.isEmpty()) {
        auto *row = new QHBoxLayout(m_recent);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(new SymbolView(QStringLiteral("clock.arrow.circlepath"), 13,
                                      DesignSystem::Color::secondaryLabel, m_recent));
        auto *text = new KitLabel(QStringLiteral("No recent DNS changes"), m_recent);
        text->setSystemFont(12);
        text->setRole(DesignSystem::Color::secondaryLabel);
        row->addWidget(text);
        row->addStretch(1);
        return;
    }

    auto *list = new QVBoxLayout(m_recent);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto *title = new KitLabel(QStringLiteral("Recent Changes").toUpper(), m_recent);
    title->setObjectName(QStringLiteral("recentTitle"));
    QFont font = DesignSystem::systemFont(10, QFont::DemiBold);
    // Letter spacing is a property of the font object, so the font is built here and set whole
    // instead of through setSystemFont as for the other labels.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(font);
    title->setRole(DesignSystem::Color::secondaryLabel);
    title->setContentsMargins(14, 10, 14, 6);
    list->addWidget(title);

    // Takes the first entries in the service's order, at most recentCount. The explicit qsizetype
    // lets std::min accept two different integer types. With 3 entries and a larger recentCount, 3
    // rows and 2 dividers are made.
    const int shown = int(std::min<qsizetype>(entries.size(), recentCount));
    for (int i = 0; i < shown; ++i) {
        list->addWidget(makeHistoryRow(i));
        ++m_rowCount;
        if (i + 1 < shown)
            list->addWidget(divider(m_recent, 42));
    }
    // makeHistoryRow leaves the time labels empty; without this call they would stay blank until
    // the next tick or show.
    refreshTimes();
}

// The index must lie within the service's current entries, as at() does not accept others. The
// entry is used by reference only while the row is built; the date needed later is copied into the
// time label.
QWidget *MenuBarView::makeHistoryRow(int index)
{
    const DNSHistoryEntry &entry = DNSHistoryService::shared().entries().at(index);
    const ActionStyle style = styleFor(entry.action);

    auto *row = new QWidget(m_recent);
    row->setObjectName(QStringLiteral("historyRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 7, 14, 7);
    layout->setSpacing(8);
    layout->addWidget(new IconBubble(style.color, QString::fromLatin1(style.symbol), row), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto *name = new KitLabel(shownRowText(entry.recordName), row);
    name->setSystemFont(12, QFont::DemiBold);
    name->setRole(DesignSystem::Color::primaryLabel);
    // Names from outside are cut in their middle, whole in the tooltip: two that differ at their end read apart.
    name->setElided(true, Qt::ElideMiddle);
    auto *detail = new KitLabel(dnsHistoryActionRawValue(entry.action) + QStringLiteral(" \u00B7 ") + shownRowText(entry.zoneName),
                                row);
    detail->setSystemFont(10);
    detail->setRole(DesignSystem::Color::secondaryLabel);
    detail->setElided(true, Qt::ElideMiddle);
    texts->addWidget(name);
    texts->addWidget(detail);
    // The stretch gives the texts the width left over, which keeps the time at the right edge.
    layout->addLayout(texts, 1);

    // refreshTimes finds this label by its object name and reads the date back from the property,
    // so both strings must match the ones used there.
    auto *time = new KitLabel(QString(), row);
    time->setObjectName(QStringLiteral("relativeTime"));
    time->setProperty("date", entry.date);
    time->setSystemFont(10);
    time->setRole(DesignSystem::Color::secondaryLabel);
    layout->addWidget(time, 0, Qt::AlignVCenter);
    return row;
}

QWidget *MenuBarView::makeButton(const QString &icon, const QString &label, bool isDestructive,
                                 std::function<void()> action)
{
    auto *button = new PanelButton(this);
    button->setObjectName(label);
    // PanelButton does not paint its own text; what is seen is the KitLabel below.
    button->setText(label);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);
    const auto role = isDestructive ? DesignSystem::Color::red : DesignSystem::Color::primaryLabel;
    auto *symbol = new SymbolView(icon, 13, role, button);
    symbol->setFixedWidth(20);
    // Lets presses over the icon, and likewise over the label below, go straight to the button, so
    // the whole row acts as one target.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *text = new KitLabel(label, button);
    text->setObjectName(QStringLiteral("label"));
    text->setSystemFont(13);
    text->setRole(role);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol);
    layout->addWidget(text);
    layout->addStretch(1);
    // The action is called without a test, so it must not be empty; the constructor passes lambdas
    // that do their own checking.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void MenuBarView::refreshTimes()
{
    if (!m_recent)
        return;
    // One instant is taken for the whole pass, so the rows are measured against the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The search covers nested children too. The empty state has no label of this name, so the
    // loop then does nothing.
    for (auto *label : m_recent->findChildren<KitLabel *>(QStringLiteral("relativeTime")))
        label->setText(DisplayFormat::relativeTime(label->property("date").toDateTime(), now));
}
