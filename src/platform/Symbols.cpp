/*
 * Turns a symbol name into an icon or a tinted pixmap. A fixed table maps each known name to a
 * source string; source() looks it up, loadSource() makes a QIcon from it, and icon() puts the
 * generic drawing in place of anything that cannot be shown. pixmap() recolours that icon and
 * keeps the result in Qt's pixmap cache, and tinted() collects such pixmaps into a new QIcon. The
 * table, Qt's icon theme setting and the pixmap cache are shared by the whole process, and pixmap
 * work belongs on the GUI thread.
 */
#include "platform/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

namespace {

// Own drawing under data/icons/symbols, or "theme:" + a desktop icon-theme name.
const QHash<QString, QString> &table()
{
    // Filled once, on the first lookup, and constant afterwards. Inserting a name twice keeps the
    // later entry, so a name listed in both groups below would come from the theme.
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        // Takes the bare file name: "key.fill" with "key-fill" is stored as
        // ":/larkspan/icons/symbols/key-fill.svg".
        auto own = [&m](const char *name, const char *file) {
            m.insert(QString::fromLatin1(name), QStringLiteral(":/larkspan/icons/symbols/%1.svg").arg(QLatin1String(file)));
        };
        // The "theme:" prefix is what loadSource() and icon() test to tell the two kinds apart:
        // "trash" is stored as "theme:user-trash-symbolic".
        auto theme = [&m](const char *name, const char *icon) {
            m.insert(QString::fromLatin1(name), QStringLiteral("theme:%1").arg(QLatin1String(icon)));
        };
        // Drawn by us: the glyphs that carry meaning in the shared kit and onboarding.
        own("key", "key");
        own("key.fill", "key-fill");
        own("checkmark", "checkmark");
        own("checkmark.circle.fill", "checkmark-circle-fill");
        own("checkmark.seal.fill", "checkmark-circle-fill");
        own("checkmark.square.fill", "checkmark-square-fill");
        own("checkmark.shield.fill", "checkmark-shield-fill");
        own("person.badge.shield.checkmark.fill", "checkmark-shield-fill");
        own("xmark", "xmark");
        own("xmark.circle.fill", "xmark-circle-fill");
        own("info.circle", "info-circle");
        own("info.circle.fill", "info-circle-fill");
        own("exclamationmark.triangle", "exclamationmark-triangle");
        own("exclamationmark.triangle.fill", "exclamationmark-triangle-fill");
        // Names may share a drawing, so an outline name can look the same as its filled variant,
        // as here. Code that shows a state by switching between two names should check that their
        // sources differ.
        own("exclamationmark.circle", "exclamationmark-circle-fill");
        own("exclamationmark.circle.fill", "exclamationmark-circle-fill");
        own("shield.fill", "shield-fill");
        own("shield.lefthalf.filled", "shield-fill");
        own("bolt.shield", "shield-fill");
        own("bolt.shield.fill", "shield-fill");
        own("lock.shield", "lock-shield-fill");
        own("lock.shield.fill", "lock-shield-fill");
        own("lock.fill", "lock-fill");
        own("checklist", "checklist");
        own("list.bullet.clipboard.fill", "checklist");
        own("chevron.left", "chevron-left");
        own("chevron.right", "chevron-right");
        own("chevron.up", "chevron-up");
        own("chevron.down", "chevron-down");
        own("eye", "eye");
        own("eye.fill", "eye");
        own("eye.slash", "eye-slash");
        own("magnifyingglass", "magnifyingglass");
        own("list.bullet", "list-bullet");
        own("square.grid.2x2", "square-grid-2x2");
        own("bolt.fill", "bolt-fill");
        own("bolt.horizontal.fill", "bolt-fill");
        own("cloud.fill", "cloud-fill");
        own("globe", "globe");
        own("globe.americas", "globe");
        own("globe.americas.fill", "globe");
        own("safari", "globe");
        own("network", "network");
        own("keyboard", "keyboard");
        own("command", "command");
        own("arrow.up.right.square", "arrow-up-right-square");
        own("person.badge.key.fill", "person-badge-key-fill");
        own("building.columns", "building-columns");
        own("building.columns.fill", "building-columns");
        own("sparkles", "sparkles");
        own("wand.and.stars", "sparkles");
        own("hand.wave.fill", "hand-wave");
        own("party.popper.fill", "party");
        own("arrow.right", "arrow-right");
        own("arrow.right.circle.fill", "arrow-right-circle-fill");
        own("arrow.left", "arrow-left");
        own("gearshape.fill", "gearshape-fill");
        own("gearshape.2", "gearshape-fill");
        own("gearshape.2.fill", "gearshape-fill");
        own("doc.badge.gearshape.fill", "gearshape-fill");
        own("circle", "circle");
        own("circle.fill", "circle-fill");
        own("square", "square");
        own("plus.circle.fill", "plus-circle-fill");
        own("lightbulb.fill", "lightbulb-fill");
        own("chart.bar.fill", "chart-bar");
        own("chart.bar.xaxis", "chart-bar");
        own("clock.arrow.circlepath", "clock-arrow-circlepath");

        // From the desktop's icon theme (symbolic, monochrome).
        theme("plus", "list-add-symbolic");
        theme("plus.circle", "list-add-symbolic");
        // Plain, filled and circled variants share one theme icon here too, so these four names
        // look alike.
        theme("trash", "user-trash-symbolic");
        theme("trash.fill", "user-trash-symbolic");
        theme("trash.circle", "user-trash-symbolic");
        theme("trash.circle.fill", "user-trash-symbolic");
        theme("pencil", "document-edit-symbolic");
        theme("pencil.circle.fill", "document-edit-symbolic");
        theme("arrow.clockwise", "view-refresh-symbolic");
        theme("arrow.triangle.2.circlepath", "view-refresh-symbolic");
        theme("clock", "alarm-symbolic");
        theme("calendar.badge.clock", "x-office-calendar-symbolic");
        theme("doc", "text-x-generic-symbolic");
        theme("doc.fill", "text-x-generic-symbolic");
        theme("doc.text.fill", "x-office-document-symbolic");
        theme("doc.text.image", "image-x-generic-symbolic");
        theme("doc.on.doc", "edit-copy-symbolic");
        theme("arrow.up.doc", "document-send-symbolic");
        theme("arrow.down.doc.fill", "document-save-symbolic");
        theme("square.and.arrow.up", "document-send-symbolic");
        theme("square.and.arrow.down", "document-save-symbolic");
        theme("arrow.down.circle", "folder-download-symbolic");
        theme("arrow.down.circle.fill", "folder-download-symbolic");
        theme("arrow.turn.up.right", "mail-forward-symbolic");
        theme("arrow.uturn.backward", "edit-undo-symbolic");
        theme("arrow.uturn.backward.circle", "edit-undo-symbolic");
        theme("arrow.left.arrow.right", "media-playlist-repeat-symbolic");
        theme("arrow.triangle.branch", "network-workgroup-symbolic");
        theme("link", "insert-link-symbolic");
        theme("link.circle.fill", "insert-link-symbolic");
        theme("cylinder.split.1x2", "drive-multidisk-symbolic");
        theme("shippingbox", "package-x-generic-symbolic");
        theme("server.rack", "network-server-symbolic");
        theme("network.badge.shield.half.filled", "network-vpn-symbolic");
        theme("gauge.with.dots.needle.67percent", "power-profile-balanced-symbolic");
        theme("person.2.fill", "system-users-symbolic");
        theme("rectangle.portrait.and.arrow.right", "system-log-out-symbolic");
        theme("play.circle.fill", "media-playback-start-symbolic");
        theme("stop.circle.fill", "media-playback-stop-symbolic");
        theme("envelope", "mail-unread-symbolic");
        theme("envelope.fill", "mail-unread-symbolic");
        theme("bell.fill", "preferences-system-notifications-symbolic");
        theme("bell.badge.fill", "preferences-system-notifications-symbolic");
        theme("dot.radiowaves.left.and.right", "network-wireless-symbolic");
        theme("ellipsis.circle", "view-more-horizontal-symbolic");
        theme("flame.fill", "weather-clear-symbolic");
        theme("puzzlepiece.fill", "application-x-addon-symbolic");
        theme("text.alignleft", "format-justify-left-symbolic");
        theme("text.badge.plus", "list-add-symbolic");
        theme("chevron.left.forwardslash.chevron.right", "text-x-generic-symbolic");
        theme("chevron.up.chevron.down", "pan-down-symbolic");
        theme("macwindow", "window-new-symbolic");
        theme("ipad.and.iphone", "phone-symbolic");
        return m;
    }();
    return t;
}

