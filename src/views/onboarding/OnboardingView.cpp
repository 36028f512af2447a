/*
 * Shows the onboarding steps one at a time and keeps every control in line with OnboardingFlow.
 * Control goes in a circle: buttons and the token field only call the flow, its changed signal
 * leads to refresh, and refresh shows the current step and copies the flow's state into the
 * widgets. A step's page is created when it is first shown, so the token step's widgets may not
 * exist yet and code that uses them has to check. The token check starts only after the view has
 * been shown for the first time.
 */
#include "views/onboarding/OnboardingView.h"

#include "config/DesignSystem.h"
#include "models/TokenPermissionCatalog.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AuthViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/BrandIconView.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SymbolView.h"
#include "views/onboarding/OnboardingParts.h"
#include "views/onboarding/PermissionsGuideSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QFrame>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace onboarding;

// Supplies the working parts, a saver on top of a new AuthViewModel and the keychain check. The
// other constructor does all the set-up and accepts replacements for both.
OnboardingView::OnboardingView(std::shared_ptr<OnboardingState> state, std::function<void()> onComplete, QWidget *parent)
    : OnboardingView(state, std::move(onComplete), OnboardingFlow::authViewModelSaver(std::make_shared<AuthViewModel>()),
                     OnboardingFlow::keychainCheck(), parent)
{
}

OnboardingView::OnboardingView(std::shared_ptr<OnboardingState> state, std::function<void()> onComplete,
                               OnboardingFlow::Saver saver, OnboardingFlow::TokenCheck check, QWidget *parent)
    : QWidget(parent), m_state(state), m_onComplete(std::move(onComplete))
{
    m_flow = OnboardingFlow::create(state, std::move(saver), std::move(check));
    // Has to come before refresh can run, as refresh uses the stack, the marks and both navigation
    // buttons without checking them.
    build();
    connect(m_flow.get(), &OnboardingFlow::changed, this, &OnboardingView::refresh);
    // The callback is optional; calling an empty std::function would throw.
    connect(m_flow.get(), &OnboardingFlow::completed, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
    // Needed because the token row's border colour is set during a refresh and not looked up when
    // painting.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, &OnboardingView::refresh);
    // The signals report only later changes, so the starting state is applied here; this also
    // builds the first page.
    refresh();
}

void OnboardingView::build()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *columnHost = new QWidget(this);
    // In a wider window the column stays at 720 and the layout centres it.
    columnHost->setMaximumWidth(720);
    outer->addWidget(columnHost);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: brand and progress marks.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(8);
    header->addWidget(new BrandIconView(26, 7, columnHost));
    header->addWidget(label(QStringLiteral("Larkspan"), 14, QFont::Bold, C::primaryLabel, columnHost));
    header->addStretch(1);
    m_marks = new ProgressMarks(int(OnboardingFlow::steps().size()), columnHost);
    header->addWidget(m_marks);
    column->addLayout(header);
    column->addStretch(1);

    // A step is built when it is first shown; until then an empty page holds its place.
    m_steps = new QStackedWidget(columnHost);
    // One placeholder for each step makes a stack index equal to a step number from the start.
    // showStep and ensureStepBuilt both depend on that.
    for (int i = 0; i < int(OnboardingFlow::steps().size()); ++i)
        m_steps->addWidget(new QWidget);
    // The stretches above and below weigh 1 each against 100, so nearly all the spare height goes
    // to the steps.
    column->addWidget(m_steps, 100);
    column->addStretch(1);

    // Navigation.
    auto *nav = new QHBoxLayout;
    nav->setContentsMargins(24, 0, 24, 32);
    m_back = new SecondaryButton(QStringLiteral("Back"), columnHost);
    m_back->setSymbol(QStringLiteral("chevron.left"));
    m_back->setSymbolSize(12);
    m_back->setFont(DesignSystem::systemFont(14, QFont::Medium));
    // Created without text or symbol; refresh fills in both from the flow's forwardButton, since
    // they can change with the step.
    m_forward = new PrimaryButton(QString(), QColor(), columnHost);
    m_forward->setFont(DesignSystem::systemFont(15, QFont::DemiBold));
    m_forward->setSymbolTrailing(true);
    m_forward->setContentPadding(22, 10);
    m_back->setContentPadding(16, 10);
    nav->addWidget(m_back);
    nav->addStretch(1);
    nav->addWidget(m_forward);
    column->addLayout(nav);

    connect(m_back, &QPushButton::clicked, this, [this] { m_flow->goBack(); });
    connect(m_forward, &QPushButton::clicked, this, [this] { m_flow->goForward(); });
}

