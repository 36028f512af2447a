#include "views/onboarding/TokenPermissionsGuideView.h"

#include "config/DesignSystem.h"
#include "models/TokenPermissionCatalog.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SymbolView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

class Divider : public QWidget
{
public:
    Divider(int indent, QWidget *parent) : QWidget(parent), m_indent(indent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(m_indent, 0, width() - m_indent, 1), DesignSystem::color(C::separator));
    }

private:
    int m_indent;
};

// A capsule with a short text on a tint.
class Capsule : public QWidget
{
public:
    Capsule(const QString &text, QFont font, std::function<QColor()> fg, std::function<QColor()> bg, QWidget *parent)
        : QWidget(parent), m_text(text), m_fg(std::move(fg)), m_bg(std::move(bg))
    {
        setFont(font);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(m_text) + 12, fm.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_bg());
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(m_fg());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    std::function<QColor()> m_fg;
    std::function<QColor()> m_bg;
};

// The number of a creation step in a small accent circle.
class StepNumber : public QWidget
{
public:
    StepNumber(int n, QWidget *parent) : QWidget(parent), m_n(n) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(DesignSystem::Brand::accent(), 0.12));
        p.drawEllipse(rect());
        p.setPen(DesignSystem::isDark() ? DesignSystem::Brand::accent().lighter(140) : DesignSystem::Brand::accent());
        p.setFont(DesignSystem::systemFont(10, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_n));
    }

private:
    int m_n;
};

KitLabel *text(const QString &s, qreal size, QFont::Weight weight, C role, QWidget *parent, bool wrap = true)
{
    auto *l = new KitLabel(s, parent);
    l->setSystemFont(size, weight);
    l->setRole(role);
    if (wrap)
        l->setWrapping(true);
    return l;
}

RoundedPanel *card(QWidget *parent)
{
    auto *panel = new RoundedPanel(parent);
    panel->setRadius(12);
    panel->setFill(C::controlBackground);
    panel->setBorder(C::separator, 1.0, 0.5);
    return panel;
}

QWidget *permissionRow(const TokenPermissionItem &item, QWidget *parent)
{
    auto *row = new RoundedPanel(parent);
    row->setRadius(0);
    if (item.highlighted)
        row->setFill(C::orange, 0.06);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    if (item.highlighted)
        top->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, C::orange, row), 0, Qt::AlignTop);
    auto *name = new KitLabel(item.name, row);
    name->setPreferenceFont(12, QFont::DemiBold);
    name->setRole(C::primaryLabel);
    top->addWidget(name, 0, Qt::AlignTop);
    auto &prefs = UserPreferencesService::shared();
    top->addWidget(new Capsule(item.level, DesignSystem::systemFont(10, QFont::Bold),
                               [&prefs] { return prefs.getPrimaryColor(); },
                               [&prefs] { return DesignSystem::withOpacity(prefs.getPrimaryColor(), 0.12); }, row),
                   0, Qt::AlignTop);
    top->addStretch(1);
    for (const QString &feature : item.features)
        top->addWidget(new Capsule(feature, DesignSystem::systemFont(9, QFont::Medium),
                                   [] { return DesignSystem::color(C::secondaryLabel); },
                                   [] { return DesignSystem::color(C::secondaryLabel, 0.1); }, row),
                       0, Qt::AlignTop);
    column->addLayout(top);
    if (item.note) {
        auto *note = text(*item.note, 10.5, QFont::Normal, item.highlighted ? C::orange : C::secondaryLabel, row);
        if (item.highlighted)
            note->setContentsMargins(20, 0, 0, 0);
        column->addWidget(note);
    }
    return row;
}

QWidget *permissionsTable(const QString &title, const QString &subtitle, const QList<TokenPermissionItem> &items,
                          QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(sectionHeader(title, box));
    header->addWidget(text(QStringLiteral("· ") + subtitle, 10, QFont::Normal, C::secondaryLabel, box, false));
    header->addStretch(1);
    column->addLayout(header);
    auto *panel = card(box);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        rows->addWidget(permissionRow(items.at(i), panel));
        if (i + 1 < items.size())
            rows->addWidget(new Divider(16, panel));
    }
    column->addWidget(panel);
    return box;
}

} // namespace

