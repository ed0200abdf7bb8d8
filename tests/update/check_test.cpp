// The update check against a real HTTPS server on loopback.
#include "update/check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "update/records.h"
#include "update/update_support.h"

namespace quelmora::update {
namespace {

using namespace std::chrono_literals;
using quelmora::testing::HttpReply;
using quelmora::testing::HttpRequestSeen;
using quelmora::testing::HttpsServer;
using quelmora::testing::ScopedEnv;
using quelmora::testing::TempDir;
using quelmora::testing::write_text;

// Tests the update check from the request to the resulting status, against an HTTPS server on
// 127.0.0.1. A test sets the server's reply with serve, may write an installation id or an
// acknowledged token into the data folder, and then calls check, which reads the settings and the
// folder as they are at that moment. The tests of redirects, certificates and timeouts change the
// handler or the settings instead. The last tests need no server: they call the bucket, flag and
// manifest functions directly.
class ManifestCheck : public ::testing::Test {
protected:
    // Both spellings of the proxy exception name the loopback address, so that a proxy set in the
    // environment does not come between the check and the server.
    ManifestCheck() : no_proxy_("no_proxy", "127.0.0.1"), no_proxy_upper_("NO_PROXY", "127.0.0.1") {
        std::filesystem::create_directories(data_);
    }

    // Serves `body` with `status` for every request.
    void serve(std::string body, int status = 200) {
        // The handler keeps its own copies, because it runs after serve has returned. Calling
        // serve again replaces the reply but not the list of requests seen.
        server_.set_handler([body, status](const HttpRequestSeen&) {
            HttpReply r;
            r.status = status;
            r.body = body;
            r.headers = {{"Content-Type", "application/json"}};
            return r;
        });
    }
    void set_id(const std::string& id) { write_text(data_ / INSTALLATION_ID_FILENAME, id + "\n"); }
    void acknowledge(const std::string& token) { write_force_ack(data_, token); }
    UpdateCheck check() { return check_remote_update_status(settings_, data_); }