// Has no "theme:" prefix, so loadSource() treats it as a file and the fallback does not depend on
// the desktop's theme.
const QString genericSource = QStringLiteral(":/larkspan/icons/symbols/generic.svg");

// Gives a null icon when a drawing's file is missing. A theme icon can be non-null and still draw
// nothing, which is left for icon() to find out.
QIcon loadSource(const QString &source)
{
    if (source.startsWith(QLatin1String("theme:"))) {
        // Runs once, at the first themed lookup, and changes the icon theme for the whole
        // application. A theme name that becomes empty later is not noticed here.
        static const bool themeReady = [] {
            // Without a desktop session Qt has no icon theme; Adwaita is installed with the app.
            if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
                QIcon::setThemeName(QStringLiteral("Adwaita"));
            // Set even when the desktop has a theme of its own, so that an icon it lacks is looked
            // for in Adwaita before the generic drawing is used.
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
            return true;
        }();
        // The variable exists only so that its initialiser runs once; its value is not needed.
        Q_UNUSED(themeReady);
        // Skips the six characters of "theme:", so "theme:list-add-symbolic" asks for
        // "list-add-symbolic".
        return QIcon::fromTheme(source.mid(6));
    }
    // A QIcon made from a file name is not null even if the file does not exist, so without this
    // check icon() would not see that a drawing is missing.
    if (!QFile::exists(source))
        return {};
    return QIcon(source);
}

} // namespace

