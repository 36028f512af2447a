#pragma once

#include "views/components/KitLabel.h"

#include <QString>

#include <functional>

class QAbstractItemView;
class QAction;
class QFontMetrics;
class QFontMetricsF;
class QLabel;
class QMenu;
class QModelIndex;

// Names from outside are cut in their middle: two names that differ only at their ends (…-end-A, …-end-B)
// still read differently. Wherever a name is cut, its whole text is in a tooltip and can be copied.
//
// A text from outside may be megabytes long: every road that draws one in a width goes through these. The text
// is first bounded by what the width can show (BoundedText::shown: the cost follows the width, not the text;
// hidden characters and marks stacked past a few written out), then cut to the width, never inside a pair or a
// written-out code.

// `text` bounded for drawing in `width` pixels, written out, not yet cut to the width.
QString boundedForWidth(const QString &text, qreal width);

// A row's text as a list model hands it to its delegate: written out, bounded to what any screen's width can
// show (the delegate cuts it to its width).
inline constexpr qsizetype rowTextChars = 4096;
QString shownRowText(const QString &text);

// A name (or any text from outside) cut in its middle to `width`.
QString elidedName(const QFontMetrics &metrics, const QString &name, int width);
QString elidedName(const QFontMetricsF &metrics, const QString &name, qreal width);
// A text from outside cut to `width` where `mode` says (a status line keeps its start with Qt::ElideRight).
QString elidedServerText(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode);
QString elidedServerText(const QFontMetricsF &metrics, const QString &text, qreal width, Qt::TextElideMode mode);

// Puts `name` whole on the clipboard.
void copyWholeName(const QString &name);
// "Copy Name" in `menu`, copying `name` whole.
QAction *addCopyNameAction(QMenu *menu, const QString &name);

// A label showing a name: its context menu copies the whole text ("Copy Name", or `copyLabel`).
void offerWholeName(QLabel *label, const QString &copyLabel = QStringLiteral("Copy Name"));

// A list whose rows paint a name cut to their width. `nameOf` gives a row's name as drawn (written out with
// shownName). The row's tooltip holds it whole where the model gives none; with `ownMenu` the list gets a
// context menu (and the Menu key) with "Copy Name", for lists that have no menu of their own.
void offerWholeNames(QAbstractItemView *view, std::function<QString(const QModelIndex &)> nameOf, bool ownMenu);

// A plain list (or a combo box's popup) of names drawn by the style: each row's text bounded and cut in its
// middle to the row's width, written out, and the list never scrolls sideways.
void cutNamesInTheirMiddle(QAbstractItemView *view);

// One line holding a name, cut in its middle to the width it is given and never widening what holds it.
// A name that fits can be selected as usual; the name as shown is in the tooltip when cut, and the context
// menu copies the name it was made with whole ("Copy Name", or `copyLabel` for a value that is not a name).
// The label itself holds at most nameLabelChars characters, written out.
class NameLabel : public KitLabel
{
    Q_OBJECT
public:
    static constexpr qsizetype nameLabelChars = rowTextChars;

    explicit NameLabel(const QString &name = {}, QWidget *parent = nullptr);

    void setCopyLabel(const QString &label);
    // The text drawn at the label's present width.
    QString shownText() const;
};