    // The order matters: members are built from top to bottom, and data_ and server_ need dir_,
    // while settings_ needs server_. They are destroyed in reverse, so the server goes before its
    // folder.
    ScopedEnv no_proxy_, no_proxy_upper_;
    TempDir dir_;
    std::filesystem::path data_ = dir_.root() / "data";
    HttpsServer server_{dir_, [](const HttpRequestSeen&) { return HttpReply{}; }};
    UpdateSettings settings_ = quelmora::testing::settings_for(server_);
};

// A usable "sha256" member, which every manifest that offers an update needs.
#define DIGEST R"("sha256":"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855")"

struct StatusCase {
    const char* name;
    const char* manifest;
    const char* acknowledged;  // "" = none
    UpdateStatus status;
};
// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class UpdateStatusTable : public ManifestCheck, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(UpdateStatusTable, GivesTheStatusOfTheManifest) {
    const auto& c = GetParam();
    set_id(quelmora::testing::ID_BUCKET_64);
    // Tests the first character, which is the terminator for "", so no record is written in that
    // case.
    if (*c.acknowledged) acknowledge(c.acknowledged);
    serve(c.manifest);
    auto result = check();
    EXPECT_EQ(status_name(result.status), status_name(c.status));
    // A manifest comes back with these four statuses. With invalid_manifest and fetch_error the
    // result must hold none.
    bool with_manifest = c.status == UpdateStatus::current || c.status == UpdateStatus::available ||
                         c.status == UpdateStatus::rollout_pending || c.status == UpdateStatus::unverifiable;
    EXPECT_EQ(result.manifest.has_value(), with_manifest);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, UpdateStatusTable,
    ::testing::Values(
        StatusCase{"same_version", R"({"version":"1.2.1","url":"https://d.example/s.exe"})", "", UpdateStatus::current},
        StatusCase{"older_without_url", R"({"version":"1.2.0"})", "", UpdateStatus::current},
        StatusCase{"shorter_equal_prefix", R"({"version":"1.2","url":"https://d.example/s.exe"})", "",
                   UpdateStatus::current},
        StatusCase{"newer", "{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe"})", "", UpdateStatus::available},
        StatusCase{"newer_v_prefix_blanks", "{" DIGEST R"(,"version":"  v1.10.0 ","url":" https://d.example/s.exe "})", "",
                   UpdateStatus::available},
        StatusCase{"longer_sequence", "{" DIGEST R"(,"version":"1.2.1.0","url":"https://d.example/s.exe"})", "",
                   UpdateStatus::available},
        StatusCase{"newer_without_url", R"({"version":"1.3.0"})", "", UpdateStatus::invalid_manifest},
        StatusCase{"newer_blank_url", R"({"version":"1.3.0","url":"   "})", "", UpdateStatus::invalid_manifest},
        StatusCase{"no_version", R"({"url":"https://d.example/s.exe"})", "", UpdateStatus::invalid_manifest},
        StatusCase{"blank_version", R"({"version":"  ","url":"https://d.example/s.exe"})", "",
                   UpdateStatus::invalid_manifest},
        StatusCase{"staged_out", R"({"version":"1.3.0","url":"https://d.example/s.exe","rollout_percent":0})", "",
                   UpdateStatus::rollout_pending},
        StatusCase{"forced_same_version",
                   "{" DIGEST R"(,"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":"T1"})",
                   "", UpdateStatus::available},
        StatusCase{"forced_acknowledged",
                   R"({"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":" T1 "})",
                   "T1", UpdateStatus::current},
        StatusCase{"forced_other_token_acknowledged",
                   "{" DIGEST R"(,"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":"yes","force_token":"T2"})",
                   "T1", UpdateStatus::available},
        StatusCase{"forced_older_and_staged_out",
                   "{" DIGEST R"(,"version":"1.0","url":"https://d.example/s.exe","force_reinstall":1,"force_token":"T1","rollout_percent":0})",
                   "", UpdateStatus::available},
        StatusCase{"forced_without_token",
                   R"({"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":"  "})", "",
                   UpdateStatus::current},
        StatusCase{"forced_flag_off_text",
                   R"({"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":"no","force_token":"T1"})", "",
                   UpdateStatus::current},
        StatusCase{"forced_flag_false",
                   R"({"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":false,"force_token":"T1"})",
                   "", UpdateStatus::current},
        StatusCase{"forced_without_url", R"({"version":"1.2.1","force_reinstall":"On","force_token":"T1"})", "",
                   UpdateStatus::invalid_manifest},
        StatusCase{"newer_without_digest", R"({"version":"1.3.0","url":"https://d.example/s.exe"})", "",
                   UpdateStatus::unverifiable},
        StatusCase{"newer_short_digest", R"({"version":"1.3.0","url":"https://d.example/s.exe","sha256":"e3b0c442"})",
                   "", UpdateStatus::unverifiable},
        StatusCase{"newer_digest_not_hex",
                   R"({"version":"1.3.0","url":"https://d.example/s.exe","sha256":")"
                   "zzb0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" R"("})",
                   "", UpdateStatus::unverifiable},
        StatusCase{"forced_without_digest",
                   R"({"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":"T1"})",
                   "", UpdateStatus::unverifiable},
        StatusCase{"staged_out_without_digest", R"({"version":"1.3.0","url":"https://d.example/s.exe","rollout_percent":0})",
                   "", UpdateStatus::rollout_pending},
        StatusCase{"not_json", R"({"version":"1.3.0",)", "", UpdateStatus::fetch_error},
        StatusCase{"json_array", R"([{"version":"1.3.0","url":"https://d.example/s.exe"}])", "",
                   UpdateStatus::fetch_error},
        StatusCase{"json_text", R"("1.3.0")", "", UpdateStatus::fetch_error},
        StatusCase{"empty_body", "", "", UpdateStatus::fetch_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestCheck, ErrorStatusesAreFetchErrors) {
    for (int status : {404, 500, 503}) {
        // The body is a well-formed manifest, so only the HTTP status can cause the fetch error.
        serve(R"({"version":"1.3.0","url":"https://d.example/s.exe"})", status);
        EXPECT_EQ(check().status, UpdateStatus::fetch_error) << status;
    }
}

TEST_F(ManifestCheck, SendsItsHeadersAndTheTimeParameter) {
    serve(R"({"version":"1.2.1"})");
    // The two extra slashes must not reach the request: the pattern below allows a single one
    // before the file name.
    settings_.base_url = server_.base_url() + "//";
    auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    ASSERT_EQ(check().status, UpdateStatus::current);
    auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].headers["user-agent"], "Quelmora/1.2.1");
    EXPECT_EQ(seen[0].headers["cache-control"], "no-cache, no-store");
    EXPECT_EQ(seen[0].headers["pragma"], "no-cache");
    std::smatch m;
    // Stops the test when nothing matches, since m[1] is read next. The match points into
    // seen[0].target, so `seen` has to stay alive.
    ASSERT_TRUE(std::regex_match(seen[0].target, m, std::regex(R"(/dovra_update\.json\?_t=(\d+))"))) << seen[0].target;
    long long t = std::stoll(m[1]);
    // The parameter is in whole seconds, so it may equal either bound when everything happens
    // within one second.
    EXPECT_GE(t, before.count());
    EXPECT_LE(t, after.count());
}

TEST_F(ManifestCheck, AnAddressWithAQueryGetsTheTimeAfterAnAmpersand) {
    EXPECT_EQ(manifest_request_url("https://h.example/dovra_update.json", 1700000000),
              "https://h.example/dovra_update.json?_t=1700000000");
    EXPECT_EQ(manifest_request_url("https://h.example/dovra_update.json?canal=beta", 1700000000),
              "https://h.example/dovra_update.json?canal=beta&_t=1700000000");

    serve(R"({"version":"1.2.1"})");
    // The file name is added at the end of the base address even when that has a query, so it
    // lands behind "canal=beta". The question mark already there is what turns the separator into
    // an ampersand.
    settings_.base_url = server_.base_url() + "/actualizar?canal=beta";
    ASSERT_EQ(check().status, UpdateStatus::current);
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::regex_match(seen[0].target, std::regex(R"(/actualizar\?canal=beta/dovra_update\.json&_t=\d+)")))
        << seen[0].target;
}