QWidget *OnboardingView::buildWelcome()
{
    auto *page = new QWidget;
    auto *column = stepColumn(page, 32);
    column->addWidget(new IconTile(100, 28, DesignSystem::Brand::accent(), QStringLiteral("network"), 46, 0.35, 20, 10, page),
                      0, Qt::AlignHCenter);
    column->addWidget(titleBlock(OnboardingFlow::steps().at(0), 28, 15, 10, page));
    column->addStretch(1);
    return page;
}

QWidget *OnboardingView::buildFeatures()
{
    auto *page = new QWidget;
    auto *column = stepColumn(page, 24);
    column->addWidget(titleBlock(OnboardingFlow::steps().at(2), 22, 14, 8, page));
    auto *gridHost = new QWidget(page);
    gridHost->setMaximumWidth(500);
    gridHost->setMinimumWidth(460);
    auto *grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    const auto &features = OnboardingFlow::featureHighlights();
    auto colorOf = [](const QString &name) {
        // A colour name that is not in the table falls back to blue.
        static const QHash<QString, C> map = {{QStringLiteral("blue"), C::blue},     {QStringLiteral("purple"), C::purple},
                                              {QStringLiteral("indigo"), C::indigo}, {QStringLiteral("teal"), C::teal},
                                              {QStringLiteral("green"), C::green}};
        return map.value(name, C::blue);
    };
    for (int i = 0; i < features.size(); ++i) {
        const auto &f = features.at(i);
        auto *card = new RoundedPanel(gridHost);
        card->setRadius(10);
        card->setFill(C::primaryLabel, 0.04);
        card->setBorder(C::primaryLabel, 0.08, 1);
        card->setObjectName(f.symbol);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto *tile = new RoundedPanel(card);
        tile->setRadius(8);
        tile->setFill(colorOf(f.colorName), 0.16);
        tile->setFixedSize(32, 32);
        auto *tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new SymbolView(f.symbol, 15, colorOf(f.colorName), tile), 0, Qt::AlignCenter);
        row->addWidget(tile);
        row->addWidget(label(f.text, 13, QFont::Normal, C::primaryLabel, card), 1);
        // The last card of an odd count spans both columns.
        const bool spans = (i == features.size() - 1) && (features.size() % 2 == 1);
        // Cards fill the grid row by row: card 3 goes to row 1, column 1. With five cards, card 4
        // starts row 2 and takes both columns.
        grid->addWidget(card, i / 2, i % 2, 1, spans ? 2 : 1);
    }
    // Equal stretch keeps both columns the same width whatever the length of their texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(gridHost, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *OnboardingView::buildDone()
{
    auto *page = new QWidget;
    auto *column = stepColumn(page, 32);
    column->addWidget(new IconTile(88, 24, DesignSystem::color(C::green), QStringLiteral("checkmark.seal.fill"), 40, 0.3, 18,
                                   8, page),
                      0, Qt::AlignHCenter);
    column->addWidget(titleBlock(OnboardingFlow::steps().at(3), 26, 15, 10, page));
    column->addStretch(1);
    return page;
}

// Swaps a step's placeholder for its real page, once. The step must already be within range, which
// showStep sees to by clamping.
void OnboardingView::ensureStepBuilt(int step)
{
    if (m_built.at(size_t(step)))
        return;
    m_built.at(size_t(step)) = true;
    QWidget *page = nullptr;
    // The numbers must follow the order of OnboardingFlow::steps(), because the build methods also
    // fetch their titles from it by fixed index.
    switch (step) {
    case 0: page = buildWelcome(); break;
    case 1: page = buildToken(); break;
    case 2: page = buildFeatures(); break;
    default: page = buildDone(); break;
    }
    // A step taller than a small window scrolls rather than squeezing its wrapped texts under each other.
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, so texts wrap to it and only the height can overflow.
    // That is why the horizontal bar can be off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    // Fetched before the insertion, which moves it one place on. For step 1 the new page takes
    // index 1 and the placeholder goes to 2; removing it brings the later steps back to their own
    // numbers. removeWidget does not delete, hence the explicit delete.
    QWidget *placeholder = m_steps->widget(step);
    m_steps->insertWidget(step, scroll);
    m_steps->removeWidget(placeholder);
    delete placeholder;
}

