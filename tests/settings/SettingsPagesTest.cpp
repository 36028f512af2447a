/*
 * Tests the settings pages mostly through static functions that take plain values and return what
 * a page shows or accepts, so tables of inputs can reach the edges without a window. Saving an API
 * token is different: its fixture swaps in an in-memory secret store and a fake server, and the
 * test builds the page and awaits save(). That path goes through process-wide state (the keychain
 * service, the client's base URL, the token flag and the status bar), so the loop prepares it
 * afresh for each case.
 */
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/AuthViewModel.h"
#include "views/settings/APIKeySettingsView.h"
#include "views/settings/APIUsageSettingsView.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/UpdateSettingsView.h"
#include "views/updates/AboutView.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

TEST(APIKeySettings, RefreshPutsTheMaskOnlyWhereItBelongs)
{
    const QString mask = APIKeySettingsView::mask();
    // 32 characters in 96 bytes means three UTF-8 bytes for each, as a bullet takes; an ASCII mask
    // would give 32 bytes.
    ASSERT_EQ(mask.size(), 32);
    ASSERT_EQ(mask.toUtf8().size(), 96);
    // With a token stored, the mask replaces the field unless the text mixes bullets with other
    // characters, so "ab•cd" stays. With none stored, a bullet anywhere empties the field: "x•" is
    // cleared while "typed-token" is kept.
    const struct
    {
        bool stored;
        QString field;
        QString expected;
    } cases[] = {
        {true, {}, mask},
        {true, QStringLiteral("typed-token"), mask},
        {true, mask, mask},
        {true, QStringLiteral("ab•cd"), QStringLiteral("ab•cd")},
        {false, {}, {}},
        {false, mask, {}},
        {false, QStringLiteral("typed-token"), QStringLiteral("typed-token")},
        {false, QStringLiteral("x•"), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(APIKeySettingsView::refreshedFieldText(c.stored, c.field), c.expected)
            << c.stored << " " << c.field.toStdString();
}

namespace {

// Gives each test its own server and routes the keychain service to a store in memory, so saving a
// token does not reach the real keyring.
class APIKeySaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_shared<MemorySecretStore>();
        KeychainService::useStoreForTesting(store);
        KeychainService::resetForTesting();
        // This flag lives in Defaults and not in the secret store, so a new store alone would
        // leave it set.
        Defaults::shared().remove(KeychainService::tokenExistsKey);
        CloudflareAPIClient::setBaseURL(server.baseURL());
    }
    void TearDown() override
    {
        KeychainService::resetForTesting();
        Defaults::shared().remove(KeychainService::tokenExistsKey);
    }
    FakeCloudflareServer server;
    std::shared_ptr<MemorySecretStore> store;
};

} // namespace