QIcon Symbols::icon(const QString &name)
{
    const QString from = source(name);
    QIcon icon = loadSource(from);
    // A theme may lack the icon (drawing it is the only way to tell); our own drawings are always there.
    const bool fromTheme = from.startsWith(QLatin1String("theme:"));
    // The cheap tests come first: the trial drawing at 16 pixels happens only for a theme icon
    // that reports no sizes, and such an icon is kept if it draws.
    if (icon.isNull() || (fromTheme && icon.availableSizes().isEmpty() && icon.pixmap(16).isNull()))
        icon = QIcon(genericSource);
    return icon;
}

// Uses only the shape of the icon, its alpha, and takes the colour wholly from the tint. Painting
// is done in device pixels, and the ratio is attached at the end.
QPixmap Symbols::pixmap(const QString &name, int size, const QColor &tint, qreal dpr)
{
    // Rounds to the nearest whole pixel: size 15 at ratio 1.5 is 22.5 and becomes 23. The minimum
    // of 1 keeps a size of zero from making a null pixmap, which cannot be painted on.
    const int device = std::max(1, int(size * dpr + 0.5));
    // Widgets ask for the same glyph at every repaint: each size and tint is drawn once.
    const QString key = QStringLiteral("larkspan-symbol/%1/%2/%3/%4").arg(name).arg(device).arg(tint.rgba(), 0, 16).arg(dpr);
    // The key holds the ratio as well as the device size, because 16 at 2.0 and 32 at 1.0 are both
    // 32 pixels wide but must carry different ratios. The tint goes in with its alpha, so a faded
    // glyph has its own entry.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap base = icon(name).pixmap(QSize(device, device));
    // icon() has already replaced missing icons; this catches one that is not null but draws
    // nothing at this size.
    if (base.isNull())
        base = QIcon(genericSource).pixmap(QSize(device, device));
    QPixmap out(device, device);
    // A new pixmap's content is undefined, and the tinting below colours whatever has alpha, so
    // the background must start fully transparent.
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed, cached and returned.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centre whatever size the engine gave back.
        const QRect target((device - base.width()) / 2, (device - base.height()) / 2, base.width(), base.height());
        p.drawPixmap(target, base);
        // SourceIn keeps the alpha already painted and replaces the colour: a half-covered edge
        // pixel becomes the tint at half its strength, and an empty pixel stays empty. It must be
        // set after the glyph is drawn.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), tint);
    }
    // Set only now, since a ratio set before painting would scale the painter's coordinates. A 32
    // pixel image at ratio 2.0 then counts as 16 logical pixels.
    out.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, out);
    return out;
}

QIcon Symbols::tinted(const QString &name, const QColor &tint, int size)
{
    QIcon out;
    // One image for each ratio, so the default size of 16 gives images 16 and 32 pixels wide for
    // QIcon to choose from.
    for (const qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = pixmap(name, size, tint, dpr);
        out.addPixmap(pm, QIcon::Normal);
        // QIcon derives the modes it is not given, so Active gets the same image explicitly to
        // keep the exact tint.
        out.addPixmap(pm, QIcon::Active);
        // Disabled is the same tint at half its alpha, in whole numbers: 255 becomes 127.
        QPixmap faded = pixmap(name, size, QColor(tint.red(), tint.green(), tint.blue(), tint.alpha() / 2), dpr);
        out.addPixmap(faded, QIcon::Disabled);
    }
    return out;
}

// The way to tell a missing entry from a mapped one, since the other lookups answer an unknown
// name with the generic symbol. The match is exact and case-sensitive.
bool Symbols::isKnown(const QString &name)
{
    return table().contains(name);
}

QStringList Symbols::knownNames()
{
    // A hash returns its keys in no fixed order; sorting makes the list the same on each run.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString Symbols::source(const QString &name)
{
    return table().value(name, genericSource);
}
