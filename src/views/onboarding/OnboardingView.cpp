// The four onboarding steps and their shared frame stay in one file: each step is a short builder over
// the same step controller, and splitting them would scatter one flow a reader follows top to bottom.
#include "views/onboarding/OnboardingView.h"

#include "config/DesignSystem.h"
#include "models/TokenPermissionCatalog.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AuthViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/BrandIconView.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SymbolView.h"
#include "views/onboarding/PermissionsGuideSheet.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

using C = DesignSystem::Color;

// One capsule per step; the current one is wide and in the primary colour.
class ProgressMarks : public QWidget
{
public:
    ProgressMarks(int count, QWidget *parent) : QWidget(parent), m_count(count)
    {
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(350);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_pos = v.toReal();
            update();
        });
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {20 + (m_count - 1) * 6 + (m_count - 1) * 6, 6}; }
    void setCurrent(int index)
    {
        m_anim->stop();
        m_anim->setStartValue(m_pos);
        m_anim->setEndValue(qreal(index));
        m_anim->start();
        m_current = index;
    }
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = UserPreferencesService::shared().getPrimaryColor();
        const QColor idle = DesignSystem::color(C::primaryLabel, 0.15);
        qreal x = 0;
        for (int i = 0; i < m_count; ++i) {
            // Width and colour blend with the distance from the (animated) current position.
            const qreal t = std::clamp(1.0 - std::abs(m_pos - i), 0.0, 1.0);
            const qreal w = 6 + 14 * t;
            QColor c;
            c.setRgbF(idle.redF() + (primary.redF() - idle.redF()) * t, idle.greenF() + (primary.greenF() - idle.greenF()) * t,
                      idle.blueF() + (primary.blueF() - idle.blueF()) * t, idle.alphaF() + (1 - idle.alphaF()) * t);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    int m_count;
    int m_current = 0;
    qreal m_pos = 0;
    QVariantAnimation *m_anim;
};

