#pragma once

#include <QString>

// What the build was configured with: the build number, the update feed and the maker's links.
namespace BuildInfo {
QString buildNumber();
// Empty when the build has no feed.
QString updateFeedURL();
QString websiteURL();
QString supportEmail();
QString privacyURL();
QString termsURL();
} // namespace BuildInfo
