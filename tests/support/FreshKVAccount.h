#pragma once

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/KVExpiryMarks.h"
#include "support/FakeCloudflareServer.h"

// The app pointed at `server`, which gets the account "acc1"; no expiry mark an earlier test wrote is left in the
// settings for the next to read.
inline void forgetKVExpiryMarks()
{
    Defaults::shared().remove(KVExpiryMarks::settingsKey);
    KVExpiryMarks::shared().reload();
}

inline void startOnAFreshKVAccount(FakeCloudflareServer &server)
{
    CloudflareAPIClient::setBaseURL(server.baseURL());
    server.addAccount("Main", "acc1");
    forgetKVExpiryMarks();
}
