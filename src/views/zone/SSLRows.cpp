/*
 * Implements the row and card widgets of a settings page: switches, tinted tiles, selectable mode
 * cards, setting rows and certificate rows. Data goes one way: the owner passes values in through
 * constructors and setters, and the widgets turn them into text, colours and visibility. User
 * actions come back as button signals, or as toggled() from a setting row, which then waits for
 * setState() to show the outcome. Colours taken inside paint code are read at each paint, while
 * those handed to labels and badges are fixed when the widget is built or restyled.
 */
#include "views/zone/SSLRows.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ChangeOnce.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/ServerText.h"
#include "views/zone/CardFrame.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// Read from the preferences at each call rather than stored, so the next paint picks up a changed
// colour.
QColor primary()
{
    return UserPreferencesService::shared().getPrimaryColor();
}

// A capsule badge: an optional 6-point dot and a text on the colour at 10-12%.
class CapsuleBadge : public QWidget
{
public:
    CapsuleBadge(const QString &text, QFont font, QColor textColor, QColor fill, bool dot, QWidget *parent)
        : QWidget(parent), m_text(text), m_textColor(std::move(textColor)), m_fill(std::move(fill)), m_dot(dot)
    {
        // The font is set on the widget itself because the size hints, shownText() and the painter
        // all work from font(); they must agree or the text would be cut at the wrong place.
        setFont(font);
        setAccessibleName(text);
        // Its whole text while its row has room, cut in its middle when it has not.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    // Asks for the text's full width, but caps the badge at half the available screen so that a
    // very long text cannot force the window wide. On a screen 1920 wide the cap is 960, of which
    // 948 is left for the text without a dot and 938 with one. The fallback of 400 serves when
    // there is no screen.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int room = screen() ? screen()->availableGeometry().width() / 2 : 400;
        return {fm.horizontalAdvance(elidedName(fm, m_text, room - chrome())) + chrome(), fm.height() + 4};
    }
    // Lets a layout squeeze the badge down to about one letter and an ellipsis, the least that
    // still shows a text was cut.
    QSize minimumSizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(QStringLiteral("W…")) + chrome(), fm.height() + 4};
    }
    // The text as drawn at the capsule's width.
    QString shownText() const { return elidedName(QFontMetrics(font()), m_text, width() - chrome()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The text starts at 6 without a dot. With one, the dot covers 6 to 12 and a gap of 4
        // follows, so the text starts at 16.
        qreal x = 6;
        if (m_dot) {
            p.setBrush(m_textColor);
            p.drawEllipse(QRectF(x, (r.height() - 6) / 2, 6, 6));
            x += 10;
        }
        // The text reads on the capsule's tint over the card, whatever the status colour.
        const QColor under = DesignSystem::over(m_fill, DesignSystem::color(DesignSystem::Color::controlBackground));
        p.setPen(DesignSystem::withContrast(m_textColor, under));
        p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    }

private:
    // The width not available to the text: 6 at each end, plus 10 for the dot and its gap, giving
    // 12 or 22. It has to match the offsets in paintEvent(), or the text would run into the right
    // end or be cut too early.
    int chrome() const { return 12 + (m_dot ? 10 : 0); }

    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    bool m_dot;
};

QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = makeLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- SwitchCheckBox ----------------------------------------------------------------------------------

SwitchCheckBox::SwitchCheckBox(QWidget *parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The size is fixed because paintEvent() derives the track and knob from the widget's
    // rectangle, and a stretched widget would give a stretched switch.
    setFixedSize(sizeHint());
}

void SwitchCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    // At 38 x 22 the track is 34 x 18 with a radius of 9, and the knob is 14 wide with its left
    // edge at 4 when off and 20 when on. The inset of 2 leaves room around the track for the focus
    // ring.
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (KeyboardFocusRing::hasKeyboardFocus(this)) {
        p.setPen(QPen(DesignSystem::withOpacity(primary(), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        // The ring runs 1 outside the track, so its radius is 1 larger to keep the two curves
        // parallel.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? primary() : DesignSystem::color(C::gray, 0.35));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- SymbolTile --------------------------------------------------------------------------------------

SymbolTile::SymbolTile(const QString &symbol, std::function<QColor()> tint, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_tint(std::move(tint))
{
    setFixedSize(34, 34);
}

// Takes a function rather than a colour, so the tile asks for its tint at each paint. An empty
// function is allowed and falls back to the primary colour.
void SymbolTile::setTint(std::function<QColor()> tint)
{
    m_tint = std::move(tint);
    update();
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint ? m_tint() : primary();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, DesignSystem::withOpacity(tint, 0.1));
    const int size = 15;
    // Integer division puts the 15-point symbol at (34 - 15) / 2 = 9 from the left and top. The
    // device pixel ratio is passed on so that the pixmap suits the screen being painted.
    p.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2),
                 Symbols::pixmap(m_symbol, size, tint, devicePixelRatioF()));
}

// ---- SSLModeCard -------------------------------------------------------------------------------------

QString SSLModeCard::descriptionText(SSLMode mode)
{
    // There is no default branch, which lets compilers point out a mode added to the enum without
    // a text here. A value outside the enum falls through to the empty string.
    switch (mode) {
    case SSLMode::off:
        return QStringLiteral("No encryption. Traffic between visitors and Cloudflare, and Cloudflare and your origin, "
                              "is never encrypted.");
    case SSLMode::flexible:
        return QStringLiteral("Encrypts traffic between visitors and Cloudflare only. Traffic from Cloudflare to your "
                              "origin server is not encrypted.");
    case SSLMode::full:
        return QStringLiteral("Encrypts end-to-end. Cloudflare accepts any certificate at the origin, including "
                              "self-signed ones.");
    case SSLMode::strict:
        return QStringLiteral("Encrypts end-to-end and requires a valid, publicly trusted certificate at the origin "
                              "(not self-signed or expired).");
    }
    return {};
}

// An empty result is meaningful: the constructor then builds no warning row at all.
QString SSLModeCard::warningText(SSLMode mode)
{
    switch (mode) {
    case SSLMode::flexible:
        return QStringLiteral("If your origin already serves HTTPS, Flexible can cause redirect loops. Use Full or "
                              "Full (Strict) instead.");
    case SSLMode::full:
        return QStringLiteral("Full accepts self-signed origin certificates, which is weaker than Full (Strict). Switch "
                              "once your origin has a valid certificate.");
    default:
        return {};
    }
}

SSLModeCard::SSLModeCard(SSLMode mode, QWidget *parent) : QAbstractButton(parent), m_mode(mode)
{
    // The texts and fonts are fixed here for the card's lifetime; only the mark, the border, the
    // fill and the fading change afterwards, through restyle() and paintEvent(). A child widget
    // added later must also be made transparent for the mouse, because the loop at the end covers
    // only those that exist by then.
    const auto &prefs = UserPreferencesService::shared();
    setObjectName(QStringLiteral("sslModeCard_") + SSLModes::rawValue(mode));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(SSLModes::displayName(mode));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    m_mark = new QLabel(this);
    m_mark->setFixedSize(16, 16);
    row->addWidget(m_mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    auto *titleLine = new QHBoxLayout();
    titleLine->setSpacing(6);
    m_title = makeLabel(SSLModes::displayName(mode), prefs.getSemiboldFont(14), namedColor(C::primaryLabel), this);
    titleLine->addWidget(m_title);
    if (mode == SSLMode::strict) {
        auto *badge = new CapsuleBadge(QStringLiteral("RECOMMENDED"), DesignSystem::systemFont(9, QFont::Bold),
                                       namedColor(C::green), namedColor(C::green, 0.12), false, this);
        badge->setObjectName(QStringLiteral("recommendedBadge"));
        titleLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    m_description = wrappingLabel(descriptionText(mode), prefs.getFont(12), namedColor(C::secondaryLabel), this);
    column->addWidget(m_description);
    const QString warning = warningText(mode);
    if (!warning.isEmpty()) {
        m_warningRow = new QWidget(this);
        m_warningRow->setObjectName(QStringLiteral("modeWarning"));
        auto *warningLayout = new QHBoxLayout(m_warningRow);
        warningLayout->setContentsMargins(0, 2, 0, 0);
        warningLayout->setSpacing(4);
        warningLayout->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 9, namedColor(C::orange),
                                            m_warningRow),
                                 0, Qt::AlignTop);
        warningLayout->addWidget(
            wrappingLabel(warning, DesignSystem::systemFont(10), namedColor(C::orange), m_warningRow), 1);
        column->addWidget(m_warningRow);
    }
    row->addLayout(column, 1);
    // The card takes every click itself.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mark is a tinted pixmap: drawn again in the other appearance.
    followAppearance(this, [this] { restyle(); });
}

void SSLModeCard::setSelected(bool selected)
{
    // Setting the same state again costs no new pixmap and no repaint, so an owner can call this
    // on every card after each change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

// An actual change already reaches restyle() through changeEvent(). The direct call covers the
// case where the state stays the same and Qt sends no event; running restyle() twice does no harm,
// as it only brings the card in line with its current state.
void SSLModeCard::setDisabledState(bool disabled)
{
    setEnabled(!disabled);
    restyle();
}

// The one place that derives the mark and the fading from m_selected and the enabled state. It can
// run at any time and in any order with the setters: a faded card that becomes selected while
// disabled loses its fading here.
void SSLModeCard::restyle()
{
    const qreal dpr = devicePixelRatioF();
    m_mark->setPixmap(m_selected ? Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 16, primary(), dpr)
                                 : Symbols::pixmap(QStringLiteral("circle"), 16, namedColor(C::secondaryLabel, 0.5), dpr));
    // Disabled, the other cards fade (children included) while the selected one stays.
    const bool faded = !isEnabled() && !m_selected;
    // The check for an existing effect keeps repeated calls from replacing it each time. The
    // widget takes ownership of the effect it is given.
    if (faded && !graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.6);
        setGraphicsEffect(effect);
    } else if (!faded && graphicsEffect()) {
        // Passing null removes the effect and deletes it, so no pointer to it may be kept
        // elsewhere.
        setGraphicsEffect(nullptr);
    }
    update();
}

// Qt also sends this event when a parent widget is enabled or disabled, so the card follows its
// surroundings even when setDisabledState() was not called.
void SSLModeCard::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void SSLModeCard::keyPressEvent(QKeyEvent *event)
{
    // Space is left to the base class; Enter is handled here through click(), which emits the same
    // signals as a mouse click. Returning without ignoring the event keeps Enter from travelling
    // on to the parent, where it could trigger something else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SSLModeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset is half of the selected border's 1.2 width, so that the stroke, which is centred
    // on the path, stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);
    p.fillPath(path, m_selected ? DesignSystem::withOpacity(primary(), 0.08) : namedColor(C::controlBackground));
    if (m_selected)
        p.setPen(QPen(DesignSystem::withOpacity(primary(), 0.5), 1.2));
    else
        p.setPen(QPen(namedColor(C::separator), KeyboardFocusRing::hasKeyboardFocus(this) ? 0 : 0.5));
    // Set last so that keyboard focus overrides either border, and a focused card can be told
    // apart whether selected or not.
    if (KeyboardFocusRing::hasKeyboardFocus(this))
        p.setPen(QPen(DesignSystem::withOpacity(primary(), 0.8), 2));
    p.drawPath(path);
}

// ---- SettingToggleRow --------------------------------------------------------------------------------

SettingToggleRow::SettingToggleRow(const QString &icon, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent), m_titleText(title), m_descriptionText(description)
{
    // Every part the row can ever show is created here once, and setState() only switches their
    // visibility. All of them must therefore exist before the call that ends this constructor.
    const auto &prefs = UserPreferencesService::shared();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(icon, [] { return primary(); }, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(makeLabel(title, prefs.getSemiboldFont(14), namedColor(C::primaryLabel), this));
    m_description = wrappingLabel(description, prefs.getFont(12), namedColor(C::secondaryLabel), this);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_lock = makeSymbol(QStringLiteral("lock.fill"), 11, namedColor(C::secondaryLabel, 0.5), this);
    row->addWidget(m_lock, 0, Qt::AlignVCenter);
    m_spinner = new ActivityIndicator(14, this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_switch = new SwitchCheckBox(this);
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // A double-click on the switch sends one value, not the value and then its opposite.
    ChangeOnce::guard(m_switch);
    // clicked() is used rather than the check box's own toggled(), because setState() calls
    // setChecked() and that would otherwise be reported as a user action and sent back to the
    // owner.
    connect(m_switch, &QCheckBox::clicked, this, &SettingToggleRow::toggled);
    // Starts in the waiting state: no value and no reason yet, so the spinner shows and the switch
    // is hidden.
    setState(std::nullopt, false, std::nullopt);
}

// Sets the whole row from its arguments, with nothing carried over from the visible state before.
// A reason in unavailable outranks the value: the lock shows, and spinner and switch are hidden
// even when a value is given.
void SettingToggleRow::setState(std::optional<bool> value, bool isSaving, const std::optional<QString> &unavailable)
{
    const auto &prefs = UserPreferencesService::shared();
    if (unavailable) {
        setServerText(m_description, *unavailable);
        m_description->setFont(prefs.getFont(10));
        setLabelColor(m_description, namedColor(C::orange));
    } else {
        setServerText(m_description, m_descriptionText);
        m_description->setFont(prefs.getFont(12));
        setLabelColor(m_description, namedColor(C::secondaryLabel));
    }
    m_lock->setVisible(bool(unavailable));
    const bool waiting = !unavailable && !value;
    // This tests whether a value is present, not whether it is true. A value of false while saving
    // thus shows an unchecked, disabled switch with the spinner beside it.
    const bool showSwitch = !unavailable && value;
    m_spinner->setVisible(waiting || (showSwitch && isSaving));
    m_switch->setVisible(showSwitch);
    // Without a value the check box keeps its last state, which cannot be seen because the switch
    // is hidden then.
    if (value)
        m_switch->setChecked(*value);
    // Blocks a second change while the first is still being saved.
    m_switch->setEnabled(!isSaving);
}

bool SettingToggleRow::showsLock() const
{
    // isHidden() tells what setState() chose, even before the row is on screen; isVisible() would
    // be false until all its parents are shown.
    return !m_lock->isHidden();
}

bool SettingToggleRow::showsSpinner() const
{
    return !m_spinner->isHidden();
}

// ---- CertificatePackRow ------------------------------------------------------------------------------

CertificatePackRow::CertificatePackRow(const CertificatePack &pack, QWidget *parent) : QWidget(parent), m_pack(pack)
{
    // The row is built once from its own copy of the pack, which is set before this body runs so
    // that the text methods below can read it. There is no setter: a changed pack needs a new row.
    const auto &prefs = UserPreferencesService::shared();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(QStringLiteral("doc.badge.gearshape.fill"), [] { return namedColor(C::green); }, this), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *hosts = wrappingLabel(hostsText(), prefs.getSemiboldFont(14), namedColor(C::primaryLabel), this);
    hosts->setObjectName(QStringLiteral("packHosts"));
    hosts->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(hosts);
    auto *line = new QHBoxLayout();
    line->setSpacing(6);
    line->addWidget(new CapsuleBadge(typeText(), DesignSystem::systemFont(10, QFont::DemiBold), namedColor(C::secondaryLabel),
                                     namedColor(C::secondaryLabel, 0.1), false, this));
    // The same colour serves the dot and text in full and the fill at 10%, so the badge's parts
    // stay matched.
    const QColor colour = statusColor();
    line->addWidget(new CapsuleBadge(statusText(), DesignSystem::systemFont(10, QFont::DemiBold), colour,
                                     DesignSystem::withOpacity(colour, 0.1), true, this));
    const QString expiry = expiryText();
    // No label is made for an empty expiry, which also avoids a stray gap in the line.
    if (!expiry.isEmpty()) {
        auto *expires = makeLabel(expiry, prefs.getFont(10), namedColor(C::secondaryLabel), this);
        expires->setObjectName(QStringLiteral("packExpiry"));
        line->addWidget(expires);
    }
    line->addStretch(1);
    texts->addLayout(line);
    row->addLayout(texts, 1);
}

QColor CertificatePackRow::statusColor(const QString &colorName)
{
    if (colorName == QLatin1StringView("green"))
        return namedColor(C::green);
    if (colorName == QLatin1StringView("orange"))
        return namedColor(C::orange);
    if (colorName == QLatin1StringView("red"))
        return namedColor(C::red);
    // A name other than the three above gets the neutral grey label colour, so a new status name
    // still draws.
    return namedColor(C::secondaryLabel);
}

QColor CertificatePackRow::statusColor() const
{
    return statusColor(m_pack.statusColorName());
}

QString CertificatePackRow::hostsText() const
{
    // A missing list and an empty one are treated alike.
    if (!m_pack.hosts || m_pack.hosts->isEmpty())
        return QStringLiteral("N/A");
    // A few hosts, each bounded and written out, then a count; a long unbroken host wraps.
    QStringList hosts;
    for (const QString &host : m_pack.hosts->mid(0, shownHosts))
        hosts << BoundedText::shown(host, BoundedText::valueChars);
    QString text = hosts.join(QStringLiteral(", "));
    // Adds the hosts cut here to those already counted in hostsMore. With 25 hosts and a hostsMore
    // of 5 the text names 20 and ends in "and 10 more". The lower bound of 0 matters for short
    // lists: 3 hosts and a hostsMore of 4 must give 4, not 3 - 20 + 4 = -13.
    const qsizetype more = std::max<qsizetype>(0, m_pack.hosts->size() - shownHosts) + m_pack.hostsMore;
    if (more > 0)
        text += QStringLiteral(", and %1 more").arg(more);
    return wrappableText(text);
}

QString CertificatePackRow::typeText() const
{
    // Only a missing type becomes "universal"; an empty one is kept as it is.
    return capitalizedWords(m_pack.type.value_or(QStringLiteral("universal")));
}

QString CertificatePackRow::statusText() const
{
    QString status = m_pack.status.value_or(QStringLiteral("unknown"));
    // Underscores become spaces first, so that a status such as pending_validation reaches
    // capitalizedWords() as two words.
    status.replace(QLatin1Char('_'), QLatin1Char(' '));
    return capitalizedWords(status);
}

QString CertificatePackRow::expiryText() const
{
    // The tests run from left to right and each guards the next, so first() is never called on an
    // empty list. Only the first certificate counts, even when a later one has an expiry.
    if (!m_pack.certificates || m_pack.certificates->isEmpty() || !m_pack.certificates->first().expiresOn)
        return {};
    // A text that is no date is shown as the server sent it: written out, a line's worth.
    return QStringLiteral("Expires ") + BoundedText::shown(formatDate(*m_pack.certificates->first().expiresOn), 64);
}

QString CertificatePackRow::formatDate(const QString &text)
{
    // Date, time, optional fraction and a required zone designator; QDateTime alone accepts more.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    // The fraction, captured(2), is left out: a time ending in 10:20:30.123456Z is parsed as
    // 10:20:30Z. The zone is kept, since without it Qt would take the time as local and could show
    // the neighbouring day.
    const QDateTime date = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    // The pattern checks only the number of digits, so a month of 13 gets this far and is turned
    // down here; the caller then receives the text unchanged.
    if (!date.isValid())
        return text;
    return DisplayFormat::mediumDate(date);
}

// ---- LoadingRow and UnavailableRow --------------------------------------------------------------------

LoadingRow::LoadingRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    row->addWidget(new ActivityIndicator(14, this));
    row->addWidget(makeLabel(QStringLiteral("Loading…"), DesignSystem::systemFont(12), namedColor(C::secondaryLabel), this));
    // The stretch takes the spare width, keeping the spinner and its text together at the left.
    row->addStretch(1);
}

UnavailableRow::UnavailableRow(const QString &message, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("unavailableRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    row->addWidget(makeSymbol(QStringLiteral("info.circle"), 12, namedColor(C::secondaryLabel), this), 0, Qt::AlignTop);
    m_text = wrappingLabel(message, DesignSystem::systemFont(12), namedColor(C::secondaryLabel), this);
    // The stretch of 1 gives the text all the width beside the symbol, so it wraps as late as
    // possible, while the symbol stays level with the first line.
    row->addWidget(m_text, 1);
}

// Replaces the text in the existing label, so an owner can keep one row and change its reason.
void UnavailableRow::setMessage(const QString &message)
{
    setServerText(m_text, message);
}

// Reads the text back from the label rather than from a separate copy, so there is no second value
// to keep in step.
QString UnavailableRow::message() const
{
    return shownServerText(m_text);
}
