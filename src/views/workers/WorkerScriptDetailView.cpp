// Over 600 lines on purpose: routes, secrets and the Live Logs box refresh from one view model in one pass,
// and the log box's in-place append keeps the scroll state the rest of the page sets.

#include "views/workers/WorkerScriptDetailView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "platform/Symbols.h"
#include "services/WorkerTailConnection.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/RateLimitWait.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/AccountStatePages.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/components/RowWindow.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ScrollBarGutter.h"
#include "views/components/SeparatorLine.h"
#include "views/components/SecondaryButton.h"
#include "views/components/ServerText.h"
#include "views/components/StatusTitle.h"
#include "views/components/SymbolView.h"
#include "views/components/WaitCountdown.h"
#include "views/workers/WorkerSheets.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor destructive(0xFF, 0x3B, 0x30);

// Route and secret lines in view at once; a longer list scrolls inside its box.
constexpr int linesInView = 10;

KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

// Sizes are in pixels and one larger than asked for: mono(11) gives 12 pixels for the log,
// mono(12) gives 13 for patterns and names.
QFont mono(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size + 1);
    return font;
}

// Gives an action button its symbol and its text colour in `color`.
void tintAction(QToolButton *button, const QString &symbol, const QColor &color)
{
    button->setIcon(Symbols::tinted(symbol, color, 14));
    // QColor::name() writes the colour as #rrggbb, which a style sheet can read: the red above
    // becomes #ff3b30. Any transparency of the colour is left out.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(color.name()));
}

// A text button with a symbol beside it, tinted by tintAction.
QToolButton *actionButton(const QString &title)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// An action button in the accent blue of the appearance shown.
QToolButton *actionButton(const QString &title, const QString &symbol)
{
    QToolButton *button = actionButton(title);
    // The blue is looked up inside the callback, so each run gets the colour of that moment.
    // Button and symbol are captured by value, as the callback can run after this function has
    // returned.
    followAppearance(button, [button, symbol] { tintAction(button, symbol, DesignSystem::color(DesignSystem::Color::blue)); });
    return button;
}

// The rounded box that holds route and secret lines.
class LinesBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, DesignSystem::color(DesignSystem::Color::controlBackground));
    }
};

QWidget *sectionHeader(const QString &title, QWidget *action)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(title, 13, DesignSystem::Color::primaryLabel, QFont::DemiBold));
    layout->addStretch();
    layout->addWidget(action);
    return row;
}

QFrame *divider()
{
    auto *line = separatorLine();
    line->setObjectName(QStringLiteral("lineDivider"));
    return line;
}

// Empties a column before it is filled anew. It reaches widgets that sit directly in the column,
// which is how rebuildRoutes and rebuildSecrets fill it; widgets in a nested layout would stay
// behind.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A rebuild may start from a click on a button inside the widget that goes, such as the
        // Try Again of the secrets, so deletion waits for the event loop. Until then the old
        // widgets are still children of the page, though no longer in the column.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// Builds the page's fixed frame once: header, Routes, Secrets and Live Logs from top to bottom.
