// The installer download: names in the Downloads folder, the verified transfer from a
// loopback HTTPS server, and the background thread.
#include "update/download.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <thread>

#include "update/digest.h"
#include "update/update_support.h"

namespace quelmora::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelmora::testing::HttpReply;
using quelmora::testing::HttpRequestSeen;
using quelmora::testing::HttpsServer;
using quelmora::testing::read_text;
using quelmora::testing::ScopedEnv;
using quelmora::testing::TempDir;
using quelmora::testing::write_text;

// Exercises the installer download, from choosing a file name to finishing on a background thread.
// The name tests use temporary folders and environment variables alone. The transfer tests share a
// fixture with a loopback HTTPS server, one generated body and a request whose digest matches it;
// a test changes one side, downloads, then checks the outcome and the folder listing. That listing
// includes hidden files, so a leftover temporary shows up, and it is sorted because directory
// iteration has no fixed order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Characters are replaced, not bytes: the rocket takes four bytes in UTF-8 yet gives one
// underscore, so with the space before it the name gets two. Letters and digits of other scripts
// stay, separators do not, and an empty name or a lone ".." becomes "_" instead of naming nothing
// or the parent folder.
TEST(DownloadNames, CleansEveryCharacterButLettersDigitsDotsUnderscoresAndHyphens) {
    struct Case {
        const char* name;
        const char* clean;
    };
    // The literal with the invalid byte is split because \xff directly followed by b would be read
    // as one longer hex escape.
    for (auto [name, clean] : {Case{"Quelmora_Setup_1.3.0.exe", "Quelmora_Setup_1.3.0.exe"},
                               Case{"Quelmora Setup/1.3:0?.exe", "Quelmora_Setup_1.3_0_.exe"},
                               Case{"..\\..\\Windows\\x.exe", ".._.._Windows_x.exe"},
                               Case{"Instalación-ñ_1.exe", "Instalación-ñ_1.exe"},
                               Case{"版本١٢٣.exe", "版本١٢٣.exe"},
                               Case{"a\xff" "b.exe", "a_b.exe"},
                               Case{"nuevo 🚀.exe", "nuevo__.exe"},
                               Case{"..", "_"},
                               Case{"", "_"}}) {
        EXPECT_EQ(clean_file_name(name), clean) << name;
    }
    EXPECT_EQ(installer_file_name("1.3.0"), "Quelmora_Setup_1.3.0.exe");
}

// The steps depend on their order, since each lookup sees what the earlier ones left in the
// folder: a file under the plain name moves the answer to _1, and a folder under that name moves
// it to _2.
TEST(DownloadNames, ATakenNameGetsTheNextNumberBeforeTheExtension) {
    TempDir dir;
    const fs::path folder = dir.root();
    EXPECT_EQ(free_path_in(folder, "Quelmora_Setup_1.3.0.exe"), folder / "Quelmora_Setup_1.3.0.exe");
    write_text(folder / "Quelmora_Setup_1.3.0.exe", "a");
    EXPECT_EQ(free_path_in(folder, "Quelmora_Setup_1.3.0.exe"), folder / "Quelmora_Setup_1.3.0_1.exe");
    fs::create_directory(folder / "Quelmora_Setup_1.3.0_1.exe");  // a folder takes the name too
    EXPECT_EQ(free_path_in(folder, "Quelmora_Setup_1.3.0.exe"), folder / "Quelmora_Setup_1.3.0_2.exe");
    write_text(folder / "LEEME", "a");
    EXPECT_EQ(free_path_in(folder, "LEEME"), folder / "LEEME_1");
    // The leading dot of a hidden name does not start an extension, so the number goes at the end.
    write_text(folder / ".oculto", "a");
    EXPECT_EQ(free_path_in(folder, ".oculto"), folder / ".oculto_1");
    write_text(folder / "Setup_1.0.exe", "a");
    EXPECT_EQ(free_path_in(folder, "Setup 1.0.exe"), folder / "Setup_1.0_1.exe");  // cleaned first
}

