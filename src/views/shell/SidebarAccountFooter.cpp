/*
 * Lays out an account footer: an avatar with name and plan, a menu button listing the accounts,
 * and two whole-row commands for settings and logout. The constructor builds the widgets once, and
 * setAccounts then refills the same labels, avatar and menu whenever it is called. The sidebar
 * helpers turn the user, the selected account and the account list into texts, and the initials
 * are taken from the finished display name. Clicks and menu choices leave as signals; the footer
 * itself switches no account and signs nobody out.
 */
#include "views/shell/SidebarAccountFooter.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "platform/Symbols.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/SeparatorLine.h"
#include "views/components/StatusTitle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The footer's round avatar with the initials.
class InitialsAvatar : public QWidget
{
public:
    explicit InitialsAvatar(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(30, 30); }
    void setInitials(const QString &initials)
    {
        m_initials = initials;
        update();
    }
    QString initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = DesignSystem::Brand::accent();
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(accent, 0.25));
        // Half a pixel is taken off each side, so the 30 by 30 widget gets a 29 by 29 circle whose
        // smoothed edge is not clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(accent);
        p.setFont(DesignSystem::systemFont(12, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, m_initials.isEmpty() ? QStringLiteral("?") : m_initials);
    }

private:
    QString m_initials;
};

// The footer command's icon tile: the symbol in `tint` on a rounded square of it.
QPixmap commandTile(const QString &symbol, const QColor &tint, qreal fillOpacity)
{
    // 44 device pixels at a ratio of 2 make a tile of 22 by 22 units, the size of the label that
    // shows it. The ratio is set before the painter opens, so all drawing below is in those units.
    QPixmap tilePixmap(44, 44);
    tilePixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, and the corners outside the rounded square are never
    // painted.
    tilePixmap.fill(Qt::transparent);
    QPainter p(&tilePixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignSystem::withOpacity(tint, fillOpacity));
    p.drawRoundedRect(QRectF(0, 0, 22, 22), 5, 5);
    // Centred: 5 + 12 + 5 = 22.
    p.drawPixmap(QRect(5, 5, 12, 12), Symbols::pixmap(symbol, 12, tint, 2));
    return tilePixmap;
}

// A whole-row command of the footer: tinted icon tile, label, empty space.
QPushButton *commandRow(const QString &objectName, const QString &symbol, const QString &label, DesignSystem::Color tint,
                        qreal fillOpacity)
{
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    auto *tile = new QLabel;
    tile->setObjectName(objectName + QStringLiteral("Icon"));
    tile->setFixedSize(22, 22);
    // The callback captures the colour role, not a colour, so each run looks up the current one. A
    // tile drawn once would keep its old tint.
    followAppearance(tile, [tile, symbol, tint, fillOpacity] {
        tile->setPixmap(commandTile(symbol, DesignSystem::color(tint), fillOpacity));
    });
    row->addWidget(tile);
    auto *text = new KitLabel(label);
    text->setSystemFont(13);
    text->setRole(DesignSystem::Color::primaryLabel);
    row->addWidget(text);
    row->addStretch(1);
    // A push button takes its size from its own text and icon, both empty here, and not from the
    // layout inside it. The height is therefore given: margins of 7 + 7 around the 22 tile make
    // 36.
    button->setMinimumHeight(36);
    return button;
}

} // namespace

SidebarAccountFooter::SidebarAccountFooter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarFooter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto *accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(12, 10, 12, 10);
    accountRow->setSpacing(10);
    m_avatar = new InitialsAvatar;
    accountRow->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_displayName = new KitLabel;
    m_displayName->setObjectName(QStringLiteral("footerName"));
    m_displayName->setSystemFont(12, QFont::DemiBold);
    m_displayName->setRole(DesignSystem::Color::primaryLabel);
    m_displayName->setElided(true, Qt::ElideMiddle);
    m_plan = new KitLabel;
    m_plan->setObjectName(QStringLiteral("footerPlan"));
    m_plan->setSystemFont(10);
    m_plan->setRole(DesignSystem::Color::secondaryLabel);
    m_plan->setElided(true);
    names->addWidget(m_displayName);
    names->addWidget(m_plan);
    accountRow->addLayout(names, 1);
    m_accountMenu = new QToolButton;
    m_accountMenu->setObjectName(QStringLiteral("accountMenu"));
    m_accountMenu->setAutoRaise(true);
    m_accountMenu->setPopupMode(QToolButton::InstantPopup);
    followAppearance(m_accountMenu, [menu = m_accountMenu] {
        menu->setIcon(Symbols::tinted(QStringLiteral("chevron.up.chevron.down"),
                                      DesignSystem::color(DesignSystem::Color::secondaryLabel), 10));
    });
    // The button's icon already shows the chevrons, so the style's own menu arrow is hidden.
    m_accountMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu does not take ownership, so the button is made the menu's parent. The menu must
    // exist before setAccounts runs, which uses it unchecked.
    m_accountMenu->setMenu(new QMenu(m_accountMenu));
    accountRow->addWidget(m_accountMenu);
    column->addLayout(accountRow);

    column->addWidget(separatorLine());

    auto *settings = commandRow(QStringLiteral("settingsRow"), QStringLiteral("gearshape.fill"), QStringLiteral("Settings"),
                                DesignSystem::Color::secondaryLabel, 0.25);
    connect(settings, &QPushButton::clicked, this, &SidebarAccountFooter::settingsRequested);
    column->addWidget(settings);
    auto *logoutRow = commandRow(QStringLiteral("logoutRow"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                                 QStringLiteral("Logout"), DesignSystem::Color::red, 0.15);
    connect(logoutRow, &QPushButton::clicked, this, &SidebarAccountFooter::logoutRequested);
    column->addWidget(logoutRow);
    // Must stay last, since it fills the labels, avatar and menu created above. With nothing known
    // yet, the footer reads "Account" and "Standard", shows the initial "A" and hides the menu
    // button.
    setAccounts(std::nullopt, std::nullopt, {});
}