// Makes a step current, building it first if needed. Refresh calls this on every change, so a step
// that is already shown must return early; otherwise each keystroke in the token field would
// restart the marks and move the focus.
void OnboardingView::showStep(int step)
{
    step = std::clamp(step, 0, m_steps->count() - 1);
    if (step == m_shownStep)
        return;
    m_shownStep = step;
    ensureStepBuilt(step);
    // Only the shown step counts for the size, so short steps are not stretched by the tallest.
    for (int i = 0; i < m_steps->count(); ++i)
        m_steps->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == step ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_steps->setCurrentIndex(step);
    GestureGuard::endGesture();
    // The size policies have changed, so the surrounding layout has to ask the stack for its size
    // again.
    m_steps->updateGeometry();
    m_marks->setCurrent(step);
    // Comes last, because the token field may have been created only just now and its page must be
    // the current one to receive keys.
    takeKeys();
}

void OnboardingView::takeKeys()
{
    // A token pasted or typed as soon as its step shows lands in the field. On the other steps the view
    // itself takes the keys (it is no Tab stop): Return takes the step's button, Tab goes to the buttons.
    if (m_shownStep == OnboardingFlow::tokenStep && m_tokenField)
        m_tokenField->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Receives the keys that the focused child did not use, as well as those pressed while the view
// itself has the focus.
void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier and counts as a plain Return; combinations
    // such as Ctrl+Return go to the base class.
    if (!isReturn || (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Both this and m_tokenField can be null, the field until its step is built. Without the null
    // test in the condition below, the two would compare equal and Return would be swallowed.
    QWidget *focus = QApplication::focusWidget();
    // The token field answers Return itself (Save & Verify).
    if (focus && focus == m_tokenField) {
        // A line edit passes Return on after handling it. Unless it stops here, one press would
        // save the token and also click the forward button.
        event->accept();
        return;
    }
    // A focused button is pressed; elsewhere Return takes the step's default button, as in a dialog.
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (!button || !button->isVisible())
        button = m_forward;
    // If the button is disabled, Return is used up without effect.
    if (button->isEnabled() && button->isVisible())
        button->click();
    event->accept();
}

// The one place where the flow's state reaches the widgets. showStep must come first: it may build
// the token page, and the check of m_tokenField below then fills that page in the same pass.
void OnboardingView::refresh()
{
    showStep(m_flow->currentStep());
    m_back->setVisible(OnboardingFlow::showsBackButton(m_flow->currentStep()));

    const OnboardingForwardButton b = m_flow->forwardButton();
    m_forward->setText(b.title);
    m_forward->setSymbol(b.symbol);
    m_forward->setSymbolSize(b.symbolSize);
    m_forward->setEnabled(b.enabled);
    // Title and symbol can change the button's width, so the layout is told to measure it again.
    m_forward->updateGeometry();
    m_forward->update();

    if (m_tokenField)
        refreshTokenStep();
    // showStep does nothing when the step is unchanged, so this repaint is what brings a new
    // primary colour to the marks.
    m_marks->update();
}

// There is no label to return until the token step has been shown once.
QLabel *OnboardingView::errorLabel() const
{
    return m_error;
}

// Looks through the scroll area to the page that a build method returned; a placeholder has no
// scroll area and is returned as it is.
QWidget *OnboardingView::currentStepWidget() const
{
    auto *scroll = qobject_cast<QScrollArea *>(m_steps->currentWidget());
    return scroll ? scroll->widget() : m_steps->currentWidget();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The focus then stays where the user left it.
    if (!event->spontaneous())
        takeKeys();
    // Everything below happens on the first show only, however often the view is hidden and shown
    // again.
    if (m_checkedToken)
        return;
    m_checkedToken = true;
    // Queued so that the state changes after this show event has been handled, not in the middle
    // of it.
    QMetaObject::invokeMethod(this, [this] { m_state->setAnimateIn(true); }, Qt::QueuedConnection);
    // Asking the keyring loads its libraries and talks to its service: the window does not wait for it.
    afterFirstFrame(this, [this] { m_flow->checkToken(); });
}

// Watches the token field's focus for the sake of the row's border. The filter runs before the
// field has handled the event, so the refresh is queued until that is done. The event itself is
// passed on, not consumed.
bool OnboardingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tokenField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, &OnboardingView::refresh, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignSystem::color(C::windowBackground));
}