TEST_F(ManifestCheck, AServerThatNeverAnswersTimesOut) {
    server_.set_handler([](const HttpRequestSeen&) {
        HttpReply r;
        r.mode = HttpReply::Mode::hang;
        return r;
    });
    // Shortened so that the test waits about a second for the server that hangs. The single
    // request seen afterwards shows that a timeout is not tried again.
    settings_.fetch_timeout = 1s;
    EXPECT_EQ(check().status, UpdateStatus::fetch_error);
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ManifestCheck, RedirectsAreFollowedOverHttpsOnly) {
    std::string to_https = server_.base_url() + "/real.json";
    // Differs from to_https in the scheme alone, so a refusal can only come from that.
    std::string to_http = "http://127.0.0.1:" + std::to_string(server_.port()) + "/real.json";
    std::string location;
    // `location` is captured by reference, so assigning it below changes the redirect without a
    // new handler.
    server_.set_handler([&location](const HttpRequestSeen& seen) {
        HttpReply r;
        if (seen.target.starts_with("/real.json")) {
            r.body = "{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe"})";
        } else {
            r.status = 302;
            r.headers = {{"Location", location}};
        }
        return r;
    });
    location = to_https;
    EXPECT_EQ(check().status, UpdateStatus::available);
    // One request for the manifest and one for the address it was sent on to. The count runs on,
    // so the refused redirect below adds just its first request.
    EXPECT_EQ(server_.requests().size(), 2u);
    location = to_http;
    EXPECT_EQ(check().status, UpdateStatus::fetch_error);
    EXPECT_EQ(server_.requests().size(), 3u);  // the plain address was never asked
}

