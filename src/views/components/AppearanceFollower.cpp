#include "views/components/AppearanceFollower.h"

#include "services/UserPreferencesService.h"

#include <QWidget>

void followAppearance(QWidget *widget, std::function<void()> apply)
{
    apply();
    QObject::connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, widget,
                     [apply = std::move(apply)] { apply(); });
}