// USERPROFILE comes before HOME. HOME has a Downloads folder from the start, so the first check
// also shows that a profile without one still wins over it.
TEST(DownloadNames, TheDownloadsFolderOfTheUserProfileOrHome) {
    TempDir dir;
    const fs::path profile = dir.root() / "perfil", home = dir.root() / "casa";
    fs::create_directories(profile);
    fs::create_directories(home / "Downloads");
    ScopedEnv home_env("HOME", home.string());
    {
        ScopedEnv p("USERPROFILE", profile.string());
        EXPECT_EQ(downloads_folder(), profile);  // no Downloads inside: the profile itself
        fs::create_directory(profile / "Downloads");
        EXPECT_EQ(downloads_folder(), profile / "Downloads");
        write_text(profile / "Downloads" / "Quelmora_Setup_2.0.exe", "a");
        EXPECT_EQ(downloads_destination("Quelmora_Setup_2.0.exe"), profile / "Downloads" / "Quelmora_Setup_2.0_1.exe");
    }
    ScopedEnv p("USERPROFILE", std::nullopt);
    EXPECT_EQ(downloads_folder(), home / "Downloads");
}

// Explorer takes "/select," and the path as one argument, with no space after the comma. The test
// only inspects the command, so the paths need not exist.
TEST(DownloadNames, TheFileManagerIsAskedToSelectTheFile) {
    {
        ScopedEnv root("SystemRoot", "/sistema");
        auto c = select_in_file_manager_command("/descargas/Quelmora_Setup_1.3.0.exe");
        EXPECT_EQ(c.program, fs::path("/sistema") / "explorer.exe");
        EXPECT_EQ(c.argument, "/select,/descargas/Quelmora_Setup_1.3.0.exe");
    }
    ScopedEnv root("SystemRoot", std::nullopt);
    EXPECT_EQ(select_in_file_manager_command("x").program, fs::path("C:\\Windows") / "explorer.exe");
}

// The i / 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// (33536 + 36) & 0xff = 36. Swapped blocks of that size would therefore show in the comparison.
std::string installer_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 7) & 0xff);
    return s;
}

// The members depend on their declaration order: folder_ and server_ are built from dir_, so dir_
// must come before them. It also outlives the server, because destruction runs the other way
// round.
class InstallerDownload : public ::testing::Test {
protected:
    // Both spellings of the variable are set so that a proxy configured on the machine does not
    // take the loopback requests. By the time the body runs the server exists, and serve({})
    // replaces its empty first reply with the installer.
    InstallerDownload() : no_proxy_("no_proxy", "127.0.0.1"), no_proxy_upper_("NO_PROXY", "127.0.0.1") {
        fs::create_directories(folder_);
        serve({});
    }
    // Whatever body the caller sets is overwritten with installer_, so a test only chooses how it
    // is delivered. The handler keeps its own copy of the reply and may outlive the caller's.
    void serve(HttpReply reply) {
        reply.body = installer_;
        server_.set_handler([reply](const HttpRequestSeen&) { return reply; });
    }
    // A request that succeeds as it stands: the digest is that of the served body and ca_file lets
    // the client accept the server's certificate. Tests change single fields of the returned copy.
    DownloadRequest request() const {
        DownloadRequest r;
        r.url = server_.base_url() + "/instaladores/Quelmora_Setup_1.3.0.exe";
        r.folder = folder_;
        r.file_name = "Quelmora_Setup_1.3.0.exe";
        r.expected_sha256 = sha256_hex(installer_);
        r.ca_file = server_.ca_file();
        r.timeout = 5s;
        return r;
    }

    ScopedEnv no_proxy_, no_proxy_upper_;
    TempDir dir_;
    // The name matters: tests that point USERPROFILE at the root of dir_ expect the background
    // download to end up in this folder.
    fs::path folder_ = dir_.root() / "Downloads";
    // Longer than the 300'000 bytes the interrupted replies are set to send, so those stop
    // partway.
    std::string installer_ = installer_bytes(700'000);
    HttpsServer server_{dir_, [](const HttpRequestSeen&) { return HttpReply{}; }};
};

TEST_F(InstallerDownload, StreamsVerifiesAndPublishesUnderTheInstallersName) {
    auto r = request();
    for (auto& c : r.expected_sha256) c = char(std::toupper(static_cast<unsigned char>(c)));  // any capitals
    std::vector<std::uint64_t> received;
    std::optional<std::uint64_t> expected;
    // The first argument is the running total, not the size of the latest piece; the second is the
    // full size, which this reply announces.
    r.progress = [&](std::uint64_t got, std::optional<std::uint64_t> size) {
        received.push_back(got);
        expected = size;
    };
    auto outcome = download_file(r);
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    EXPECT_EQ(outcome.path, folder_ / "Quelmora_Setup_1.3.0.exe");
    EXPECT_EQ(read_text(outcome.path), installer_);
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"Quelmora_Setup_1.3.0.exe"});
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), installer_.size());
    EXPECT_EQ(expected, installer_.size());
    // Differences of neighbouring totals give the piece sizes, the first one measured from 0. Each
    // must bring something and stay within DOWNLOAD_CHUNK, which shows the body was streamed and
    // not reported in one go at the end.
    for (std::size_t i = 0; i < received.size(); ++i) {
        std::uint64_t piece = received[i] - (i ? received[i - 1] : 0);
        EXPECT_GT(piece, 0u);
        EXPECT_LE(piece, DOWNLOAD_CHUNK);
    }
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/instaladores/Quelmora_Setup_1.3.0.exe");
    EXPECT_EQ(seen[0].headers["user-agent"], "Quelmora/1.2.1");
}

