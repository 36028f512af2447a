#pragma once

#include "journeys/Journey.h"

#include "networking/ListingNotes.h"

#include <QString>

#include <functional>
#include <string>

class QAbstractItemView;
class QMenu;

// A road through a hostile account: the bounds every screen keeps, asserted over every widget there is, not
// over the fields known today, so that a field added later is held to the same bounds.
class HostileJourney : public Journey
{
protected:
    // What a label or button may hold, what one item of a view may hand its delegate, and what one run of drawn
    // text may be (a cut name or status is at most a line).
    static constexpr qsizetype labelChars = 4096;
    static constexpr qsizetype itemChars = 4096;
    static constexpr qsizetype drawnChars = 4096;
    // The widgets one screen may hold: a screen builds none per entry of server data.
    static constexpr int widgetsPerWindow = 1500;
    // The rows one view may hold: the largest page the app asks for (a list inside one object is cut sooner).
    static constexpr int rowsPerView = 5000;

    // Every bound the screen on show must keep, over every shown window and its widgets. `pageSize`: the most
    // rows the view named `listName` may hold. Every hostile text carries direction controls and line breaks
    // together: a raw direction control drawn is the sign of a text drawn as it was sent.
    void checkScreen(const QString &where, const QString &listName = {}, int pageSize = 0);
    // What the view's model hands its delegates, and that no item past its limit is among them.
    static void checkItems(QAbstractItemView *view, const std::string &name);

    // The row whose shown text starts with `tag` (the seeded items' names do).
    QModelIndex waitForRowStarting(QAbstractItemView *view, const QString &tag) const;
    void clickRowStarting(QAbstractItemView *view, const QString &tag,
                          const std::function<QPoint(const QRect &)> &at = {}) const;
    // The view once it holds rows.
    QAbstractItemView *waitForRows(const QString &listName) const;
    // A listing that left its item past the limit out said so (the notice itself shows for a few seconds: what
    // is counted is that it was said since the last listing checked).
    void expectLeftOutCounted(const QString &where);
    void closeSheet(const QString &title) const;
    // The first account whose name starts with `tag` chosen from the sidebar's account menu, as a user with many
    // accounts does; the menu itself holds the accounts' names.
    void chooseAccount(const QString &tag);

    // From launch on, every page read that left items out is counted beside the notice the app shows.
    void countLeftOutNotes();
    // The app waits for an answer as long as the road waits for a screen. The fake builds answers of tens of
    // megabytes on a loaded machine, slower than any server: what is tested is what the screens make of them.
    void appWaitsAsLongAsTheRoad();
    void TearDown() override;

    int leftOutNotes = 0;
    int leftOutNotesChecked = 0;

private:
    ListingNotes::Handler m_appNotes;
    bool m_counting = false;
    bool m_waitsSet = false;
};