namespace {

// A rounded tile in a colour with a soft coloured shadow and a white symbol on it.
class IconTile : public QWidget
{
public:
    IconTile(int size, int radius, QColor color, const QString &symbol, int symbolSize, qreal shadowOpacity,
             int shadowBlur, int shadowY, QWidget *parent)
        : QWidget(parent), m_size(size), m_radius(radius), m_color(std::move(color)), m_symbol(symbol),
          m_symbolSize(symbolSize), m_shadowOpacity(shadowOpacity), m_blur(shadowBlur), m_dy(shadowY)
    {
        setFixedSize(size + 2 * shadowBlur, size + shadowBlur + shadowY);
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile((width() - m_size) / 2.0, m_blur / 2.0, m_size, m_size);
        const int steps = 8;
        for (int i = steps; i >= 1; --i) {
            const qreal grow = m_blur * qreal(i) / steps;
            QPainterPath path;
            path.addRoundedRect(tile.translated(0, m_dy).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                m_radius + grow / 2, m_radius + grow / 2);
            p.fillPath(path, DesignSystem::withOpacity(m_color, m_shadowOpacity / steps));
        }
        QPainterPath path;
        path.addRoundedRect(tile, m_radius, m_radius);
        p.fillPath(path, m_color);
        p.drawPixmap(QPointF(tile.center().x() - m_symbolSize / 2.0, tile.center().y() - m_symbolSize / 2.0),
                     Symbols::pixmap(m_symbol, m_symbolSize, Qt::white, devicePixelRatioF()));
    }

private:
    int m_size;
    int m_radius;
    QColor m_color;
    QString m_symbol;
    int m_symbolSize;
    qreal m_shadowOpacity;
    int m_blur;
    int m_dy;
};

// A bordered button tinted with the primary colour: tinted label on the tint at 15%.
class TintedButton : public StyledButton
{
public:
    explicit TintedButton(const QString &text, QWidget *parent) : StyledButton(text, parent)
    {
        setContentPadding(12, 6);
        setFont(DesignSystem::systemFont(13, QFont::DemiBold));
    }

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override
    {
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        const QColor tint = UserPreferencesService::shared().getPrimaryColor();
        p.fillPath(path, DesignSystem::withOpacity(tint, isDown() ? 0.25 : 0.15));
    }
    QColor labelColor() const override
    {
        QColor tint = UserPreferencesService::shared().getPrimaryColor();
        if (DesignSystem::isDark())
            tint = tint.lighter(125);
        return isEnabled() ? tint : DesignSystem::withOpacity(tint, 0.4);
    }
};

// Plain eye / eye.slash toggle.
class EyeButton : public QToolButton
{
public:
    explicit EyeButton(QWidget *parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
    }
    void setPlain(bool plain)
    {
        m_plain = plain;
        setToolTip(plain ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
        setAccessibleName(toolTip());
        update();
    }
    QString symbol() const { return m_plain ? QStringLiteral("eye.slash") : QStringLiteral("eye"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int s = 16;
        p.drawPixmap(QPoint((width() - s) / 2, (height() - s) / 2),
                     Symbols::pixmap(symbol(), s, DesignSystem::color(C::secondaryLabel), devicePixelRatioF()));
    }

private:
    bool m_plain = false;
};

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, C role, QWidget *parent)
{
    auto *l = new KitLabel(text, parent);
    l->setSystemFont(size, weight);
    l->setRole(role);
    return l;
}

KitLabel *centredText(const QString &text, qreal size, C role, QWidget *parent)
{
    auto *l = label(text, size, QFont::Normal, role, parent);
    l->setAlignment(Qt::AlignHCenter);
    l->setWrapping(true);
    return l;
}

// The centred column every step uses.
QVBoxLayout *stepColumn(QWidget *page, int sideInset)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(sideInset, 0, sideInset, 0);
    column->setSpacing(20);
    column->addStretch(1);
    return column;
}

QWidget *titleBlock(const OnboardingStep &step, qreal titleSize, qreal subtitleSize, int spacing, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto *title = label(step.title, titleSize, QFont::Bold, C::primaryLabel, box);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(centredText(step.subtitle, subtitleSize, C::secondaryLabel, box));
    return box;
}

} // namespace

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
    build();
    connect(m_flow.get(), &OnboardingFlow::changed, this, &OnboardingView::refresh);
    connect(m_flow.get(), &OnboardingFlow::completed, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, &OnboardingView::refresh);
    refresh();
}

void OnboardingView::build()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *columnHost = new QWidget(this);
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
    for (int i = 0; i < int(OnboardingFlow::steps().size()); ++i)
        m_steps->addWidget(new QWidget);
    column->addWidget(m_steps, 100);
    column->addStretch(1);

    // Navigation.
    auto *nav = new QHBoxLayout;
    nav->setContentsMargins(24, 0, 24, 32);
    m_back = new SecondaryButton(QStringLiteral("Back"), columnHost);
    m_back->setSymbol(QStringLiteral("chevron.left"));
    m_back->setSymbolSize(12);
    m_back->setFont(DesignSystem::systemFont(14, QFont::Medium));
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