TEST_F(InstallerDownload, AnEarlierInstallerIsKeptAndTheNewOneNumbered) {
    write_text(folder_ / "Quelmora_Setup_1.3.0.exe", "anterior");
    auto outcome = download_file(request());
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    EXPECT_EQ(outcome.path, folder_ / "Quelmora_Setup_1.3.0_1.exe");
    EXPECT_EQ(read_text(folder_ / "Quelmora_Setup_1.3.0.exe"), "anterior");
    EXPECT_EQ(read_text(outcome.path), installer_);
}

// std::launch::async forces real threads; with the default policy both calls could be deferred and
// run one after the other inside get(). Either download may win the plain name, so the test checks
// only that the paths differ and that both names exist.
TEST_F(InstallerDownload, TwoDownloadsAtOnceTakeTwoNames) {
    auto a = std::async(std::launch::async, [&] { return download_file(request()); });
    auto b = std::async(std::launch::async, [&] { return download_file(request()); });
    auto ra = a.get(), rb = b.get();
    ASSERT_TRUE(ra.ok && rb.ok) << ra.detail << rb.detail;
    EXPECT_NE(ra.path, rb.path);
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"Quelmora_Setup_1.3.0.exe", "Quelmora_Setup_1.3.0_1.exe"}));
}

// Every failure leaves the Downloads folder as it was: no installer under its name, no
// partial file anywhere.
struct FailureCase {
    const char* name;
    HttpReply::Mode mode;
    int status;
    bool wrong_digest;
    bool plain_http;
    DownloadFailure failure;
    // Last and with a default, so only the case that leaves out the length has to give it.
    bool content_length = true;
};
// googletest finds this by overload lookup and prints the case's name in reports instead of the
// raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// TEST_P needs a fixture with a parameter; a class of its own leaves the plain TEST_F tests
// without one.
class InstallerDownloadFailure : public InstallerDownload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallerDownloadFailure, LeavesNothingBehind) {
    const auto& c = GetParam();
    HttpReply reply;
    reply.mode = c.mode;
    reply.status = c.status;
    reply.sent_bytes = 300'000;
    reply.content_length = c.content_length;
    serve(reply);
    // A file of the user's own must survive the clean-up, so the expected listing is this name and
    // not an empty folder.
    write_text(folder_ / "otro.txt", "del usuario");
    auto r = request();
    r.timeout = 1s;  // only the stalled and silent servers wait for it
    if (c.wrong_digest) r.expected_sha256 = sha256_hex("otro instalador");
    // Same port, but without TLS. The server must see no request at all in this case.
    if (c.plain_http) r.url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/Quelmora_Setup_1.3.0.exe";
    auto outcome = download_file(r);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(int(outcome.failure), int(c.failure)) << outcome.detail;
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"otro.txt"});
    // One request even for the interrupted and error replies: a failed download is not retried.
    EXPECT_EQ(server_.requests().size(), c.plain_http ? 0u : 1u);
}

