#pragma once

#include "models/Account.h"
#include "models/User.h"

#include <QList>
#include <QWidget>

#include <optional>

class KitLabel;
class QToolButton;

// The bottom of the main screen's sidebar: who is signed in and with which account (a menu switches
// between the accounts or all of them), then the Settings and Logout rows. It keeps no state: the main
// screen hands it the user and the accounts and acts on what it asks for.
class SidebarAccountFooter : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarAccountFooter(QWidget *parent = nullptr);

    void setAccounts(const std::optional<User> &user, const std::optional<Account> &selected, const QList<Account> &accounts);
    // Opens the account menu (a screen that needs one account offers it), without waiting for a choice.
    void showAccountMenu();

    static QString sidebarDisplayName(const std::optional<User> &user, const std::optional<Account> &selected,
                                      const QList<Account> &accounts);
    static QString sidebarPlan(const std::optional<Account> &selected, const QList<Account> &accounts);
    static QString sidebarInitials(const QString &displayName);

signals:
    // Absent: all accounts.
    void accountChosen(const std::optional<Account> &account);
    void settingsRequested();
    void logoutRequested();

private:
    QWidget *m_avatar;
    KitLabel *m_displayName;
    KitLabel *m_plan;
    QToolButton *m_accountMenu;
};
