/*
 * Supplies the parts that account list screens show in place of their rows, plus the rule for when
 * a count may stand above them. The two builders return widgets without a parent, with object
 * names taken from the caller, and wire the given callback to the button's click.
 */
#include "views/components/AccountStatePages.h"

#include "config/DesignSystem.h"
#include "views/components/KitLabel.h"
#include "views/components/ListStatePage.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SymbolView.h"

bool pageAgreesWithCount(ListScaffold::State state, bool hasAccount)
{
    using State = ListScaffold::State;
    // An empty list counts only with an account: nothingLoaded gives true when hasAccount is true
    // and false when it is not.
    return state == State::page || state == State::nothingMatching || (state == State::nothingLoaded && hasAccount);
}

QAbstractButton *tryAgainButton(const QString &objectName, std::function<void()> retry)
{
    auto *button = new SecondaryButton(QStringLiteral("Try Again"));
    button->setObjectName(objectName);
    // The button is sender and context at once, so the callback lives as long as the button, and
    // whatever it captures by reference must last that long too.
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(retry));
    return button;
}

ListStatePage *noAccountPage(const QString &what, const QString &objectName, std::function<void()> choose)
{
    using C = DesignSystem::Color;
    auto *page = new ListStatePage(12, 32);
    page->setObjectName(objectName);
    auto *symbol = new SymbolView(QStringLiteral("person.2.fill"), 28, C::secondaryLabel);
    symbol->setRole(C::secondaryLabel, 0.6);
    page->add(symbol);
    auto *title = new KitLabel(QStringLiteral("Choose an account"));
    title->setPreferenceFont(14);
    title->setRole(C::secondaryLabel);
    title->setAlignment(Qt::AlignCenter);
    page->add(title, {});
    // arg() fills both %1 places: "Workers" gives "Workers belong to one account. Choose the
    // account to see its Workers."
    auto *hint = new KitLabel(QStringLiteral("%1 belong to one account. Choose the account to see its %1.").arg(what));
    hint->setSystemFont(11);
    hint->setRole(C::secondaryLabel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWrapping(true);
    page->add(hint, {});
    auto *button = new SecondaryButton(QStringLiteral("Choose Account…"));
    button->setObjectName(objectName + QStringLiteral("Choose"));
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(choose));
    page->add(button);
    return page;
}
