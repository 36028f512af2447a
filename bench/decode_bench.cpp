// Strict decoding against a bare parse of the same bytes: the strict decoder must not cost more than
// twice what QJsonDocument::fromJson alone costs. Prints the ratio after the runs.

#include <benchmark/benchmark.h>

#include "models/DNSRecord.h"
#include "models/JsonDecoder.h"
#include "models/Zone.h"

#include <QJsonDocument>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Builds one page of DNS records as JSON text, with every variation derived from the index, so
// each run parses identical bytes. The fields cycle at different periods (type 5, TTL 3, comment
// 4, tags 7), which mixes their combinations across the records.
QByteArray dnsRecordsResponse(int count)
{
    QByteArray out = R"({"success":true,"errors":[],"messages":[],"result":[)";
    const char *types[] = {"A", "AAAA", "CNAME", "MX", "TXT"};
    for (int i = 0; i < count; ++i) {
        // The comma goes before every element but the first, since strict JSON allows none after
        // the last.
        if (i)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        const char *type = types[i % 5];
        // The offset keeps the hex part at seven digits, so ids are unique and equally long: i =
        // 10 gives 100000a plus the fixed tail.
        out += R"({"id":")" + QByteArray::number(0x1000000 + i, 16) + R"(9f2b6c1d4e8a7b3c5d6e7f80)";
        out += R"(","type":")" + QByteArray(type) + R"(","name":"host)" + n + R"(.example.com","content":")";
        out += (i % 5 == 0 ? "192.0.2." + QByteArray::number(i % 250) : "target" + n + ".example.net");
        out += R"(","proxiable":true,"proxied":)" + QByteArray(i % 2 ? "true" : "false");
        out += R"(,"ttl":)" + QByteArray(i % 3 ? "1" : "3600");
        // Only the MX entries carry this key, so the decoder meets it absent as well as present;
        // the comment below is instead present but null in three of four records.
        if (i % 5 == 3)
            out += R"(,"priority":10)";
        out += R"(,"locked":false,"zone_id":"023e105f4ecef8ad9ca31a8372d0c353","zone_name":"example.com")";
        out += R"(,"created_on":"2024-05-01T10:00:00.123456Z","modified_on":"2024-05-02T11:30:00.654321Z")";
        out += R"(,"comment":)" + (i % 4 ? QByteArray("null") : "\"record " + n + "\"");
        out += R"(,"tags":[)" + QByteArray(i % 7 == 0 ? "\"env:prod\",\"team:web\"" : "") + "]";
        out += R"(,"meta":{"auto_added":false,"managed_by_apps":false,"source":"primary"},"settings":{}})";
    }
    // The totals repeat the element count, so the envelope describes a single complete page.
    out += R"(],"result_info":{"page":1,"per_page":)" + QByteArray::number(count) + R"(,"count":)"
        + QByteArray::number(count) + R"(,"total_count":)" + QByteArray::number(count) + R"(,"total_pages":1}})";
    return out;
}

// Same scheme as dnsRecordsResponse, but with larger, more nested elements; only the id, name and
// status change with the index.
QByteArray zonesResponse(int count)
{
    QByteArray out = R"({"success":true,"errors":[],"messages":[],"result":[)";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"id":")" + QByteArray::number(0x2000000 + i, 16) + R"(0c353e105f4ecef8ad9ca31a)";
        // Every ninth zone from index 0 is pending: 0, 9, 18 and so on.
        out += R"(","name":"site)" + n + R"(.example.com","status":")" + QByteArray(i % 9 ? "active" : "pending");
        out += R"(","paused":false,"type":"full","development_mode":0,)";
        out += R"("name_servers":["bob.ns.cloudflare.com","lola.ns.cloudflare.com"],"original_name_servers":null,)";
        out += R"("original_registrar":null,"original_dnshost":null,"modified_on":"2024-05-02T11:30:00.654321Z",)";
        out += R"("created_on":"2024-05-01T10:00:00.123456Z","activated_on":"2024-05-01T10:05:00.000000Z",)";
        out += R"("meta":{"step":2,"custom_certificate_quota":0,"page_rule_quota":3,"phishing_detected":false},)";
        out += R"("owner":{"id":null,"type":"user","email":null},"account":{"id":"01a7362d577a6c3019a474fd6f485823",)";
        out += R"("name":"Main"},"tenant":{"id":null,"name":null},"tenant_unit":{"id":null},)";
        out += R"("permissions":["#dns_records:edit","#dns_records:read","#zone:read"],)";
        out += R"("plan":{"id":"0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee","name":"Free Website","price":0,"currency":"USD",)";
        out += R"("frequency":"","is_subscribed":false,"can_subscribe":false,"legacy_id":"free"}})";
    }
    out += R"(],"result_info":{"page":1,"per_page":)" + QByteArray::number(count) + R"(,"count":)"
        + QByteArray::number(count) + R"(,"total_count":)" + QByteArray::number(count) + R"(,"total_pages":1}})";
    return out;
}

