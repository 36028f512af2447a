#pragma once

#include "models/AutomationLog.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

// One automation run in the history list, painted by the history's row delegate: whether it succeeded,
// the rule, what it did, how it was triggered, the address and when. A click expands an entry with
// action results to list them.
class AutomationLogRow
{
public:
    struct ResultLine
    {
        bool success = false;
        QString title;   // the action's display name
        QString zone;    // "· <zone>" is drawn after the title when set
        QString message; // the error, else the detail
    };
    struct Lines
    {
        bool success = false;
        QString title;
        QString subtitle;
        std::optional<QString> triggerCapsule;
        std::optional<QString> errorLine;
        std::optional<QString> oldIP; // drawn before an arrow and newIP
        QString newIP;                // empty: no address line
        bool expandable = false;
        QList<ResultLine> results;
    };

    // How long expanding or collapsing takes (ease in and out); the list animates `expansion` over it.
    static constexpr int expandDurationMs = 180;

    static Lines lines(const AutomationLog &log);
    static bool isExpandable(const AutomationLog &log);
    // `expansion` runs from 0 (collapsed) to 1 (expanded): the results part grows with it, fading in
    // and moving down from the header's edge.
    static int height(const AutomationLog &log, qreal expansion, int width);
    static void paint(QPainter *painter, const QRect &rect, const AutomationLog &log, qreal expansion, bool hovered,
                      const QDateTime &now);
};
