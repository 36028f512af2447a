#pragma once

#include "models/Account.h"
#include "models/User.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class ActivityIndicator;
class DashboardViewModel;
class KitLabel;
class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class QTimer;
class StatCard;

// The dashboard: a greeting, four totals of the token and one account's traffic over a chosen range.
// The accounts come from the main screen (setAccountContext); when they are missing the screen asks
// for them through userAndAccountsNeeded.
class DashboardView : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardView(QWidget *parent = nullptr);
    ~DashboardView() override;

    // What a figure the load could not read shows.
    static inline const QString unknownFigure = QStringLiteral("\u2014");

    // The main screen's user, accounts and selected account; reloads as the dashboard's rules say.
    void setAccountContext(const std::optional<User> &user, const QList<Account> &accounts,
                           const std::optional<Account> &selectedAccount);

    std::shared_ptr<DashboardViewModel> viewModel() const { return m_viewModel; }
    // Starts a load (the refresh button passes true).
    void loadDashboardDataAsync(bool force);

    // "Good morning" (0-11), "Good afternoon" (12-16), "Good evening" (17-23).
    static QString greeting(int hour);
    static QString displayName(const std::optional<User> &user, const std::optional<Account> &selectedAccount);
    // The line under the greeting: the account the figures are for (the first one when none is chosen).
    static QString accountText(const std::optional<Account> &selectedAccount, const QList<Account> &accounts);

    // What the screen shows now (tests).
    QString titleText() const;
    QString statValue(const QString &title) const;
    enum class AnalyticsState { loading, message, figures, nothing };
    AnalyticsState analyticsState() const;
    QString analyticsMessage() const;
    QString analyticsSubtitle() const;
    bool isSpinnerShown() const;
    bool isEmptyStateShown() const;
    // The failed load's text shown in place of the empty state; empty when none is shown.
    QString errorText() const;
    // The subdomain count's wait for the request budget; empty when hidden.
    QString countProgressText() const;
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *rangeButton(int index) const;

signals:
    void userAndAccountsNeeded(const QString &token);

protected:
    void showEvent(QShowEvent *event) override;
    std::optional<QString> effectiveAccountId() const;

private:
    QCoro::Task<> runLoad(bool force);
    void refresh();
    void refreshCountProgress();
    void refreshTitle();

    std::shared_ptr<DashboardViewModel> m_viewModel;
    std::optional<User> m_user;
    QList<Account> m_accounts;
    std::optional<Account> m_selectedAccount;
    bool m_hasLoadedOnce = false;
    std::optional<QString> m_loadedAccountId;

    KitLabel *m_title = nullptr;
    KitLabel *m_accountLine = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QList<StatCard *> m_stats;
    QButtonGroup *m_ranges = nullptr;
    KitLabel *m_partial = nullptr;
    KitLabel *m_countProgress = nullptr;
    QTimer *m_countTick = nullptr;
    QStackedWidget *m_analytics = nullptr;
    QWidget *m_loadingRow = nullptr;
    KitLabel *m_analyticsMessage = nullptr;
    QWidget *m_figures = nullptr;
    QWidget *m_nothing = nullptr;
    QList<StatCard *> m_analyticsCards;
    QWidget *m_spinnerBox = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_error = nullptr;
    KitLabel *m_errorText = nullptr;
};
