/*
 * Turns build-time macros into strings the program can ask for at run time. Each macro must expand
 * to a string literal, because QStringLiteral needs one, so changing a value means recompiling.
 */
#include "config/BuildInfo.h"

#ifndef LARKSPAN_BUILD_NUMBER
// The #ifndef around each default lets a definition from the build win.
#define LARKSPAN_BUILD_NUMBER ""
#endif
#ifndef LARKSPAN_UPDATE_FEED_URL
#define LARKSPAN_UPDATE_FEED_URL ""
#endif
#ifndef LARKSPAN_WEBSITE_URL
#define LARKSPAN_WEBSITE_URL "https://larkspan.app"
#endif
#ifndef LARKSPAN_SUPPORT_EMAIL
#define LARKSPAN_SUPPORT_EMAIL "support@larkspan.app"
#endif
#ifndef LARKSPAN_PRIVACY_URL
#define LARKSPAN_PRIVACY_URL "https://larkspan.app/privacy"
#endif
#ifndef LARKSPAN_TERMS_URL
#define LARKSPAN_TERMS_URL "https://larkspan.app/terms"
#endif

namespace BuildInfo {
QString buildNumber() { return QStringLiteral(LARKSPAN_BUILD_NUMBER); }
QString updateFeedURL() { return QStringLiteral(LARKSPAN_UPDATE_FEED_URL); }
QString websiteURL() { return QStringLiteral(LARKSPAN_WEBSITE_URL); }
QString supportEmail() { return QStringLiteral(LARKSPAN_SUPPORT_EMAIL); }
QString privacyURL() { return QStringLiteral(LARKSPAN_PRIVACY_URL); }
QString termsURL() { return QStringLiteral(LARKSPAN_TERMS_URL); }
} // namespace BuildInfo