// A user always wins over the accounts, and the selected account over the first in the list. A
// last name counts only beside a first name: with just a last name and a username, the username is
// shown.
QString SidebarAccountFooter::sidebarDisplayName(const std::optional<User> &user, const std::optional<Account> &selected,
                                            const QList<Account> &accounts)
{
    // Each name is bounded and written out before it is joined: the label holds no more than it can show.
    const auto shown = [](const QString &name) { return BoundedText::shown(name, BoundedText::fieldChars); };
    if (user) {
        if (user->firstName && user->lastName)
            return shown(*user->firstName) + QLatin1Char(' ') + shown(*user->lastName);
        if (user->firstName)
            return shown(*user->firstName);
        if (user->username)
            return shown(*user->username);
        return shown(user->email);
    }
    if (selected)
        return shown(selected->name);
    if (!accounts.isEmpty())
        return shown(accounts.first().name);
    return QStringLiteral("Account");
}

QString SidebarAccountFooter::sidebarPlan(const std::optional<Account> &selected, const QList<Account> &accounts)
{
    if (selected)
        return capitalizedWords(selected->type);
    if (!accounts.isEmpty())
        return capitalizedWords(accounts.first().type);
    return QStringLiteral("Standard");
}

// Takes the first letters of the first two words: "Ana Maria Bell" gives "AM", "studio" gives "S".
// Repeated spaces yield no empty pieces, and a name without words gives an empty string, which the
// avatar paints as "?".
QString SidebarAccountFooter::sidebarInitials(const QString &displayName)
{
    const QStringList pieces = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    QString initials = pieces[0].left(1);
    if (pieces.size() >= 2)
        initials += pieces[1].left(1);
    return initials.toUpper();
}

void SidebarAccountFooter::showAccountMenu()
{
    if (m_accountMenu->menu()->isEmpty())
        return;
    // popup() returns at once, so a choice arrives later through the action's handler.
    m_accountMenu->menu()->popup(m_accountMenu->mapToGlobal(QPoint(0, 0)), nullptr);
}

void SidebarAccountFooter::setAccounts(const std::optional<User> &user, const std::optional<Account> &selected,
                                       const QList<Account> &accounts)
{
    const QString name = sidebarDisplayName(user, selected, accounts);
    m_displayName->setText(name);
    m_plan->setText(sidebarPlan(selected, accounts));
    // The cast holds because the constructor puts an InitialsAvatar in m_avatar; another widget
    // there would need this line changed.
    static_cast<InitialsAvatar *>(m_avatar)->setInitials(sidebarInitials(name));
    m_accountMenu->setVisible(!accounts.isEmpty());
    QMenu *menu = m_accountMenu->menu();
    // Clearing also deletes the actions the menu owns, so repeated calls do not pile up entries.
    menu->clear();
    menu->addAction(QStringLiteral("All Accounts"), this, [this] { emit accountChosen(std::nullopt); });
    // A name is cut in its middle to a third of the screen, whole in its tooltip.
    menu->setToolTipsVisible(true);
    const QFontMetrics metrics(menu->font());
    const QScreen *screen = m_accountMenu->screen();
    // On a screen 1440 wide names get 480; without a screen, 800 / 3 = 266. The width of 24
    // average characters is the lower bound.
    const int width = std::max(metrics.averageCharWidth() * 24, (screen ? screen->availableGeometry().width() : 800) / 3);
    for (const Account &account : accounts) {
        const QString whole = BoundedText::shown(account.name, BoundedText::fieldChars);
        const QString shown = elidedName(metrics, whole, width);
        // The account is captured by copy, because the caller's list may be gone when the entry is
        // chosen.
        QAction *action = menu->addAction(shown, this, [this, account] { emit accountChosen(account); });
        if (shown != whole)
            action->setToolTip(plainToolTip(whole, QString()));
    }
}