TEST_F(APIKeySaveTest, SaveReportsTheAwaitedOutcome)
{
    // Each row arranges at most one fault. The token refused by the server has to be the same text
    // that is typed into the field below.
    const struct
    {
        const char *name;
        std::function<void(FakeCloudflareServer &, MemorySecretStore &)> arrange;
        bool succeeds;
        QString toastStart;
    } cases[] = {
        {"accepted", [](FakeCloudflareServer &, MemorySecretStore &) {}, true,
         QStringLiteral("API token saved successfully")},
        {"refused by the API",
         [](FakeCloudflareServer &s, MemorySecretStore &) { s.refuseToken(QStringLiteral("new-token-123")); }, false,
         QStringLiteral("Failed: ")},
        {"refused by the keyring", [](FakeCloudflareServer &, MemorySecretStore &k) { k.failWritesWith(-25293); },
         false, QStringLiteral("Failed: ")},
    };
    for (const auto &c : cases) {
        // GoogleTest has already called this once before the body, and calls TearDown() once more
        // after it, so both must bear being repeated. Here it gives each case a new, empty store.
        SetUp();
        // Has to follow SetUp(), which replaces the store that the fault is set on.
        c.arrange(server, *store);
        auto auth = std::make_shared<AuthViewModel>();
        APIKeySettingsView page(auth);
        // Awaited so that the page has settled on having no token, where the empty field keeps the
        // save button disabled.
        runSync(page.refreshTokenUIState());
        auto *field = page.findChild<QLineEdit *>(QStringLiteral("apiTokenField"));
        auto *save = page.findChild<QAbstractButton *>(QStringLiteral("saveToken"));
        EXPECT_FALSE(save->isEnabled()) << c.name;
        field->setText(QStringLiteral("new-token-123"));
        EXPECT_TRUE(save->isEnabled()) << c.name;
        runSync(page.save());
        ASSERT_TRUE(waitUntil([] { return StatusBarService::shared().message().has_value(); })) << c.name;
        const QString toast = StatusBarService::shared().messageText();
        EXPECT_TRUE(toast.startsWith(c.toastStart)) << c.name << ": " << toast.toStdString();
        EXPECT_EQ(page.hasToken(), c.succeeds) << c.name;
        // After a success the mask replaces the token; after a failure the typed text stays, so it
        // can be tried again.
        EXPECT_EQ(field->text(), c.succeeds ? APIKeySettingsView::mask() : QStringLiteral("new-token-123")) << c.name;
        EXPECT_EQ(auth->isAuthenticated(), c.succeeds) << c.name;
        if (!c.succeeds) {
            // A longer text than the bare prefix means that some reason follows it.
            EXPECT_GT(toast.size(), QStringLiteral("Failed: ").size()) << c.name;
        }
        StatusBarService::shared().hide();
        // The status bar is shared, so the old message must be gone first. Otherwise the wait in
        // the next case would end at once and read this case's toast.
        waitUntil([] { return !StatusBarService::shared().message().has_value(); });
        store->failWritesWith(0);
        // The server object serves all the cases, so without this the refusal from the second one
        // would carry over into the third.
        server.clearFaults();
        TearDown();
    }
}

TEST(APIUsageSettings, RowsAndColours)
{
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    // Taking this away from the largest value gives 2^64 - 1, which does not fit in qint64, so a
    // plain quota minus remaining would overflow in that row.
    constexpr qint64 small = std::numeric_limits<qint64>::min();
    auto info = [](std::optional<qint64> remaining, std::optional<qint64> quota, std::optional<qint64> reset) {
        RateLimitInfo r;
        r.remaining = remaining;
        r.quota = quota;
        r.resetInSeconds = reset;
        return std::optional<RateLimitInfo>(r);
    };
    const struct
    {
        const char *name;
        std::optional<RateLimitInfo> rate;
        // True when neither the remaining count nor the quota is known; a reset time alone does
        // not count as data.
        bool empty;
        // Needs both numbers; with just one of them the page is not empty but this text is absent.
        std::optional<QString> remaining;
        // The used share of the quota in whole percent, rounded: 1200 - 850 = 350, and 350 / 1200
        // is 29.2, shown as 29. A quota of 0 gives 0 instead of a division, and a remaining count
        // below zero is held at 100.
        int used;
        // Judged on the exact numbers and not on the rounded percentage: 200 and 199 left of 1000
        // both show 80, but only 199, which is 80.1 percent used, warns.
        bool warning;
        // Present for a positive number of seconds only, and left out when the display is empty
        // even if a reset time is known.
        std::optional<QString> resetsIn;
    } cases[] = {
        {"nothing yet", std::nullopt, true, std::nullopt, 0, false, std::nullopt},
        {"reset only", info(std::nullopt, std::nullopt, 30), true, std::nullopt, 0, false, std::nullopt},
        {"200 of 1000", info(200, 1000, 42), false, QStringLiteral("200 of 1000 calls"), 80, false, QStringLiteral("42s")},
        {"199 of 1000", info(199, 1000, 42), false, QStringLiteral("199 of 1000 calls"), 80, true, QStringLiteral("42s")},
        {"quota 0", info(0, 0, 5), false, QStringLiteral("0 of 0 calls"), 0, false, QStringLiteral("5s")},
        {"reset 0", info(850, 1200, 0), false, QStringLiteral("850 of 1200 calls"), 29, false, std::nullopt},
        {"reset -1", info(850, 1200, -1), false, QStringLiteral("850 of 1200 calls"), 29, false, std::nullopt},
        {"remaining without quota", info(5, std::nullopt, 9), false, std::nullopt, 0, false, QStringLiteral("9s")},
        {"quota without remaining", info(std::nullopt, 10, std::nullopt), false, std::nullopt, 0, false, std::nullopt},
        {"near 2^63, nothing used", info(big, big, big), false,
         QStringLiteral("9223372036854775807 of 9223372036854775807 calls"), 0, false, QStringLiteral("9223372036854775807s")},
        {"remaining far below zero", info(small, big, small), false,
         QStringLiteral("-9223372036854775808 of 9223372036854775807 calls"), 100, true, std::nullopt},
        {"all used of a huge quota", info(0, big, 1), false, QStringLiteral("0 of 9223372036854775807 calls"), 100, true,
         QStringLiteral("1s")},
    };
    for (const auto &c : cases) {
        const auto shown = APIUsageSettingsView::display(c.rate, APIUsageSettingsView::secondsUntilReset(c.rate));
        EXPECT_EQ(shown.empty, c.empty) << c.name;
        EXPECT_EQ(shown.remaining, c.remaining) << c.name;
        EXPECT_EQ(shown.usedPercent, c.used) << c.name;
        EXPECT_EQ(shown.warning, c.warning) << c.name;
        EXPECT_EQ(shown.resetsIn, c.resetsIn) << c.name;
    }
}

