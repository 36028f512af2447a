#pragma once

#include "views/components/ListScaffold.h"

#include <QString>

#include <functional>

class QAbstractButton;
class ListStatePage;

// Parts of the state pages every account screen (Workers, KV, R2, Pages, Tunnels) shares.

// "Try Again" under an error text: the only way back from a failed load without leaving the screen.
QAbstractButton *tryAgainButton(const QString &objectName, std::function<void()> retry);

// The page shown while "All Accounts" is selected: these resources belong to one account, so nothing is
// asked for until one is chosen, and the account picker is a click away. `what` names the resources
// ("Workers", "KV namespaces").
ListStatePage *noAccountPage(const QString &what, const QString &objectName, std::function<void()> choose);

// Whether a header may state the list's count over this page: only over the list, a no-match page or an
// account's empty list; never over an error, "Choose an account" or a first load.
bool pageAgreesWithCount(ListScaffold::State state, bool hasAccount);
