/*
 * Takes the listed proxy variables out of the process environment while the object lives and
 * restores them in its destructor.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

// The proxy settings a user may have, saved and cleared for a test, then put back.
class ProxyEnvironment
{
public:
    ProxyEnvironment()
    {
        for (const char *name : names) {
            // A variable set to an empty value counts as set, so it comes back empty rather than
            // unset.
            if (qEnvironmentVariableIsSet(name))
                m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        // Removes what the test itself set, which m_saved alone would not undo.
        for (const char *name : names)
            qunsetenv(name);
        for (const auto &[name, value] : std::as_const(m_saved))
            qputenv(name, value);
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

private:
    static constexpr const char *names[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY", "no_proxy", "NO_PROXY"};
    QList<QPair<const char *, QByteArray>> m_saved;
};