// The bodies of routes and secrets start as empty columns that refresh fills and refills, so a
// pointer to a row inside them must not be kept. The refresh and log handlers use the widget
// members unchecked, which is why their first run comes at the very end.
WorkerScriptDetailView::WorkerScriptDetailView(std::shared_ptr<WorkersViewModel> viewModel, WorkerScript script,
                                               QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_script(std::move(script))
{
    setObjectName(QStringLiteral("workerDetail"));
    // Lets the page itself hold the keyboard focus, so that Escape can reach keyPressEvent when no
    // control is focused.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    // A bar that comes with a longer page must not move the trash icons and buttons on the right.
    keepPlaceForScrollBar(scroll);

    // Header
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *back = actionButton(QStringLiteral("Workers"), QStringLiteral("chevron.left"));
    // orderTabs looks the button up by this name, since no member points to it.
    back->setObjectName(QStringLiteral("backToWorkers"));
    back->setToolTip(QStringLiteral("Back to the Workers list (Escape)"));
    connect(back, &QToolButton::clicked, this, &WorkerScriptDetailView::backRequested);
    header->addWidget(back, 0, Qt::AlignLeft);
    // Names are cut in their middle: a long one never widens the page past the window.
    auto *title = new NameLabel(shownName(m_script.id));
    title->setPreferenceFont(20, QFont::DemiBold);
    title->setRole(DesignSystem::Color::primaryLabel);
    title->setObjectName(QStringLiteral("scriptTitle"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(title);
    if (m_script.usageModel) {
        // As the server wrote it: written out and cut in its middle like the name above it.
        auto *usage = new NameLabel(capitalizedWords(*m_script.usageModel));
        usage->setPreferenceFont(12);
        usage->setRole(DesignSystem::Color::secondaryLabel);
        usage->setCopyLabel(QStringLiteral("Copy"));
        usage->setObjectName(QStringLiteral("usageModel"));
        header->addWidget(usage);
    }
    column->addLayout(header);

    // Routes
    auto *routes = new QVBoxLayout;
    routes->setSpacing(6);
    m_addRoute = actionButton(QStringLiteral("Add Route"), QStringLiteral("plus"));
    m_addRoute->setObjectName(QStringLiteral("addRoute"));
    connect(m_addRoute, &QToolButton::clicked, this, [this] { openAddRouteSheet(); });
    routes->addWidget(sectionHeader(QStringLiteral("Routes"), m_addRoute));
    m_routesBody = new QWidget;
    m_routesColumn = new QVBoxLayout(m_routesBody);
    m_routesColumn->setContentsMargins(0, 0, 0, 0);
    m_routesColumn->setSpacing(0);
    routes->addWidget(m_routesBody);
    m_routesProgress = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_routesProgress->setObjectName(QStringLiteral("routesProgress"));
    m_routesProgress->setWrapping(true);
    m_routesProgress->setContentsMargins(10, 4, 10, 4);
    m_routesProgress->hide();
    routes->addWidget(m_routesProgress);
    auto *noteRow = new QHBoxLayout;
    m_routesNote = text(QString(), 12, DesignSystem::Color::orange);
    m_routesNote->setObjectName(QStringLiteral("routesNote"));
    m_routesNote->setWrapping(true);
    m_routesNote->setContentsMargins(10, 4, 10, 4);
    noteRow->addWidget(m_routesNote, 1);
    m_retryRoutes = new SecondaryButton(QStringLiteral("Try Again"));
    m_retryRoutes->setObjectName(QStringLiteral("retryRouteZones"));
    m_retryRoutes->hide();
    connect(m_retryRoutes, &QPushButton::clicked, this, [this] { m_viewModel->retryFailedRouteZones(); });
    noteRow->addWidget(m_retryRoutes, 0, Qt::AlignTop);
    routes->addLayout(noteRow);
    // The budget's countdown moves on every second while the route load waits.
    m_progressTick = new WaitCountdown(this, [this] { refreshRouteProgress(); });
    connect(m_viewModel.get(), &WorkersViewModel::routeProgressChanged, this, &WorkerScriptDetailView::refreshRouteProgress);
    column->addLayout(routes);

    // Secrets
    auto *secrets = new QVBoxLayout;
    secrets->setSpacing(6);
    m_addSecret = actionButton(QStringLiteral("Add Secret"), QStringLiteral("plus"));
    m_addSecret->setObjectName(QStringLiteral("addSecret"));
    connect(m_addSecret, &QToolButton::clicked, this, [this] { openAddSecretSheet(); });
    secrets->addWidget(sectionHeader(QStringLiteral("Environment Variables & Secrets"), m_addSecret));
    m_secretsBody = new QWidget;
    m_secretsColumn = new QVBoxLayout(m_secretsBody);
    m_secretsColumn->setContentsMargins(0, 0, 0, 0);
    m_secretsColumn->setSpacing(0);
    secrets->addWidget(m_secretsBody);
    column->addLayout(secrets);

    // Live logs
    auto *logs = new QVBoxLayout;
    logs->setSpacing(6);
    // Made without symbol or colour, as both change with the state of the tail; tintTailButton
    // sets them.
    m_tailButton = actionButton(QStringLiteral("Start Tail"));
    m_tailButton->setObjectName(QStringLiteral("tailButton"));
    connect(m_tailButton, &QToolButton::clicked, this, [this] {
        // The button turns into its opposite under the pointer: the rest of the gesture must not press it.
        GestureGuard::endGesture();
        if (m_viewModel->isTailing())
            m_viewModel->stopTail();
        else
            m_viewModel->startTail();
    });
    logs->addWidget(sectionHeader(QStringLiteral("Live Logs"), m_tailButton));
    followAppearance(m_tailButton, [this] { tintTailButton(); });
    m_connectionError = text(QString(), 12, DesignSystem::Color::red);
    m_connectionError->setObjectName(QStringLiteral("connectionError"));
    m_connectionError->setWrapping(true);
    m_connectionError->setContentsMargins(10, 10, 10, 10);
    logs->addWidget(m_connectionError);
    m_logBox = new QPlainTextEdit;
    m_logBox->setObjectName(QStringLiteral("logBox"));
    m_logBox->setReadOnly(true);
    // A day of tailing keeps what is shown and no more: no undo history of the appends and trims, and
    // never more blocks than the tail holds lines.
    m_logBox->setUndoRedoEnabled(false);
    m_logBox->setMaximumBlockCount(WorkerTailConnection::maxLines);
    m_logBox->setFixedHeight(220);
    m_logBox->setFont(mono(11));
    m_logBox->setFrameShape(QFrame::NoFrame);
    // A long line wraps, so one block can take up several rows; followLog has to reckon with that.
    m_logBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_logBox->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 217); color: #E6E6E6; "
                                           "border-radius: 8px; padding: 8px; }"));
    logs->addWidget(m_logBox);
    column->addLayout(logs);
    column->addStretch();

    connect(m_viewModel.get(), &WorkersViewModel::changed, this, &WorkerScriptDetailView::refresh);
    WorkerTailConnection *tail = m_viewModel->tailConnection();
    connect(tail, &WorkerTailConnection::logLinesChanged, this, &WorkerScriptDetailView::resetLog);
    connect(tail, &WorkerTailConnection::linesAppended, this, &WorkerScriptDetailView::appendLogLines);
    connect(tail, &WorkerTailConnection::connectionErrorChanged, this, &WorkerScriptDetailView::refresh);
    // The tail comes from the view model and may hold lines from before this page was built.
    // Drawing them now also sets m_shownLineCount, against which the first append is checked.
    resetLog();
    refresh();
}

