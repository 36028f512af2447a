/*
 * Checks the address handling behind the automations: reading an address from text, telling public
 * from private ones, building a record's full name, and finding the machine's public address. The
 * first four tests feed tables of input to pure functions, so a new rule usually needs just a new
 * row. The PublicIPLookupTest cases instead run the whole lookup against three fake services,
 * which are asked in order until one gives a usable address. The last test covers where the list
 * of services comes from. Results are compared as text, so the normalised spelling is part of what
 * is checked.
 */
#include "AutomationFixture.h"

#include "services/AutomationService.h"
#include "services/IPMonitoringService.h"

#include <chrono>

using namespace std::chrono_literals;

TEST(AutomationAddresses, ParseIPAddressTable)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    // Accepted text comes back trimmed and in normal form: IPv6 is lower-cased and its zeros are
    // compressed. An address with a scope (%eth0), leading zeros, a missing or too large part, or
    // text around it gives nullopt. The NUL row would pass if the text were cut at the first zero
    // character, and the last row starts with an Arabic digit one, which must not count as a
    // digit.
    const Case cases[] = {
        {"203.0.113.9", QString("203.0.113.9")},
        {"  203.0.113.9\n", QString("203.0.113.9")},
        {"2001:DB8:0:0::1", QString("2001:db8::1")},
        {"::ffff:1.2.3.4", QString("::ffff:1.2.3.4")},
        {"fe80::1%eth0", std::nullopt},
        {"001.002.003.004", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3.4 is my address", std::nullopt},
        {"hello", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {QString("1.2.3.4") + QChar(0) + "x", std::nullopt},
        {QStringLiteral("\u0661.2.3.4"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutomationService::parseIPAddress(c.text), c.expected) << c.text.toStdString();
    // The two spellings differ as strings, so the comparison has to work on the parsed address.
    EXPECT_TRUE(sameIPAddress("2001:db8::1", "2001:0db8:0:0:0:0:0:1"));
    EXPECT_FALSE(sameIPAddress("1.2.3.4", "1.2.3.5"));
}

TEST(AutomationAddresses, GlobalUnicastTable)
{
    const std::pair<const char *, bool> cases[] = {
        {"198.51.100.7", true},     {"1.1.1.1", true},          {"9.255.255.255", true}, {"11.0.0.0", true},
        {"100.63.255.255", true},   {"100.128.0.0", true},      {"172.15.255.255", true}, {"172.32.0.0", true},
        {"223.255.255.255", true},  {"2606:4700::1111", true},  {"2001:db8::1", true},
        {"0.0.0.0", false},         {"0.1.2.3", false},         {"10.0.0.5", false},     {"100.64.0.1", false},
        {"127.0.0.1", false},       {"127.255.0.9", false},     {"169.254.10.1", false}, {"172.16.3.4", false},
        {"172.31.255.255", false},  {"192.0.0.8", false},       {"192.168.1.1", false},  {"198.18.0.1", false},
        {"224.0.0.1", false},       {"240.0.0.1", false},       {"255.255.255.255", false},
        {"::", false},              {"::1", false},             {"fe80::1", false},      {"fc00::1", false},
        {"fd12:3456::5", false},    {"ff02::1", false},         {"::ffff:10.0.0.5", false},
        {"::ffff:198.51.100.7", false}, {"64:ff9b::1.2.3.4", false}, {"not an address", false},
    };
    for (const auto &[address, global] : cases)
        EXPECT_EQ(isGlobalUnicastAddress(QString::fromLatin1(address)), global) << address;
}

TEST(AutomationAddresses, ResolveRecordNameTable)
{
    struct Case
    {
        QString name;
        QString expected;
    };
    // Empty text and "@" mean the zone itself. A name equal to the zone in any case gives the
    // zone's own spelling, but a longer name that already ends in the zone keeps the case it was
    // typed in. Anything else gets the zone appended, so "home." ends up with two dots.
    // "notexample.com" shows that the ending must start at a dot.
    const Case cases[] = {
        {"", "example.com"},           {"@", "example.com"},          {"  @ ", "example.com"},
        {"home", "home.example.com"},  {" home ", "home.example.com"}, {"EXAMPLE.com", "example.com"},
        {"Home.Example.COM", "Home.Example.COM"}, {"home.other.org", "home.other.org.example.com"},
        {"home.", "home..example.com"}, {"notexample.com", "notexample.com.example.com"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutomationService::resolveRecordName(c.name, "example.com"), c.expected) << c.name.toStdString();
}

TEST(AutomationAddresses, LookupAnswerTable)
{
    struct Case
    {
        QByteArray body;
        std::optional<QString> expected;
    };
    // A JSON answer may hold IPv4 or IPv6 in a string "ip", while a bare text answer may hold IPv4
    // alone. A number, markup or bytes that are not UTF-8 give nullopt instead of an exception.
    const Case cases[] = {
        {R"({"ip":"198.51.100.7"})", QString("198.51.100.7")},
        {R"({"ip":" 2001:db8::7 "})", QString("2001:db8::7")},
        {R"({"ip":""})", std::nullopt},
        {R"({"ip":"not an address"})", std::nullopt},
        {R"({"ip":1234})", std::nullopt},
        {"203.0.113.9\n", QString("203.0.113.9")},
        {"2001:db8::9", std::nullopt}, // the text service must give IPv4
        {"<html>203.0.113.9</html>", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IPMonitoringService::addressFromAnswer(c.body), c.expected) << c.body.toStdString();
}

class PublicIPLookupTest : public ::testing::Test
{
protected:
    QString lookup()
    {
        // Each call builds a new service, so nothing carries over between lookups. The short
        // timeouts keep the hanging case quick. An exception from the lookup comes out of runSync
        // to the caller, which the last test of this class relies on.
        IPMonitoringService service(fake.urls());
        service.setTimeouts(300ms, 500ms);
        return runSync(service.getCurrentPublicIP());
    }
    FakePublicIPServices fake;
};

TEST_F(PublicIPLookupTest, TheFirstUsableAnswerWinsAndLaterServicesAreNotAsked)
{
    fake.setAnswer(1, FakePublicIPServices::Answer::json("198.51.100.7"));
    EXPECT_EQ(lookup(), "198.51.100.7");
    // The counts show that the services are asked one after another and not all at once.
    EXPECT_EQ(fake.requestCount(2), 0);
    EXPECT_EQ(fake.requestCount(3), 0);
}

TEST_F(PublicIPLookupTest, RefusedThenIPv6FromTheDualStackService)
{
    fake.setAnswer(1, FakePublicIPServices::Answer::refused());
    fake.setAnswer(2, FakePublicIPServices::Answer::json("2001:DB8::5"));
    // The answer was sent in upper case; the lookup returns the normalised form.
    EXPECT_EQ(lookup(), "2001:db8::5");
}

TEST_F(PublicIPLookupTest, HangAndBadAddressFallThroughToTheTextService)
{
    fake.setAnswer(1, FakePublicIPServices::Answer::hang());
    // The JSON is well formed but 999 does not fit in a part of an IPv4 address, so the lookup has
    // to move on just as it does after a timeout.
    fake.setAnswer(2, FakePublicIPServices::Answer::json("999.1.1.1"));
    fake.setAnswer(3, FakePublicIPServices::Answer::text("203.0.113.9\n"));
    EXPECT_EQ(lookup(), "203.0.113.9");
    // A service that hangs is asked once and not tried again within the same lookup.
    EXPECT_EQ(fake.requestCount(1), 1);
}

TEST_F(PublicIPLookupTest, AnErrorStatusWithAnAddressStillCounts)
{
    // The body decides, not the status: a 503 that carries a valid address is taken.
    fake.setAnswer(1, FakePublicIPServices::Answer::raw(503, R"({"ip":"198.51.100.8"})"));
    EXPECT_EQ(lookup(), "198.51.100.8");
}

// An address is a few bytes: a service that sends more than its bound is not read on, even when what it
// sends would read as an address.
TEST_F(PublicIPLookupTest, AnAnswerPastItsBoundIsNotReadAndTheNextServiceIsAsked)
{
    // Spaces after a JSON value are legal, so without the size bound this body would give the
    // first address. Getting the second service's address proves that the size alone rejected it.
    fake.setAnswer(1, FakePublicIPServices::Answer::raw(200, R"({"ip":"198.51.100.7"})" + QByteArray(64 * 1024, ' ')));
    fake.setAnswer(2, FakePublicIPServices::Answer::json("198.51.100.9"));
    EXPECT_EQ(lookup(), "198.51.100.9");
    EXPECT_EQ(fake.requestCount(1), 1);
}

TEST_F(PublicIPLookupTest, NothingUsableFailsWithOneError)
{
    fake.setAnswer(1, FakePublicIPServices::Answer::html());
    fake.setAnswer(2, FakePublicIPServices::Answer::refused());
    // This is a valid address, but the text service has to give IPv4, so each of the three
    // services fails for a different reason.
    fake.setAnswer(3, FakePublicIPServices::Answer::text("2001:db8::1"));
    try {
        lookup();
        FAIL() << "expected a failure";
    } catch (const PublicIPLookupError &error) {
        EXPECT_STREQ(error.what(), "Failed to get public IP from all services");
    }
    // The third service was really reached, so the error comes after the whole list has been
    // tried.
    EXPECT_EQ(fake.requestCount(3), 1);
}

TEST(IPLookupAddresses, AVariableOverridesThemForALoopbackHostOnly)
{
    QStringList fixed;
    for (const char *url : AppConfig::publicIPLookupURLs)
        fixed << QString::fromLatin1(url);
    const std::pair<QString, QStringList> cases[] = {
        {"", fixed},
        {" , ", fixed},
        {"http://127.0.0.1:8793/?format=json, http://[::1]:8794/ip",
         {"http://127.0.0.1:8793/?format=json", "http://[::1]:8794/ip"}},
        {"http://localhost:9/ip", {"http://localhost:9/ip"}},
        // One address elsewhere and the whole list is ignored.
        {"http://127.0.0.1:8793/?format=json,https://lookup.example/ip", fixed},
        {"http://user:pw@127.0.0.1/ip", fixed},
        {"http://127.0.0.1.evil.example/ip", fixed},
        {"file:///etc/hostname", fixed},
        {"not a url", fixed},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(AppConfig::ipLookupURLsFrom(value), expected) << value.toStdString();

    // The default constructor reads the variable, so it must be set before the object is made. It
    // is unset again for the second check and for later tests in the same process.
    qputenv("LARKSPAN_IP_LOOKUP_URLS", "http://127.0.0.1:8795/ip");
    EXPECT_EQ(IPMonitoringService().ipCheckURLs(), QStringList{"http://127.0.0.1:8795/ip"});
    qunsetenv("LARKSPAN_IP_LOOKUP_URLS");
    EXPECT_EQ(IPMonitoringService().ipCheckURLs(), fixed);
}
