#pragma once

#include <QList>
#include <QString>

// One outcome of a change: what it acted on and what became of it ("<name>: <detail>"). Either part may be
// empty. Both are written out with shownName where they are shown (OutcomeListView).
struct OutcomeLine
{
    QString name;
    QString detail;
};
