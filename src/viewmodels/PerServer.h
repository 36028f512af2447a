#pragma once

#include "networking/CloudflareAPIClient.h"

#include <QUrl>

// A value kept for as long as the app runs that belongs to the server it was sent to: another API base starts
// with an empty one. `Owner` keeps two values of one type apart.
template <typename Owner, typename T>
T &perServer()
{
    static T value;
    static QUrl sentTo;
    if (sentTo != CloudflareAPIClient::baseURL()) {
        value = T();
        sentTo = CloudflareAPIClient::baseURL();
    }
    return value;
}
