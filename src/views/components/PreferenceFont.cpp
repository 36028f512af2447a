/*
 * A widget's font is set at once and again on each preference change, through a named child object
 * that owns the connection.
 */
#include "views/components/PreferenceFont.h"

#include "services/UserPreferencesService.h"

#include <QWidget>

namespace {

const QString followerName = QStringLiteral("preferenceFontFollower");

} // namespace

void setPreferenceFont(QWidget *widget, qreal size, QFont::Weight weight)
{
    // Removing the earlier follower ends its connection, so two sizes never compete; on a first
    // call this deletes null, which does nothing.
    delete widget->findChild<QObject *>(followerName, Qt::FindDirectChildrenOnly);
    auto *follower = new QObject(widget);
    follower->setObjectName(followerName);
    const auto apply = [widget, size, weight] {
        widget->setFont(UserPreferencesService::shared().fontWithWeight(size, weight));
    };
    QObject::connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, follower, apply);
    apply();
}