WorkerScriptDetailView::~WorkerScriptDetailView() = default;

// Runs on the view model's progress signal, from the callback of m_progressTick and from
// rebuildRoutes. The text shows in one case: a load is running, its number of zones is known and
// it waits until a set time. The same condition is handed to the tick, so the countdown goes with
// the text.
void WorkerScriptDetailView::refreshRouteProgress()
{
    const WorkersViewModel &vm = *m_viewModel;
    const bool loading = vm.isLoadingRoutes() && vm.routeZonesTotal() > 0;
    const auto until = vm.routeWaitUntil();
    if (loading && until)
        m_routesProgress->setText(fanOutWaitingText(vm.routeZonesRead(), vm.routeZonesTotal(), secondsUntil(*until)));
    m_progressTick->follow(loading && until);
    m_routesProgress->setVisible(loading && until);
}

// The script is selected at the first show, not in the constructor, so a page that is built but
// not shown does not select it. m_selected keeps a later hide and show from selecting it again.
void WorkerScriptDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_selected) {
        m_selected = true;
        m_viewModel->selectScript(m_script);
    }
}

// Key presses that the focused child does not use travel up to here. Escape ends here, as a key
// event counts as accepted unless it is ignored; the base class lets the others go on to the
// parent.
void WorkerScriptDetailView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Blue to start a tail, red to stop it, in the appearance shown.
void WorkerScriptDetailView::tintTailButton()
{
    const bool tailing = m_viewModel->isTailing();
    tintAction(m_tailButton, tailing ? QStringLiteral("stop.circle.fill") : QStringLiteral("play.circle.fill"),
               tailing ? destructive : DesignSystem::color(DesignSystem::Color::blue));
}

// Brings everything but the log's text in line with the view model. It runs on every change
// signal, however small, so rebuildRoutes and rebuildSecrets return early when their key is
// unchanged. orderTabs has to come after both, because new rows bring new buttons.
void WorkerScriptDetailView::refresh()
{
    const WorkersViewModel &vm = *m_viewModel;
    // Without a zone there is nothing to attach a route to; openAddRouteSheet makes the same check
    // for other callers.
    m_addRoute->setEnabled(!vm.availableZones().isEmpty());
    rebuildRoutes();
    rebuildSecrets();
    orderTabs();

    const bool tailing = vm.isTailing();
    m_tailButton->setText(tailing ? QStringLiteral("Stop") : QStringLiteral("Start Tail"));
    tintTailButton();

    const auto &error = vm.tailConnection()->connectionError();
    m_connectionError->setVisible(error.has_value());
    setServerText(m_connectionError, error.value_or(QString()));
    const QString placeholder = tailing ? QStringLiteral("Waiting for requests\u2026")
                                        : QStringLiteral("Start tailing to see real-time logs from this Worker.");
    if (m_logBox->placeholderText() != placeholder) {
        m_logBox->setPlaceholderText(placeholder);
        // The editor repaints only when its placeholder appears or goes, not when another replaces it.
        m_logBox->viewport()->update();
    }
}