// Three connections that must fail, each for its own reason, while a manifest that would be
// offered is waiting. The last check uses the unchanged settings and gets the update, which shows
// that the earlier failures were not due to the manifest.
TEST_F(ManifestCheck, OnlyHttpsWithATrustedCertificateForTheHost) {
    serve("{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe"})");
    UpdateSettings plain = settings_;
    plain.base_url = "http://127.0.0.1:" + std::to_string(server_.port());
    EXPECT_EQ(check_remote_update_status(plain, data_).status, UpdateStatus::fetch_error);

    UpdateSettings untrusted = settings_;
    untrusted.ca_file = "";  // the system's authorities do not know the test authority
    EXPECT_EQ(check_remote_update_status(untrusted, data_).status, UpdateStatus::fetch_error);

    TempDir other_dir;
    // This server's certificate names another host than the loopback address it is reached at,
    // though its manifest is usable.
    HttpsServer other_host(other_dir, [](const HttpRequestSeen&) {
        HttpReply r;
        r.body = "{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe"})";
        return r;
    }, "DNS:actualizaciones.example");
    EXPECT_EQ(check_remote_update_status(quelmora::testing::settings_for(other_host), data_).status,
              UpdateStatus::fetch_error);

    EXPECT_TRUE(server_.requests().empty());  // nothing was asked over plain http or an untrusted channel
    EXPECT_EQ(check().status, UpdateStatus::available);
}

TEST_F(ManifestCheck, InvalidUtf8IsReplacedNotRefused) {
    // An ordinary literal and not a raw one, because \xff has to become a single byte, one that
    // cannot occur in UTF-8.
    serve("{" DIGEST ",\"version\":\"1.3.0\",\"url\":\"https://d.example/s.exe\",\"published_at\":\"2026-01-02T03:04:05Z\xff\"}");
    auto result = check();
    ASSERT_EQ(result.status, UpdateStatus::available);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; the rest of the text is
    // kept.
    EXPECT_EQ(result.manifest->published_at, "2026-01-02T03:04:05Z\xEF\xBF\xBD");
}

