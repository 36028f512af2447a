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

QString elidedName(const QFontMetrics &metrics, const QString &name, int width);
QString elidedName(const QFontMetricsF &metrics, const QString &name, qreal width);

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

// One line holding a name, cut in its middle to the width it is given and never widening what holds it.
// A name that fits can be selected as usual; the whole name is in the tooltip when cut, and the context
// menu copies it whole ("Copy Name", or `copyLabel` for a value that is not a name).
class NameLabel : public KitLabel
{
    Q_OBJECT
public:
    explicit NameLabel(const QString &name = {}, QWidget *parent = nullptr);

    void setCopyLabel(const QString &label);
    // The text drawn at the label's present width.
    QString shownText() const;
};