namespace {

// One log line is one block, so that blocks and lines can be counted alike: line breaks inside an event
// are shown as line separators within its block. An exception's cross mark is shown as the heavy ballot X,
// which the monospaced fonts have; the emoji cross has no glyph in them and would draw as an empty box.
// The rest is drawn as written (shownName): a hidden override cannot reorder what follows it; tabs stay.
QString blockText(const QString &line)
{
    QString text = line;
    text.replace(QChar(0x274C), QChar(0x2718));
    // The pair has to go first. "a\r\nb" becomes "a\nb" here; were the lone carriage return
    // replaced before it, the result would be "a\n\nb", with an empty row in between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A paragraph separator left in the text would start a new block and put the counts of blocks
    // and lines out of step.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString &part : parts) {
        // Split at tabs so that shownName is never given one. The line "a\r\nb\tc" ends as a
        // single block: a, line separator, b, tab, c.
        QStringList cells = part.split(QLatin1Char('\t'));
        for (QString &cell : cells)
            cell = shownName(cell);
        part = cells.join(QLatin1Char('\t'));
    }
    return parts.join(QChar(QChar::LineSeparator));
}

} // namespace

// Draws the whole log afresh and jumps to its end. setPlainText drops the selection and the scroll
// position, which is why ordinary appends go through appendLogLines instead.
void WorkerScriptDetailView::resetLog()
{
    const QStringList &lines = m_viewModel->tailConnection()->logLines();
    QStringList blocks;
    blocks.reserve(lines.size());
    for (const QString &line : lines)
        blocks << blockText(line);
    m_logBox->setPlainText(blocks.join(QLatin1Char('\n')));
    // Lines are counted, not blocks: an empty document still has one block, while an empty log
    // counts as 0 lines.
    m_shownLineCount = lines.size();
    followLog();
}

