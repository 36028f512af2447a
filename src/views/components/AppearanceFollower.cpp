#include "views/components/AppearanceFollower.h"

#include "services/UserPreferencesService.h"

#include <QApplication>
#include <QWidget>

void followAppearance(QWidget *widget, std::function<void()> apply)
{
    apply();
    QObject::connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, widget,
                     [apply = std::move(apply)] { apply(); });
}

void reapplyStyleSheets()
{
    const QString application = qApp->styleSheet();
    if (!application.isEmpty())
        qApp->setStyleSheet(application);
    for (QWidget *widget : QApplication::allWidgets()) {
        const QString sheet = widget->styleSheet();
        if (!sheet.isEmpty())
            widget->setStyleSheet(sheet); // polishes it and everything under it anew
    }
}
