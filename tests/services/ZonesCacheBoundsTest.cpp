#include "platform/Clock.h"
#include "services/ZonesCacheService.h"

#include "models/BoundedText.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The zones cache keeps only what the list may act on: a zone whose name or id is past the API's limit is left
// out (cut, it would name another zone), and a status is kept as far as a screen shows one. The file stays small
// whatever a server sent.
TEST(ZonesCacheBoundsTest, ServerTextsPastTheirBoundsLeaveTheFileSmall)
{
    QTemporaryDir dir;
    ManualClock clock;
    ZonesCacheService cache(dir.path(), clock, [] { return QStringLiteral("machine"); });
    const QString huge(1'000'000, QLatin1Char('a'));
    Zone longName;
    longName.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    longName.name = huge + QStringLiteral(".example");
    longName.status = QStringLiteral("active");
    Zone longStatus;
    longStatus.id = QStringLiteral("fedcba9876543210fedcba9876543210");
    longStatus.name = QStringLiteral("example.com");
    longStatus.status = huge;
    Zone longId = longStatus;
    longId.id = huge;
    longId.name = QStringLiteral("example.org");

    cache.saveZones({longName, longStatus, longId}, 3, std::nullopt, std::nullopt, QStringLiteral("token"));
    EXPECT_LT(QFileInfo(cache.filePath()).size(), 8 * 1024);
    const auto page = cache.loadCachedZones(std::nullopt, std::nullopt, QStringLiteral("token"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->zones.size(), 1);
    EXPECT_EQ(page->zones[0].name, QStringLiteral("example.com"));
    EXPECT_LE(page->zones[0].status.size(), BoundedText::fieldChars);
    EXPECT_EQ(page->totalCount, 3); // as the server gave it
}