TEST_F(ManifestCheck, TheManifestMembersAreTrimmed) {
    // "ABC" is no usable digest, so this looks at the manifest's members and not at the status.
    // Only the outer blanks go; the capitals stay.
    serve(R"({"version":" 1.3.0 ","url":" https://d.example/s.exe ","sha256":" ABC ","published_at":" 2026-01-02T03:04:05Z "})");
    auto result = check();
    ASSERT_TRUE(result.manifest);
    EXPECT_EQ(result.manifest->version, "1.3.0");
    EXPECT_EQ(result.manifest->url, "https://d.example/s.exe");
    EXPECT_EQ(result.manifest->sha256, "ABC");
    EXPECT_EQ(result.manifest->published_at, "2026-01-02T03:04:05Z");
}

TEST_F(ManifestCheck, AConsumedNoticeAcknowledgesTheForcedReinstall) {
    serve("{" DIGEST R"(,"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":"abc-1"})");
    EXPECT_EQ(check().status, UpdateStatus::available);
    // The notice carries the same token as the manifest. Consuming it returns the version and
    // records the token as acknowledged, so the same manifest no longer forces a reinstall.
    write_text(data_ / UPDATE_NOTICE_FILENAME, R"({"version":"1.2.1","published_at":"","force_token":"abc-1"})");
    EXPECT_EQ(consume_update_completed_notice(data_), "1.2.1");
    EXPECT_EQ(check().status, UpdateStatus::current);
}

TEST_F(ManifestCheck, TheStartupCheckOffersOnlyAnAvailableUpdateInThePackagedExecutable) {
    serve("{" DIGEST R"(,"version":"1.2.1","url":"https://d.example/s.exe","force_reinstall":true,"force_token":"T9"})");
    UpdateSettings elsewhere = settings_;
    // Outside the packaged executable the answer is given before any request is sent.
    elsewhere.packaged_windows = false;
    EXPECT_FALSE(startup_update_offer(elsewhere, data_));
    EXPECT_TRUE(server_.requests().empty());  // not even asked

    auto offer = startup_update_offer(settings_, data_);
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->forced_pending);
    EXPECT_EQ(offer->manifest.version, "1.2.1");

    serve("{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe"})");
    offer = startup_update_offer(settings_, data_);
    ASSERT_TRUE(offer);
    EXPECT_FALSE(offer->forced_pending);

    // One manifest for each status that offers nothing: in order, current, invalid_manifest,
    // fetch_error, unverifiable and rollout_pending. At startup they all end the same way, with no
    // offer.
    for (const char* quiet : {R"({"version":"1.2.1"})", R"({"version":"1.3.0"})", "[]",
                              R"({"version":"1.3.0","url":"https://d.example/s.exe"})",
                              R"({"version":"1.3.0","url":"https://d.example/s.exe","rollout_percent":0})"}) {
        serve(quiet);
        EXPECT_FALSE(startup_update_offer(settings_, data_)) << quiet;
    }
}

// The staged release: the percentage as the manifest gives it, against the buckets of
// two installations (4 and 64 for version 1.3.0).
struct RolloutCase {
    const char* name;
    const char* percent;  // the member's JSON value; nullptr = absent
    bool bucket_4_included;
    bool bucket_64_included;
};
void PrintTo(const RolloutCase& c, std::ostream* os) { *os << c.name; }

class UpdateRollout : public ManifestCheck, public ::testing::WithParamInterface<RolloutCase> {};

// An installation is included when its bucket is below the percentage: 4 still leaves out bucket
// 4, and 5 lets it in. Both installations see the same manifest, and only the id file changes
// between the checks.
TEST_P(UpdateRollout, OffersTheVersionToTheBucketsBelowThePercentage) {
    const auto& c = GetParam();
    std::string manifest = "{" DIGEST R"(,"version":"1.3.0","url":"https://d.example/s.exe")";
    // Pasted in as raw JSON, so a case can also give a text, null or a list.
    if (c.percent) manifest += std::string(R"(,"rollout_percent":)") + c.percent;
    manifest += "}";
    serve(manifest);
    for (auto [id, included] : {std::pair{quelmora::testing::ID_BUCKET_4, c.bucket_4_included},
                                std::pair{quelmora::testing::ID_BUCKET_64, c.bucket_64_included}}) {
        set_id(id);
        EXPECT_EQ(status_name(check().status),
                  status_name(included ? UpdateStatus::available : UpdateStatus::rollout_pending))
            << id;
    }
}

// Numbers are cut, not rounded: 64.9 counts as 64 and leaves out bucket 64, while 65.1 counts as
// 65 and lets it in. A text is read when it holds a whole number, with or without blanks around
// it. A value that cannot be read, such as the text "2.7", null or a list, sets no limit, just
// like an absent member. Values below 0 and above 100 act as nobody and everybody.
INSTANTIATE_TEST_SUITE_P(Percentages, UpdateRollout,
                         ::testing::Values(RolloutCase{"zero", "0", false, false},
                                           RolloutCase{"negative", "-5", false, false},
                                           RolloutCase{"four", "4", false, false},
                                           RolloutCase{"five", "5", true, false},
                                           RolloutCase{"twenty", "20", true, false},
                                           RolloutCase{"sixty_five", "65", true, true},
                                           RolloutCase{"hundred", "100", true, true},
                                           RolloutCase{"over_hundred", "250", true, true},
                                           RolloutCase{"absent", nullptr, true, true},
                                           RolloutCase{"text_35", R"("35")", true, false},
                                           RolloutCase{"text_with_blanks", R"(" 35 ")", true, false},
                                           RolloutCase{"fraction_cut_to_2", "2.7", false, false},
                                           RolloutCase{"fraction_cut_to_64", "64.9", true, false},
                                           RolloutCase{"fraction_cut_to_65", "65.1", true, true},
                                           RolloutCase{"text_fraction_unreadable", R"("2.7")", true, true},
                                           RolloutCase{"text_unreadable", R"("pronto")", true, true},
                                           RolloutCase{"null_unreadable", "null", true, true},
                                           RolloutCase{"list_unreadable", "[10]", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bucket depends on both the id and the version, so an installation that waits for one release
// may be early for another. For the digest quoted below, 0x729db563 is 1922938211, and its
// remainder by 100 is 11.
TEST(UpdateBucket, MatchesTheDigestWorkedOutByHand) {
    EXPECT_EQ(rollout_bucket(quelmora::testing::ID_BUCKET_4, "1.3.0"), 4);
    EXPECT_EQ(rollout_bucket(quelmora::testing::ID_BUCKET_64, "1.3.0"), 64);
    // Another version shuffles the buckets: SHA-256("0123…cdef|2.0") starts 729db563, bucket 11.
    EXPECT_EQ(rollout_bucket(quelmora::testing::ID_BUCKET_4, "2.0"), 11);
}

// With an empty id there is no bucket to compare, so the installation is let in despite the 20
// percent. Bucket 64 is left out at 20, unless the third argument is true.
TEST(UpdateBucket, AnUnknownInstallationIsIncluded) {
    auto m = UpdateManifest::from_json(nlohmann::json::parse(R"({"version":"1.3.0","rollout_percent":20})"));
    EXPECT_TRUE(included_in_rollout(m, "", false));
    EXPECT_FALSE(included_in_rollout(m, quelmora::testing::ID_BUCKET_64, false));
    EXPECT_TRUE(included_in_rollout(m, quelmora::testing::ID_BUCKET_64, true));
}

// Texts are trimmed and compared without regard to case, and count as set only for words such as
// "true", "1", "yes" and "on"; "si" does not. Other values go by whether they are zero or empty:
// 0.5 and [0] are set, while 0, [], {} and null are not. An absent member is not set.
TEST(UpdateFlag, ReadsTextsAndTruthyValues) {
    struct Case {
        const char* value;
        bool set;
    };
    for (auto [value, set] : {Case{R"(" TRUE ")", true}, Case{R"("1")", true}, Case{R"("Yes")", true},
                              Case{R"("on")", true}, Case{R"("si")", false}, Case{R"("")", false},
                              Case{"true", true}, Case{"false", false}, Case{"2", true}, Case{"0", false},
                              Case{"0.5", true}, Case{"[]", false}, Case{"[0]", true}, Case{"{}", false},
                              Case{R"({"a":1})", true}, Case{"null", false}}) {
        auto doc = nlohmann::json::parse(std::string(R"({"f":)") + value + "}");
        EXPECT_EQ(member_flag(doc, "f"), set) << value;
    }
    EXPECT_FALSE(member_flag(nlohmann::json::object(), "f"));
}

// A size counts only as a positive whole number, given as a number or as a text of digits with
// blanks around it. Zero, negatives, fractions, "7e5" and null leave it without a value, as does
// an absent member.
TEST(UpdateManifestMembers, SizeAndDigest) {
    struct Case {
        nlohmann::json size;
        std::optional<std::uint64_t> expected;
    } sizes[] = {{700000, 700000}, {" 700000 ", 700000}, {0, std::nullopt},   {-5, std::nullopt},
                 {1.5, std::nullopt}, {"7e5", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& c : sizes)
        EXPECT_EQ(UpdateManifest::from_json({{"version", "1.3.0"}, {"size", c.size}}).size, c.expected) << c.size;
    EXPECT_FALSE(UpdateManifest::from_json({{"version", "1.3.0"}}).size);

    // A digest is verifiable with exactly 64 hex digits in either case, after trimming. The last
    // three cases each miss by one thing: 8 digits, 65 digits, and a "g" in first place.
    struct Digest {
        const char* sha256;
        bool verifiable;
    } digests[] = {{"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", true},
                   {" E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855 ", true},
                   {"", false},
                   {"e3b0c442", false},
                   {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b8550", false},
                   {"g3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", false}};
    for (const auto& d : digests)
        EXPECT_EQ(UpdateManifest::from_json({{"version", "1.3.0"}, {"sha256", d.sha256}}).verifiable(), d.verifiable)
            << d.sha256;
}

}  // namespace
}  // namespace quelmora::update
