/*
 * Keeps colours that were handed to widgets as fixed values in step with the appearance. Each
 * follow function applies its look at once and then again on the appearanceApplied signal, through
 * a connection that ends with the widget or with a keyed holder under it. A plain QColor is first
 * traced back to the accent or a named colour by followingColor, so that it can be looked up anew
 * on each switch.
 */
#include "views/components/AppearanceFollower.h"

#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

void followAppearance(QWidget *widget, std::function<void()> apply)
{
    apply();
    // The widget is the connection's context, so `apply` may hold a plain pointer to it: the
    // connection goes when the widget does.
    QObject::connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, widget,
                     [apply = std::move(apply)] { apply(); });
}

void followAppearance(QWidget *widget, const char *key, std::function<void()> apply)
{
    const QString name = QStringLiteral("appearance:") + QString::fromLatin1(key);
    // Deleting the old holder drops its connection, so the earlier `apply` can't run again over
    // the new one. Searching direct children only leaves a child widget's holder of the same key
    // alone.
    delete widget->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    auto *holder = new QObject(widget);
    holder->setObjectName(name);
    apply();
    QObject::connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, holder,
                     [apply = std::move(apply)] { apply(); });
}

void followPaletteColor(QWidget *widget, QPalette::ColorRole role, DesignSystem::Color color, qreal opacity)
{
    followAppearance(widget, [widget, role, color, opacity] {
        QPalette palette = widget->palette();
        palette.setColor(role, DesignSystem::color(color, opacity));
        widget->setPalette(palette);
    });
}

std::optional<std::pair<DesignSystem::Color, qreal>> namedColorOf(const QColor &color)
{
    const bool dark = DesignSystem::isDark();
    std::optional<std::pair<DesignSystem::Color, qreal>> scaled;
    // The loop treats black as the last entry of the enum; a colour placed after it would not be
    // found.
    for (int i = 0; i <= int(DesignSystem::Color::black); ++i) {
        const auto named = DesignSystem::Color(i);
        const QColor value = DesignSystem::color(named, dark);
        // rgb() leaves the alpha out, so this compares red, green and blue alone; alpha is weighed
        // below.
        if (value.rgb() != color.rgb() || value.alpha() == 0)
            continue;
        if (value.alpha() == color.alpha())
            return std::make_pair(named, 1.0);
        // Only the first fainter match is kept, and the loop goes on because a later entry with
        // the exact alpha wins. A given alpha of 100 against a named 200 yields opacity 0.5.
        if (!scaled && color.alpha() < value.alpha())
            scaled = std::make_pair(named, color.alphaF() / value.alphaF());
    }
    return scaled;
}

std::function<QColor()> followingColor(const QColor &given)
{
    if (!given.isValid())
        return [] { return QColor(); };
    // The accent is tried before the table, so an accent that equals a named colour still follows
    // the preference.
    if (given == UserPreferencesService::shared().getPrimaryColor())
        return [] { return UserPreferencesService::shared().getPrimaryColor(); };
    if (const auto named = namedColorOf(given))
        return [named = *named] { return DesignSystem::color(named.first, named.second); };
    return [given] { return given; };
}

void setFollowingSymbol(QLabel *label, const QString &symbol, int size, const QColor &tint)
{
    // The tint is resolved once, here, against the appearance now in force, so it has to be a
    // colour read in that appearance.
    followAppearance(label, "symbol", [label, symbol, size, tint = followingColor(tint)] {
        label->setPixmap(Symbols::pixmap(symbol, size, tint(), label->devicePixelRatioF()));
    });
}

void setFollowingIcon(QAbstractButton *button, const QString &symbol, const QColor &tint, int size)
{
    followAppearance(button, "icon", [button, symbol, size, tint = followingColor(tint)] {
        button->setIcon(Symbols::tinted(symbol, tint(), size));
    });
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
