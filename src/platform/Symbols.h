#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The app's symbol images by name ("key.fill", "chevron.right", ...): one table from each name
// to an icon of ours (data/icons) or of the desktop's icon theme. Icons are monochrome and are
// tinted when drawn. An unknown name, or one the theme lacks, gives a generic symbol: never blank.
class Symbols
{
public:
    // The icon for `name`; never null.
    static QIcon icon(const QString &name);
    // `name` drawn `size` logical pixels square in `tint` (device pixel ratio `dpr`).
    static QPixmap pixmap(const QString &name, int size, const QColor &tint, qreal dpr = 1.0);
    // An icon whose every mode and state draws in `tint`, for buttons and actions.
    static QIcon tinted(const QString &name, const QColor &tint, int size = 16);

    // Whether the table has an entry for `name`.
    static bool isKnown(const QString &name);
    // Every name in the table.
    static QStringList knownNames();
    // Where `name` comes from: ":/larkspan/icons/<file>" or "theme:<icon name>"; the generic
    // fallback's source for an unknown name.
    static QString source(const QString &name);
};