TEST(GeneralSettings, NeverHideTheLastWayBack)
{
    using Icon = GeneralSettingsView::Icon;
    const struct
    {
        Icon icon;
        bool newValue;
        // The menuBar and dock values are the settings before the change. Hiding the tray icon
        // with menuBar true and dock false is refused, since nothing would remain; showing an icon
        // is accepted in every row.
        bool menuBar;
        bool dock;
        bool tray;
        bool accepted;
    } cases[] = {
        {Icon::systemTray, false, true, true, true, true},
        {Icon::systemTray, false, true, false, true, false},
        {Icon::taskbar, false, true, true, true, true},
        {Icon::taskbar, false, false, true, true, false},
        {Icon::systemTray, true, false, false, true, true},
        {Icon::taskbar, true, false, false, true, true},
        // Without a tray the taskbar icon is the only surface left.
        {Icon::taskbar, false, true, true, false, false},
        {Icon::systemTray, false, true, true, false, true},
        {Icon::taskbar, true, true, true, false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GeneralSettingsView::acceptsVisibilityChange(c.icon, c.newValue, c.menuBar, c.dock, c.tray), c.accepted)
            << int(c.icon) << c.newValue << c.menuBar << c.dock << c.tray;
}

TEST(AboutView, BuildLine)
{
    const struct
    {
        // No build, a null string and a build equal to the version all give no line, so the
        // version is not shown twice.
        std::optional<QString> build;
        QString version;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("42"), QStringLiteral("1.0.0"), QStringLiteral("Build 42")},
        {QStringLiteral("1.0.0"), QStringLiteral("1.0.0"), std::nullopt},
        {QString(), QStringLiteral("1.0.0"), std::nullopt},
        {std::nullopt, QStringLiteral("1.0.0"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AboutView::buildLine(c.build, c.version), c.expected);
    // Fixes the length of the list, so adding or dropping a feature means changing this number
    // too.
    EXPECT_EQ(AboutView::features().size(), 6);
    // The year is taken from today's date, so a year written into the notice would fail once it
    // had passed.
    EXPECT_EQ(AboutView::rightsNotice(), QStringLiteral("© %1 The Larkspan Authors").arg(QDate::currentDate().year()));
}

TEST(UpdateSettings, LastCheckLine)
{
    EXPECT_EQ(UpdateSettingsView::lastCheckLine(std::nullopt), QStringLiteral("Not checked yet."));
    // Only the fixed start and the final full stop are checked; the form of the date between them
    // is left open.
    const QString line = UpdateSettingsView::lastCheckLine(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Last checked "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char('.')));
}