QWidget *OnboardingView::buildToken()
{
    auto *page = new QWidget;
    auto *column = stepColumn(page, 32);
    column->setSpacing(16);
    column->addWidget(new IconTile(72, 20, DesignSystem::color(C::blue), QStringLiteral("key.fill"), 30, 0.3, 14, 6, page),
                      0, Qt::AlignHCenter);
    column->addWidget(titleBlock(OnboardingFlow::steps().at(1), 22, 14, 8, page));

    // Connected form.
    auto *banner = new RoundedPanel(page);
    banner->setRadius(8);
    banner->setFill(C::green, 0.12);
    banner->setBorder(C::green, 0.3, 1);
    {
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.shield.fill"), 16, C::green, banner));
        row->addWidget(label(QStringLiteral("Token connected · tap Next to continue"), 13, QFont::Medium, C::green, banner));
    }
    m_connected = banner;
    column->addWidget(banner, 0, Qt::AlignHCenter);

    // Entry form: three blocks, each at most 420 wide.
    m_entry = new QWidget(page);
    m_entry->setMaximumWidth(420);
    m_entry->setMinimumWidth(420);
    auto *blocks = new QVBoxLayout(m_entry);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(14);

    auto *keyring = new RoundedPanel(m_entry);
    keyring->setRadius(10);
    keyring->setFill(C::primaryLabel, 0.05);
    {
        auto *row = new QHBoxLayout(keyring);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new SymbolView(QStringLiteral("lock.shield.fill"), 16, C::blue, keyring), 0, Qt::AlignTop);
        auto *notice = label(QStringLiteral("When you save your token, the system may ask once for your login password. "
                                            "That allows Larkspan to store the token securely in the system keyring. "
                                            "You will not need to enter it again each launch."),
                             12, QFont::Normal, C::secondaryLabel, keyring);
        notice->setWrapping(true);
        row->addWidget(notice, 1);
    }
    blocks->addWidget(keyring);

    auto *permissions = new RoundedPanel(m_entry);
    permissions->setRadius(10);
    permissions->setFill(C::orange, 0.08);
    {
        auto *row = new QHBoxLayout(permissions);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new SymbolView(QStringLiteral("checklist"), 16, C::orange, permissions), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(label(QStringLiteral("Required token permissions"), 12, QFont::DemiBold, C::primaryLabel, permissions));
        auto *body = label(QStringLiteral("DNS management needs a few zone permissions. Using KV, R2, Workers, Tunnels, "
                                          "or Pages? You'll need account permissions too. Zone Settings is the one "
                                          "people miss most, since it's separate from \"Zone\" and \"SSL and "
                                          "Certificates.\""),
                           12, QFont::Normal, C::secondaryLabel, permissions);
        body->setWrapping(true);
        texts->addWidget(body);
        auto *open = new LinkButton(QStringLiteral("View required permissions"), permissions);
        open->setFont(DesignSystem::systemFont(12, QFont::DemiBold));
        open->setSymbol(QStringLiteral("chevron.right"));
        open->setSymbolSize(9);
        open->setSymbolTrailing(true);
        connect(open, &QPushButton::clicked, this, [this] { PermissionsGuideSheet::present(this); });
        m_permissionsButton = open;
        texts->addWidget(open, 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
    }
    blocks->addWidget(permissions);

    auto *entry = new QWidget(m_entry);
    auto *entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(8);
    m_fieldRow = new RoundedPanel(entry);
    m_fieldRow->setRadius(10);
    m_fieldRow->setFill(C::primaryLabel, 0.05);
    m_fieldRow->setFixedHeight(42);
    {
        auto *row = new QHBoxLayout(m_fieldRow);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("key"), 13, C::secondaryLabel, m_fieldRow));
        m_tokenField = new QLineEdit(m_fieldRow);
        m_tokenField->setObjectName(QStringLiteral("tokenField"));
        m_tokenField->setFrame(false);
        m_tokenField->setPlaceholderText(QStringLiteral("Paste Cloudflare API token…"));
        m_tokenField->setEchoMode(QLineEdit::Password);
        m_tokenField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        m_tokenField->setFont(DesignSystem::systemFont(13));
        m_tokenField->setAccessibleName(QStringLiteral("API token"));
        m_tokenField->installEventFilter(this);
        row->addWidget(m_tokenField, 1);
        auto *eye = new EyeButton(m_fieldRow);
        eye->setPlain(false);
        m_eye = eye;
        row->addWidget(eye);
        connect(m_tokenField, &QLineEdit::textChanged, this, [this](const QString &t) { m_flow->setApiToken(t); });
        connect(eye, &QToolButton::clicked, this, [this] { m_flow->setShowToken(!m_flow->showToken()); });
    }
    entryColumn->addWidget(m_fieldRow);

    m_saveRow = new QWidget(entry);
    {
        auto *row = new QHBoxLayout(m_saveRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_save = new TintedButton(QStringLiteral("Save & Verify"), m_saveRow);
        m_save->setSymbol(QStringLiteral("checkmark.circle.fill"));
        connect(m_save, &QPushButton::clicked, this, [this] { m_flow->saveToken(); });
        row->addWidget(m_save);
        row->addStretch(1);
        auto *link = new LinkButton(QStringLiteral("Get a token →"), m_saveRow);
        link->setFont(DesignSystem::systemFont(12));
        connect(link, &QPushButton::clicked, link,
                [] { QDesktopServices::openUrl(QUrl(TokenPermissionCatalog::apiTokensUrl())); });
        row->addWidget(link);
    }
    entryColumn->addWidget(m_saveRow);
    m_progressRow = new QWidget(entry);
    {
        auto *row = new QHBoxLayout(m_progressRow);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(6);
        row->addWidget(new ActivityIndicator(14, m_progressRow));
        row->addWidget(label(QStringLiteral("Verifying token…"), 12, QFont::Normal, C::secondaryLabel, m_progressRow));
        row->addStretch(1);
    }
    entryColumn->addWidget(m_progressRow);
    m_error = label(QString(), 12, QFont::Normal, C::red, entry);
    m_error->setWrapping(true);
    m_error->setObjectName(QStringLiteral("tokenError"));
    entryColumn->addWidget(m_error);
    blocks->addWidget(entry);

    column->addWidget(m_entry, 0, Qt::AlignHCenter);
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
        grid->addWidget(card, i / 2, i % 2, 1, spans ? 2 : 1);
    }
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

