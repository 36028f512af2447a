#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

// The desktop's colour-scheme preference, read from the XDG desktop portal
// (org.freedesktop.appearance color-scheme) over the session bus. Without a portal the
// desktop counts as light. Changes announced by the portal are followed.
class DesktopAppearance : public QObject
{
    Q_OBJECT
public:
    static DesktopAppearance &shared();

    bool prefersDark() const;

    // Tests pin the answer (nullopt returns to the portal's value).
    void setOverride(std::optional<bool> prefersDark);

signals:
    void changed(bool prefersDark);

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    DesktopAppearance();
    void update(bool dark);

    bool m_portalDark = false;
    std::optional<bool> m_override;
};
