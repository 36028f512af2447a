#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Automation screen until it is built.
class AutomationView : public PlaceholderScreen
{
public:
    explicit AutomationView(QWidget *parent = nullptr) : PlaceholderScreen(QStringLiteral("Automation"), QStringLiteral("gearshape.2.fill"), parent) {}
};