void OnboardingView::ensureStepBuilt(int step)
{
    if (m_built.at(size_t(step)))
        return;
    m_built.at(size_t(step)) = true;
    QWidget *page = nullptr;
    switch (step) {
    case 0: page = buildWelcome(); break;
    case 1: page = buildToken(); break;
    case 2: page = buildFeatures(); break;
    default: page = buildDone(); break;
    }
    QWidget *placeholder = m_steps->widget(step);
    m_steps->insertWidget(step, page);
    m_steps->removeWidget(placeholder);
    delete placeholder;
}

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
    m_steps->updateGeometry();
    m_marks->setCurrent(step);
}

void OnboardingView::refresh()
{
    showStep(m_flow->currentStep());
    m_back->setVisible(OnboardingFlow::showsBackButton(m_flow->currentStep()));

    const OnboardingForwardButton b = m_flow->forwardButton();
    m_forward->setText(b.title);
    m_forward->setSymbol(b.symbol);
    m_forward->setSymbolSize(b.symbolSize);
    m_forward->setEnabled(b.enabled);
    m_forward->updateGeometry();
    m_forward->update();

    if (m_tokenField)
        refreshTokenStep();
    m_marks->update();
}

void OnboardingView::refreshTokenStep()
{
    m_connected->setVisible(m_flow->hasToken());
    m_entry->setVisible(!m_flow->hasToken());
    if (m_tokenField->text() != m_flow->apiToken())
        m_tokenField->setText(m_flow->apiToken());
    m_tokenField->setEchoMode(m_flow->showToken() ? QLineEdit::Normal : QLineEdit::Password);
    m_tokenField->setFont(m_flow->showToken() ? DesignSystem::monospacedSystemFont(13) : DesignSystem::systemFont(13));
    static_cast<EyeButton *>(m_eye)->setPlain(m_flow->showToken());
    m_tokenField->setReadOnly(m_flow->isSaving());
    m_save->setEnabled(!m_flow->apiToken().isEmpty() && !m_flow->isSaving());
    m_saveRow->setVisible(!m_flow->isSaving());
    m_progressRow->setVisible(m_flow->isSaving());
    m_error->setText(m_flow->errorMessage().value_or(QString()));
    m_error->setVisible(m_flow->errorMessage().has_value());

    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    if (m_tokenField->hasFocus())
        m_fieldRow->setBorderColor(DesignSystem::withOpacity(primary, 0.8), 1.5);
    else
        m_fieldRow->setBorder(C::primaryLabel, 0.12, 1);
}

QLabel *OnboardingView::errorLabel() const
{
    return m_error;
}

QWidget *OnboardingView::currentStepWidget() const
{
    return m_steps->currentWidget();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_checkedToken)
        return;
    m_checkedToken = true;
    QMetaObject::invokeMethod(this, [this] { m_state->setAnimateIn(true); }, Qt::QueuedConnection);
    // Asking the keyring loads its libraries and talks to its service: the window does not wait for it.
    afterFirstFrame(this, [this] { m_flow->checkToken(); });
}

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