// Appends in place, a turn's lines at once: the user's scroll position and selection stay, and a box the
// user has not scrolled up follows the newest line. At the cap the oldest lines go, so the rows shift up under
// a box that keeps its place.
void WorkerScriptDetailView::appendLogLines(qsizetype droppedFromFront, qsizetype added)
{
    const QStringList &lines = m_viewModel->tailConnection()->logLines();
    // The append is done in place only if the numbers add up. With 5 lines shown, 2 dropped and 3
    // added, the tail must now hold 6; another size means the box and the tail no longer agree.
    if (lines.isEmpty() || added <= 0 || droppedFromFront > m_shownLineCount ||
        m_shownLineCount - droppedFromFront + added != lines.size()) {
        resetLog(); // out of step with the lines: draw them afresh
        return;
    }
    QScrollBar *bar = m_logBox->verticalScrollBar();
    // Must be read before the edit, which can move the bar's maximum. An empty box has value and
    // maximum 0 and so counts as following.
    const bool following = bar->value() >= bar->maximum();
    const int scroll = bar->value();
    const QTextCursor userCursor = m_logBox->textCursor();
    const int anchor = userCursor.anchor();
    const int position = userCursor.position();

    QStringList blocks;
    blocks.reserve(added);
    for (qsizetype i = lines.size() - added; i < lines.size(); ++i)
        blocks << blockText(lines.at(i));

    QTextDocument *document = m_logBox->document();
    QTextCursor edit(document);
    edit.beginEditBlock();
    int removed = 0;
    // Old lines go before new ones come. Otherwise the box could pass its block limit and cut
    // lines by itself, which the count in removed would not include.
    if (droppedFromFront > 0) {
        const QTextBlock firstKept = document->findBlockByNumber(int(droppedFromFront));
        // One line is one block, so the dropped count is also the number of the first block kept.
        // With abc, de and fgh shown and 2 dropped, that block starts at position 7 (3 + 1 + 2 +
        // 1): 7 characters go, breaks included.
        removed = firstKept.isValid() ? firstKept.position() : document->characterCount();
        edit.setPosition(0);
        // When all shown lines go, no block is kept. The selection then ends at characterCount() -
        // 1, the last position a cursor can take, since the count includes the final paragraph
        // separator.
        edit.setPosition(firstKept.isValid() ? removed : document->characterCount() - 1, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        m_shownLineCount -= droppedFromFront;
    }
    edit.movePosition(QTextCursor::End);
    // With no line shown, the document's one empty block takes the first new line; another block
    // would leave a blank row above it.
    if (m_shownLineCount > 0)
        edit.insertBlock();
    edit.insertText(blocks.join(QLatin1Char('\n'))); // each line break starts a block
    edit.endEditBlock();
    m_shownLineCount += added;

    // Positions in the removed lines are gone; the rest moved up by what was removed.
    QTextCursor kept(document);
    // In the example above, a cursor at 9 moves to 2, and one at 5, inside a removed line, to 0.
    // Anchor and position are moved separately, so a selection that reached into the removed lines
    // keeps the part that is left.
    const int newAnchor = std::max(0, anchor - removed);
    const int newPosition = std::max(0, position - removed);
    kept.setPosition(newAnchor);
    kept.setPosition(newPosition, QTextCursor::KeepAnchor);
    m_logBox->setTextCursor(kept);
    // The scroll value is set after the cursor, as placing a cursor can scroll the box. Once old
    // lines are gone the maximum may be below the earlier value, hence the min.
    if (following)
        followLog();
    else
        bar->setValue(std::min(scroll, bar->maximum()));
}

// To the newest line. A block is laid out, and its height known, only once it is drawn: until then the bar
// counts a long line as one row, its end falls short of the newest line, and a box at that end would not
// follow the next one. The blocks that fill the box from the bottom are laid out first.
void WorkerScriptDetailView::followLog()
{
    QAbstractTextDocumentLayout *layout = m_logBox->document()->documentLayout();
    const qreal height = m_logBox->viewport()->height();
    qreal filled = 0;
    // Asking for a block's height makes the layout work it out. The walk goes up from the last
    // block until the sum exceeds the viewport: with a viewport of 200 and blocks of 60 it stops
    // after 4, at 240. A short log ends at its first block.
    for (QTextBlock block = m_logBox->document()->lastBlock(); block.isValid() && filled <= height;
         block = block.previous())
        filled += layout->blockBoundingRect(block).height();
    QScrollBar *bar = m_logBox->verticalScrollBar();
    // The maximum is read after the loop, as the heights found there may have raised it.
    bar->setValue(bar->maximum());
}

// Rows made anew join the end of the window's focus chain: Tab goes down the page as it reads, the routes'
// and secrets' buttons before the log box.
void WorkerScriptDetailView::orderTabs()
{
    QList<QWidget *> chain;
    if (auto *back = findChild<QWidget *>(QStringLiteral("backToWorkers")))
        chain << back;
    // Goes through the column's items, not the page's children: rows just cleared are still
    // children until they are deleted, but no longer in the column.
    const auto buttonsIn = [&chain](QVBoxLayout *column) {
        for (int i = 0; i < column->count(); ++i)
            if (QWidget *part = column->itemAt(i)->widget())
                for (QAbstractButton *button : part->findChildren<QAbstractButton *>())
                    chain << button;
    };
    chain << m_addRoute;
    buttonsIn(m_routesColumn);
    chain << m_retryRoutes << m_addSecret;
    buttonsIn(m_secretsColumn);
    chain << m_tailButton << m_logBox;
    // setTabOrder links two widgets at a time, so the chain is collected in page order first and
    // then linked pair by pair.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// The rows are made anew when a text key of load state, route ids and patterns differs from the
// last one drawn. Refreshes that do not concern the routes thus leave the row widgets alone, with
// their focus and selected text.
void WorkerScriptDetailView::rebuildRoutes()
{
    const WorkersViewModel &vm = *m_viewModel;
    QString key = vm.isLoadingRoutes() ? QStringLiteral("loading") : QString();
    // The two separators keep neighbouring fields apart: id a with pattern bc and id ab with
    // pattern c give different keys.
    for (const auto &route : vm.routes())
        key += route.route.id + QLatin1Char('\x1f') + route.route.pattern + QLatin1Char('\x1e');
    // From here to refreshRouteProgress the work is done on every call, before the key is
    // compared, because failed zones and progress are not part of the key.
    const int failed = vm.failedRouteZoneCount();
    QString note = QStringLiteral("Routes could not be read for %1.").arg(DisplayFormat::count(failed, QStringLiteral("zone"), QStringLiteral("zones")));
    QStringList names = vm.failedRouteZoneNames();
    for (QString &name : names)
        name = shownName(name);
    // At most five names are written out: 7 failed zones give five names and "and 2 more".
    if (!names.isEmpty())
        note += QLatin1Char(' ') + names.mid(0, 5).join(QStringLiteral(", ")) +
                (names.size() > 5 ? QStringLiteral(" and %1 more").arg(names.size() - 5) : QString());
    setServerText(m_routesNote, note);
    m_routesNote->setVisible(!vm.isLoadingRoutes() && failed > 0);
    m_retryRoutes->setVisible(!vm.isLoadingRoutes() && !names.isEmpty());
    refreshRouteProgress();
    // Once the budget made the load wait, the routes found so far are shown.
    const bool partial = vm.hasPartialRoutes() && !vm.routes().isEmpty();
    // While loading, the key starts with "loading", which has as many letters as "partial", so the
    // swap leaves the routes behind it whole. The changed key lets the rows replace the spinner
    // even if the list itself is the same as before.
    if (partial)
        key.replace(0, 7, QStringLiteral("partial"));
    // A null QString equals an empty one, so the isNull check is what tells a page never drawn
    // from one drawn without routes, and lets the first call through. That is also why an empty
    // key is stored below as a non-null string.
    if (key == m_routesKey && !m_routesKey.isNull())
        return;
    m_routesKey = key.isNull() ? QStringLiteral("") : key;
    clearLayout(m_routesColumn);
    if (vm.isLoadingRoutes() && !partial) {
        auto *spinner = new ActivityIndicator;
        m_routesColumn->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (vm.routes().isEmpty()) {
        if (failed > 0)
            return; // the partial-read note stands in for the no-traffic text
        auto *none = text(QStringLiteral("No routes point to this Worker. It currently receives no traffic."), 12,
                          DesignSystem::Color::secondaryLabel);
        none->setObjectName(QStringLiteral("noRoutes"));
        none->setContentsMargins(10, 10, 10, 10);
        none->setWrapping(true);
        m_routesColumn->addWidget(none);
        return;
    }
    auto *box = new LinesBox;
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // make gets no entry number: it builds a blank row, and fill writes an entry's text into it.
    // What differs between entries therefore belongs in fill.
    const auto make = [this] {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("routeLine"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->addWidget(new SymbolView(QStringLiteral("arrow.triangle.branch"), 12, DesignSystem::Color::secondaryLabel));
        auto *pattern = new NameLabel;
        pattern->setObjectName(QStringLiteral("routePattern"));
        pattern->setFont(mono(12));
        pattern->setRole(DesignSystem::Color::primaryLabel);
        pattern->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(pattern, 1);
        auto *trash = new QToolButton;
        trash->setObjectName(QStringLiteral("removeRoute"));
        trash->setIcon(Symbols::tinted(QStringLiteral("trash"), destructive, 14));
        trash->setAutoRaise(true);
        trash->setToolTip(QStringLiteral("Remove route"));
        // The entry is asked for at the click. A number captured here would be wrong as soon as
        // the row is filled with another entry.
        connect(trash, &QToolButton::clicked, this, [this, trash] { confirmRemoveRoute(RowWindow::entryOf(trash)); });
        layout->addWidget(trash);
        column->addWidget(line);
        column->addWidget(divider());
        return holder;
    };
    const auto fill = [this](QWidget *holder, int entry) {
        if (entry >= m_viewModel->routes().size())
            return; // a list about to be drawn again
        const QString pattern = shownName(m_viewModel->routes().at(entry).route.pattern);
        // Both widgets are found by the names make gave them, and the result is used at once: a
        // name changed there must be changed here too.
        holder->findChild<NameLabel *>(QStringLiteral("routePattern"))->setText(pattern);
        holder->findChild<QToolButton *>(QStringLiteral("removeRoute"))->setAccessibleName(QStringLiteral("Remove route %1").arg(pattern));
    };
    auto *rows = new RowWindow(linesInView, make, fill);
    rows->setObjectName(QStringLiteral("routeRows"));
    // Capped at shownListEntries; the minimum is taken in qsizetype before the cast to int. The
    // count is set before the first row, so that the row is placed in a list whose length is
    // known.
    rows->setCount(int(std::min<qsizetype>(vm.routes().size(), shownListEntries)));
    rows->setFirstShown(m_routesFirst);
    // Remembers the top row for the next rebuild, so a removal far down a long list does not throw
    // the user back to its start. Connected after setFirstShown, so that setting up the list does
    // not overwrite the remembered row.
    connect(rows->scrollBar(), &QScrollBar::valueChanged, this, [this](int first) { m_routesFirst = first; });
    lines->addWidget(rows);
    if (const QString more = moreEntriesText(vm.routes().size(), rows->count()); !more.isEmpty()) {
        auto *label = text(more, 12, DesignSystem::Color::secondaryLabel);
        label->setObjectName(QStringLiteral("moreRoutes"));
        label->setContentsMargins(10, 8, 10, 8);
        lines->addWidget(label);
    }
    m_routesColumn->addWidget(box);
}

void WorkerScriptDetailView::rebuildSecrets()
{
    const WorkersViewModel &vm = *m_viewModel;
    // Never null, unlike the routes' key, so it can be stored as it is; a null m_secretsKey then
    // means that nothing was drawn yet.
    QString key = vm.isLoadingSecrets() ? QStringLiteral("loading") : QStringLiteral("");
    // The error text is part of the key, so a second failure with another message is drawn too.
    if (vm.secretsError())
        key += QStringLiteral("failed\x1f") + *vm.secretsError();
    for (const auto &secret : vm.secrets())
        key += secret.name + QLatin1Char('\x1e');
    if (key == m_secretsKey && !m_secretsKey.isNull())
        return;
    m_secretsKey = key;
    clearLayout(m_secretsColumn);
    if (vm.isLoadingSecrets()) {
        m_secretsColumn->addWidget(new ActivityIndicator, 0, Qt::AlignCenter);
        return;
    }
    // Comes before the test for an empty list: after a failed load, "No secrets configured" could
    // be untrue.
    if (vm.secretsError()) {
        auto *failed = new QWidget;
        auto *row = new QHBoxLayout(failed);
        row->setContentsMargins(10, 10, 10, 10);
        auto *error = text(QString(), 12, DesignSystem::Color::secondaryLabel);
        error->setObjectName(QStringLiteral("secretsError"));
        error->setWrapping(true);
        setServerText(error, *vm.secretsError());
        row->addWidget(error, 1);
        row->addWidget(tryAgainButton(QStringLiteral("secretsTryAgain"), [this] { m_viewModel->loadSecrets(); }), 0,
                       Qt::AlignTop);
        m_secretsColumn->addWidget(failed);
        return;
    }
    if (vm.secrets().isEmpty()) {
        auto *none = text(QStringLiteral("No secrets configured for this Worker."), 12, DesignSystem::Color::secondaryLabel);
        none->setObjectName(QStringLiteral("noSecrets"));
        none->setContentsMargins(10, 10, 10, 10);
        m_secretsColumn->addWidget(none);
        return;
    }
    auto *box = new LinesBox;
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    const auto make = [this] {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("secretLine"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->addWidget(new SymbolView(QStringLiteral("lock.fill"), 11, DesignSystem::Color::secondaryLabel));
        auto *name = new NameLabel;
        name->setObjectName(QStringLiteral("secretName"));
        name->setFont(mono(12));
        name->setRole(DesignSystem::Color::primaryLabel);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(name, 1);
        // A fixed text of eight bullets that says nothing about the value or its length; the row
        // reads just the secret's name.
        auto *mask = new KitLabel(QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
        mask->setSystemFont(11);
        mask->setRole(DesignSystem::Color::secondaryLabel);
        layout->addWidget(mask);
        auto *trash = new QToolButton;
        trash->setObjectName(QStringLiteral("deleteSecret"));
        trash->setIcon(Symbols::tinted(QStringLiteral("trash"), destructive, 14));
        trash->setAutoRaise(true);
        trash->setToolTip(QStringLiteral("Delete secret"));
        connect(trash, &QToolButton::clicked, this, [this, trash] { confirmDeleteSecret(RowWindow::entryOf(trash)); });
        layout->addWidget(trash);
        column->addWidget(line);
        column->addWidget(divider());
        return holder;
    };
    const auto fill = [this](QWidget *holder, int entry) {
        if (entry >= m_viewModel->secrets().size())
            return; // a list about to be drawn again
        const QString name = shownName(m_viewModel->secrets().at(entry).name);
        holder->findChild<NameLabel *>(QStringLiteral("secretName"))->setText(name);
        holder->findChild<QToolButton *>(QStringLiteral("deleteSecret"))->setAccessibleName(QStringLiteral("Delete secret %1").arg(name));
    };
    auto *rows = new RowWindow(linesInView, make, fill);
    rows->setObjectName(QStringLiteral("secretRows"));
    rows->setCount(int(std::min<qsizetype>(vm.secrets().size(), shownListEntries)));
    rows->setFirstShown(m_secretsFirst);
    connect(rows->scrollBar(), &QScrollBar::valueChanged, this, [this](int first) { m_secretsFirst = first; });
    lines->addWidget(rows);
    // secretsMore() adds to the total, not to the rows: with 40 secrets in the list and 10 more,
    // the text is made for 50.
    if (const QString more = moreEntriesText(vm.secrets().size() + vm.secretsMore(), rows->count()); !more.isEmpty()) {
        auto *label = text(more, 12, DesignSystem::Color::secondaryLabel);
        label->setObjectName(QStringLiteral("moreSecrets"));
        label->setContentsMargins(10, 8, 10, 8);
        lines->addWidget(label);
    }
    m_secretsColumn->addWidget(box);
}

// Returns null when no zone is available. Otherwise the pointer is good until the sheet closes, as
// WA_DeleteOnClose then has it deleted.
AddRouteSheet *WorkerScriptDetailView::openAddRouteSheet()
{
    if (m_viewModel->availableZones().isEmpty())
        return nullptr;
    auto *sheet = new AddRouteSheet(m_viewModel->availableZones(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is a child of the window and can outlive this page; with the page as context, the
    // connection ends when the page goes.
    connect(sheet, &AddRouteSheet::addRequested, this, [this](const QString &zoneId, const QString &pattern) {
        m_viewModel->addRoute(zoneId, pattern, [](bool) {});
    });
    sheet->open();
    return sheet;
}

// The sheet lives like the route sheet: owned by the window, deleted on close. It needs no zone
// and so has no null result. The value typed goes straight to the view model, and the page keeps
// no copy.
AddSecretSheet *WorkerScriptDetailView::openAddSecretSheet()
{
    auto *sheet = new AddSecretSheet(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &AddSecretSheet::saveRequested, this, [this](const QString &name, const QString &value) {
        m_viewModel->putSecret(name, value, [](bool) {});
    });
    sheet->open();
    return sheet;
}

void WorkerScriptDetailView::confirmRemoveRoute(int row)
{
    // An entry number holds for the list as it was when the row was filled; the list may have
    // shrunk since.
    if (row < 0 || row >= m_viewModel->routes().size())
        return;
    // A copy, not the row number or a reference: the list can change while the question is open,
    // and the route removed must be the one named in the box.
    const WorkersViewModel::ZoneRoute route = m_viewModel->routes().at(row);
    // The action holds its own shared pointer to the view model and does not touch the page, so it
    // does not depend on the page still being there when the user confirms.
    QMessageBox *box = destructiveConfirmation(
        window(), QStringLiteral("Remove Route"),
        QStringLiteral("Traffic matching \"%1\" will stop being routed to this Worker.").arg(shownName(route.route.pattern)),
        QStringLiteral("Remove \"%1\"").arg(shownName(route.route.pattern)),
        [model = m_viewModel, route] { model->deleteRoute(route, [](bool) {}); }, [] {}, {shownName(route.route.pattern)});
    box->setObjectName(QStringLiteral("removeRouteConfirm"));
    box->open();
}

// Takes the same steps as confirmRemoveRoute: check the entry, copy it, ask, then act on the copy.
void WorkerScriptDetailView::confirmDeleteSecret(int row)
{
    if (row < 0 || row >= m_viewModel->secrets().size())
        return;
    const WorkerSecret secret = m_viewModel->secrets().at(row);
    QMessageBox *box = destructiveConfirmation(
        window(), QStringLiteral("Delete Secret"),
        QStringLiteral("This permanently removes the \"%1\" environment variable from this Worker.").arg(shownName(secret.name)),
        QStringLiteral("Delete \"%1\"").arg(shownName(secret.name)),
        [model = m_viewModel, secret] { model->deleteSecret(secret, [](bool) {}); }, [] {}, {shownName(secret.name)});
    box->setObjectName(QStringLiteral("deleteSecretConfirm"));
    box->open();
}
