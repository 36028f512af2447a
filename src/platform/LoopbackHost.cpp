/*
 * Recognises loopback hosts by their text alone, without a DNS lookup.
 */
#include "platform/LoopbackHost.h"

#include <QHostAddress>
#include <QString>

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // Any other host name parses to a null address, giving false.
    return !address.isNull() && address.isLoopback();
}
