/*
 * Keeps one dark-or-light answer, made of the portal's last known value and an optional override
 * that wins over it. The constructor asks the session bus once, blocking, and then subscribes to
 * the portal's change signal. Both kinds of answer pass through the same unwrapping, and only the
 * value 1 counts as dark. The changed signal goes out when the effective answer differs, not
 * whenever an input does.
 */
#include "platform/DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal answers 0 (no preference), 1 (prefer dark) or 2 (prefer light), sometimes
// wrapped in one or two variants.
std::optional<uint> schemeValue(QVariant v)
{
    // Three rounds bound the unwrapping: a 1 inside two variants takes two rounds to reach, and
    // the third breaks out because a plain number matches neither case.
    for (int depth = 0; depth < 3; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
            continue;
        }
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    const uint value = v.toUInt(&ok);
    // Anything that is not a number gives nullopt, and callers then leave the stored preference as
    // it is.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

DesktopAppearance &DesktopAppearance::shared()
{
    static DesktopAppearance *instance = new DesktopAppearance();
    return *instance;
}

DesktopAppearance::DesktopAppearance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // A short wait: a missing portal answers at once, a hung one must not freeze start-up.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (const auto value = schemeValue(reply.arguments().constFirst()))
            m_portalDark = (*value == 1);
    }
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

bool DesktopAppearance::prefersDark() const
{
    return m_override.value_or(m_portalDark);
}

void DesktopAppearance::setOverride(std::optional<bool> prefersDark)
{
    // The effective answer is compared, so pinning true while the portal already says dark emits
    // nothing.
    const bool before = this->prefersDark();
    m_override = prefersDark;
    if (this->prefersDark() != before)
        emit changed(this->prefersDark());
}

void DesktopAppearance::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    if (const auto v = schemeValue(value.variant()))
        update(*v == 1);
}

void DesktopAppearance::update(bool dark)
{
    // While an override is set, the portal's value is still stored, but both readings give the
    // override, so nothing is emitted until lifting it shows a difference.
    const bool before = prefersDark();
    m_portalDark = dark;
    if (prefersDark() != before)
        emit changed(prefersDark());
}
