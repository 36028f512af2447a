#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

// `url` at a port of this machine that nothing listens on: a request to it is refused before anything leaves.
// Empty when no port could be had.
inline QUrl atAClosedPort(QUrl url)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    url.setPort(probe.serverPort());
    probe.close();
    return url;
}