// Built on the first call and kept until exit, so both DNS benchmarks read the same buffer. The
// count must match the check in BM_StrictDecode_DNSRecords.
const QByteArray &dnsBytes()
{
    static const QByteArray bytes = dnsRecordsResponse(10000);
    return bytes;
}

// The count must match the check in BM_StrictDecode_Zones.
const QByteArray &zoneBytes()
{
    static const QByteArray bytes = zonesResponse(1000);
    return bytes;
}

void BM_BareParse_DNSRecords(benchmark::State &state)
{
    // The parsed document is a temporary, so freeing it is timed too, as the envelope's
    // destruction is in the strict loop. DoNotOptimize keeps the compiler from dropping the unused
    // result.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(dnsBytes()));
    state.SetBytesProcessed(state.iterations() * dnsBytes().size());
}

void BM_StrictDecode_DNSRecords(benchmark::State &state)
{
    for (auto _ : state) {
        const auto envelope = decodeJson<DNSRecordsResponse>(dnsBytes());
        // A decode that lost records would look fast, so a wrong count marks the benchmark as
        // failed.
        if (envelope.result.size() != 10000)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * dnsBytes().size());
}

void BM_BareParse_Zones(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(zoneBytes()));
    state.SetBytesProcessed(state.iterations() * zoneBytes().size());
}

void BM_StrictDecode_Zones(benchmark::State &state)
{
    for (auto _ : state) {
        const auto envelope = decodeJson<ZonesResponse>(zoneBytes());
        if (envelope.result.size() != 1000)
            state.SkipWithError("wrong zone count");
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * zoneBytes().size());
}

// Both sides of a pair need the same unit, because the reporter stores times scaled to it. An
// added argument or thread count would extend the reported name, and main would no longer find it.
BENCHMARK(BM_BareParse_DNSRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictDecode_DNSRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse_Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictDecode_Zones)->Unit(benchmark::kMillisecond);

// Keeps the mean CPU time per iteration of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Aggregate rows such as mean or stddev are left out. With repetitions, each one
            // overwrites the last under the same name.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of argv, so whatever remains is unrecognized and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Build the inputs before anything is timed.
    std::printf("DNS records response: %lld bytes, zones response: %lld bytes\n", qlonglong(dnsBytes().size()),
                qlonglong(zoneBytes().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::pair<const char *, const char *> pairs[] = {
        {"BM_StrictDecode_DNSRecords", "BM_BareParse_DNSRecords"},
        {"BM_StrictDecode_Zones", "BM_BareParse_Zones"},
    };
    std::printf("\n");
    for (const auto &[strict, bare] : pairs) {
        const auto s = reporter.times.find(strict);
        const auto b = reporter.times.find(bare);
        // A benchmark filter can leave out one side of a pair; that pair is then skipped.
        if (s == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            continue;
        // With 30 ms strict and 20 ms bare this gives 1.50, within the target.
        const double ratio = s->second / b->second;
        std::printf("ratio %s / %s = %.2f (target <= 2.00%s)\n", strict, bare, ratio,
                    ratio > 2.0 ? ", ABOVE TARGET" : "");
    }
    // A ratio above the target is only printed; the exit code stays 0.
    return 0;
}