TokenPermissionsGuideView::TokenPermissionsGuideView(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    auto &prefs = UserPreferencesService::shared();

    // 1. Which kind of token.
    auto *warning = new RoundedPanel(this);
    warning->setRadius(12);
    warning->setFill(C::orange, 0.08);
    warning->setBorder(C::orange, 0.25, 1);
    {
        auto *column = new QVBoxLayout(warning);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new SymbolView(QStringLiteral("person.badge.key.fill"), 16, C::orange, warning));
        auto *title = new KitLabel(QStringLiteral("Use a User API Token, not an Account API Token"), warning);
        title->setPreferenceFont(14, QFont::DemiBold);
        title->setRole(C::primaryLabel);
        title->setWrapping(true);
        row->addWidget(title, 1);
        column->addLayout(row);
        auto *body = new KitLabel(
            QStringLiteral("Create it under My Profile → API Tokens, never under Manage Account → API Tokens. "
                           "Account-owned tokens aren't tied to a Cloudflare user, and Larkspan's account switching plus "
                           "every Workers KV, R2, Zero Trust Tunnels, Workers, and Pages screen depend on endpoints "
                           "that only work for a token created by a user. With an Account API Token those screens "
                           "will load empty even if the permissions look right."),
            warning);
        body->setPreferenceFont(12);
        body->setRole(C::secondaryLabel);
        body->setWrapping(true);
        column->addWidget(body);
    }
    stack->addWidget(warning);

    // 2. Creation steps.
    {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(sectionHeader(QStringLiteral("Create the token"), box));
        auto *panel = card(box);
        auto *rows = new QVBoxLayout(panel);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QStringList &steps = TokenPermissionCatalog::creationSteps();
        for (int i = 0; i < steps.size(); ++i) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(12);
            row->addWidget(new StepNumber(i + 1, panel), 0, Qt::AlignTop);
            row->addWidget(text(steps.at(i), 13, QFont::Normal, C::secondaryLabel, panel), 1);
            rows->addLayout(row);
            if (i + 1 < steps.size())
                rows->addWidget(new Divider(36, panel));
        }
        column->addWidget(panel);
        auto *link = new LinkButton(QStringLiteral("Open Cloudflare API Tokens →"), box);
        connect(link, &QPushButton::clicked, link,
                [] { QDesktopServices::openUrl(QUrl(TokenPermissionCatalog::apiTokensUrl())); });
        column->addWidget(link, 0, Qt::AlignLeft);
        stack->addWidget(box);
    }

    // 3. Account table.
    stack->addWidget(permissionsTable(QStringLiteral("Account Permissions"), QStringLiteral("Scope: your account"),
                                      TokenPermissionCatalog::accountPermissions(), this));

    // 4. What is not needed.
    {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(4, 0, 4, 0);
        column->setSpacing(4);
        column->addWidget(text(QStringLiteral("Larkspan does NOT need these. Skip them even if Cloudflare suggests them:"),
                               11, QFont::DemiBold, C::secondaryLabel, box));
        for (const QString &entry : TokenPermissionCatalog::accountPermissionsNotNeeded()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(text(QStringLiteral("–"), 11, QFont::Normal, C::secondaryLabel, box, false), 0, Qt::AlignTop);
            row->addWidget(text(entry, 11, QFont::Normal, C::secondaryLabel, box), 1);
            column->addLayout(row);
        }
        stack->addWidget(box);
    }

    // 5. Zone table.
    stack->addWidget(permissionsTable(QStringLiteral("Zone Permissions"),
                                      QStringLiteral("Scope: All zones (or specific zones)"),
                                      TokenPermissionCatalog::zonePermissions(), this));

    // 6. The DNS-only tip.
    {
        auto *tip = new RoundedPanel(this);
        tip->setRadius(8);
        auto applyTint = [tip, &prefs] { tip->setFillColor(DesignSystem::withOpacity(prefs.getPrimaryColor(), 0.06)); };
        applyTint();
        auto *row = new QHBoxLayout(tip);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto *bulb = new SymbolView(QStringLiteral("lightbulb.fill"), 12, prefs.getPrimaryColor(), tip);
        row->addWidget(bulb, 0, Qt::AlignTop);
        row->addWidget(text(QStringLiteral("Only need DNS management? Skip the whole Account Permissions table and just "
                                           "add Zone → Edit, DNS → Edit, Zone Settings → Edit, SSL and Certificates → "
                                           "Edit, and Analytics → Read. Each row above lists which app feature it "
                                           "unlocks, so you can add only what you'll use."),
                            11, QFont::Normal, C::secondaryLabel, tip),
                       1);
        connect(&prefs, &UserPreferencesService::changed, tip, [applyTint, bulb, &prefs] {
            applyTint();
            bulb->setColor(prefs.getPrimaryColor());
        });
        stack->addWidget(tip);
    }
    connect(&prefs, &UserPreferencesService::changed, this, [this] {
        for (QWidget *w : findChildren<QWidget *>())
            w->update();
    });
}