// The 404 and 500 replies carry the right body too, so it is the status alone that makes them
// fail. The lambda turns each name into the test's suffix, which must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, InstallerDownloadFailure,
    ::testing::Values(FailureCase{"wrong_digest", HttpReply::Mode::normal, 200, true, false, DownloadFailure::digest_mismatch},
                      FailureCase{"cut_off", HttpReply::Mode::cut_off, 200, false, false, DownloadFailure::transfer},
                      // Nothing in the transfer tells this one from a complete body: the digest does.
                      FailureCase{"cut_off_without_length", HttpReply::Mode::cut_off, 200, false, false,
                                  DownloadFailure::digest_mismatch, false},
                      FailureCase{"stalled_read", HttpReply::Mode::stall, 200, false, false, DownloadFailure::transfer},
                      FailureCase{"never_answers", HttpReply::Mode::hang, 200, false, false, DownloadFailure::transfer},
                      FailureCase{"not_found", HttpReply::Mode::normal, 404, false, false, DownloadFailure::transfer},
                      FailureCase{"server_error", HttpReply::Mode::normal, 500, false, false, DownloadFailure::transfer},
                      FailureCase{"plain_http", HttpReply::Mode::normal, 200, false, true, DownloadFailure::transfer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerDownload, WithoutADigestNothingIsDownloaded) {
    for (const char* digest : {"", "  ", "abc", "zz"}) {
        auto r = request();
        r.expected_sha256 = digest;
        // "zz" only marks this case: the digest used has the right length of 64 but no hex digits,
        // while "abc" fails by its length.
        if (std::string(digest) == "zz") r.expected_sha256 = std::string(64, 'z');
        auto outcome = download_file(r);
        EXPECT_FALSE(outcome.ok) << digest;
        EXPECT_EQ(int(outcome.failure), int(DownloadFailure::unverifiable)) << digest;
    }
    // The refusal comes before any traffic: the server saw nothing and no temporary was created.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(InstallerDownload, ABodyLongerThanItsBoundIsRefusedAsItArrives) {
    struct Case {
        const char* name;
        bool content_length;
    } cases[] = {{"announced", true}, {"unannounced", false}};
    for (const auto& c : cases) {
        HttpReply reply;
        reply.content_length = c.content_length;
        serve(reply);
        auto r = request();
        // One byte too few: 699'999 for a body of 700'000. With a length announced the excess is
        // known at once; without one it shows only while counting, and the total reported must
        // still not pass the bound.
        r.max_bytes = installer_.size() - 1;
        std::uint64_t most = 0;
        r.progress = [&](std::uint64_t got, std::optional<std::uint64_t>) { most = got; };
        auto outcome = download_file(r);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(int(outcome.failure), int(DownloadFailure::too_large)) << c.name;
        EXPECT_LE(most, r.max_bytes) << c.name;
        if (c.content_length) EXPECT_EQ(most, 0u) << c.name;  // refused before the first byte is kept
        EXPECT_TRUE(names_in(folder_).empty()) << c.name;
    }
    // Exactly the bound is accepted.
    serve({});
    auto r = request();
    r.max_bytes = installer_.size();
    EXPECT_TRUE(download_file(r).ok);
}

TEST_F(InstallerDownload, TheWholeTransferHasATimeLimit) {
    // Each read comes in time, but the transfer as a whole does not end.
    HttpReply reply;
    reply.mode = HttpReply::Mode::stall;
    reply.sent_bytes = 300'000;
    serve(reply);
    auto r = request();
    // The read limit is far above the total one, so only the total can end this within a second.
    // Both limits give the same failure kind, which is why the detail text is checked as well.
    r.timeout = 30s;
    r.total_timeout = 1s;
    auto outcome = download_file(r);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(int(outcome.failure), int(DownloadFailure::transfer));
    // Given up by the whole transfer's limit (ours or libcurl's), not by a read's.
    EXPECT_TRUE(outcome.detail == "request took longer than allowed" || outcome.detail == "Timeout was reached")
        << outcome.detail;
    EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(InstallerDownload, TemporariesOfAKilledDownloadAreSwept) {
    // What a killed download leaves: a temporary nobody writes to any more.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // A temporary is named with a leading dot, the file name, twelve lowercase hex digits and
    // .part. The second one belongs to another file, and is swept all the same.
    const std::vector<std::string> own = {".Quelmora_Setup_1.3.0.exe.0123456789ab.part", ".x.exe.ffffffffffff.part"};
    const std::vector<std::string> others = {
        ".Quelmora_Setup_1.3.0.exe.0123456789AB.part",  // not our token
        "Quelmora_Setup_1.3.0.exe.0123456789ab.part",   // not hidden
        ".Quelmora_Setup_1.3.0.exe.0123456789ab.tmp",   // not a download's
        "foto.jpg.part"};
    for (const auto& name : own) write_text(folder_ / name, "a medias");
    for (const auto& name : others) write_text(folder_ / name, "del usuario");
    // The times are set after writing, since a write would renew them. The others are aged as
    // well, so what keeps them is their name and not their age.
    for (const auto& name : own) fs::last_write_time(folder_ / name, old_time);
    for (const auto& name : others) fs::last_write_time(folder_ / name, old_time);
    // Its name matches the pattern, so only its recent write time keeps it from being swept.
    write_text(folder_ / ".Quelmora_Setup_1.3.0.exe.aaaaaaaaaaaa.part", "en curso");  // a live one
    for (const auto& name : own) EXPECT_TRUE(is_download_temporary_name(name)) << name;
    for (const auto& name : others) EXPECT_FALSE(is_download_temporary_name(name)) << name;

    auto outcome = download_file(request());
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    std::vector<std::string> expected = others;
    expected.push_back(".Quelmora_Setup_1.3.0.exe.aaaaaaaaaaaa.part");
    expected.push_back("Quelmora_Setup_1.3.0.exe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder_), expected);
}

TEST_F(InstallerDownload, RunsOnItsOwnNamedThreadOnlyInThePackagedExecutable) {
    // The background download takes no folder from the caller; this makes the user's Downloads
    // folder the same as folder_.
    ScopedEnv profile("USERPROFILE", dir_.root().string());
    UpdateSettings settings = quelmora::testing::settings_for(server_);
    nlohmann::json doc = {{"version", "1.3.0"},
                          {"url", server_.base_url() + "/Quelmora_Setup_1.3.0.exe"},
                          {"sha256", sha256_hex(installer_)}};
    auto manifest = UpdateManifest::from_json(doc);

    // Differs from settings in one flag, so the refusal can only come from that. The manifests
    // below then lack a usable address, a version or a digest, and none of these calls reaches the
    // server.
    UpdateSettings not_packaged = settings;
    not_packaged.packaged_windows = false;
    EXPECT_FALSE(start_installer_download(manifest, not_packaged, {}, {}));
    auto no_url = UpdateManifest::from_json({{"version", "1.3.0"}, {"url", " "}});
    EXPECT_FALSE(start_installer_download(no_url, settings, {}, {}));
    auto no_version = UpdateManifest::from_json({{"url", "https://d.example/s.exe"}});
    EXPECT_FALSE(start_installer_download(no_version, settings, {}, {}));
    auto no_digest = UpdateManifest::from_json({{"version", "1.3.0"}, {"url", server_.base_url() + "/s.exe"}});
    EXPECT_FALSE(start_installer_download(no_digest, settings, {}, {}));
    EXPECT_TRUE(server_.requests().empty());

    std::promise<std::pair<DownloadOutcome, std::string>> done;
    // Atomic because the download thread counts while the test thread reads.
    std::atomic<int> progress_calls{0};
    ASSERT_TRUE(start_installer_download(
        manifest, settings, [&](std::uint64_t, std::optional<std::uint64_t>) { ++progress_calls; },
        [&](const DownloadOutcome& outcome) {
            // Read inside the callback, because it runs on the download thread. Linux allows 15
            // characters plus the terminator, and "quelmora-update" uses all 15, so a longer name
            // would not fit.
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            done.set_value({outcome, name});
        }));
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    auto [outcome, thread_name] = future.get();
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    EXPECT_EQ(outcome.path, folder_ / "Quelmora_Setup_1.3.0.exe");
    EXPECT_EQ(read_text(outcome.path), installer_);
    EXPECT_EQ(thread_name, "quelmora-update");
    EXPECT_GT(progress_calls.load(), 0);
}

TEST_F(InstallerDownload, TheManifestsSizeBoundsTheDownload) {
    ScopedEnv profile("USERPROFILE", dir_.root().string());
    UpdateSettings settings = quelmora::testing::settings_for(server_);
    // The manifest's size acts as an inclusive bound: 699'999 ends in too_large, 700'000 is
    // accepted.
    for (std::uint64_t size : {std::uint64_t(installer_.size() - 1), std::uint64_t(installer_.size())}) {
        nlohmann::json doc = {{"version", "1.3.0"},
                              {"url", server_.base_url() + "/Quelmora_Setup_1.3.0.exe"},
                              {"sha256", sha256_hex(installer_)},
                              {"size", size}};
        // A new promise for each round, as one can be fulfilled only once.
        std::promise<DownloadOutcome> done;
        ASSERT_TRUE(start_installer_download(UpdateManifest::from_json(doc), settings, {},
                                             [&](const DownloadOutcome& outcome) { done.set_value(outcome); }));
        auto future = done.get_future();
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
        auto outcome = future.get();
        EXPECT_EQ(outcome.ok, size == installer_.size()) << size << " " << outcome.detail;
        if (!outcome.ok) EXPECT_EQ(int(outcome.failure), int(DownloadFailure::too_large));
    }
}

}  // namespace
}  // namespace quelmora::update
