// The update's files in the data folder: the folder itself, the installer's notice, the
// two records byte for byte, and the installation's identifier.
#include "update/records.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/paths.h"
#include "update/check.h"
#include "update/update_support.h"

namespace quelmora::update {
namespace {

namespace fs = std::filesystem;
using quelmora::testing::read_text;
using quelmora::testing::ScopedEnv;
using quelmora::testing::TempDir;
using quelmora::testing::write_text;

// The order is checked from the strongest source to the weakest, each in its own scope so that
// ScopedEnv puts the old values back before the next step. HOME is redirected for the whole test,
// so the last fallback lands in the temporary folder and not in the real home of whoever runs it.
TEST(DataFolder, ComesFromQuelmoraDataThenAppdataThenHome) {
    TempDir dir;
    // Two levels that the test never creates, so the directory check passes only if missing
    // parents are made too.
    const std::string own = (dir.root() / "propia" / "anidada").string();
    const std::string appdata = (dir.root() / "roaming").string();
    const std::string home = (dir.root() / "casa").string();
    ScopedEnv home_env("HOME", home);
    {
        ScopedEnv data("QUELMORA_DATA", own), app("APPDATA", appdata);
        EXPECT_EQ(appdata_quelmora(), fs::path(own));
        EXPECT_TRUE(fs::is_directory(own));
    }
    {
        // An empty QUELMORA_DATA must count as not set, and the folder name is then appended to
        // APPDATA; the first source is used as it stands.
        ScopedEnv data("QUELMORA_DATA", ""), app("APPDATA", appdata);
        EXPECT_EQ(appdata_quelmora(), fs::path(appdata) / "Quelmora");
        EXPECT_TRUE(fs::is_directory(fs::path(appdata) / "Quelmora"));
    }
    {
        ScopedEnv data("QUELMORA_DATA", std::nullopt), app("APPDATA", std::nullopt);
        EXPECT_EQ(appdata_quelmora(), fs::path(home) / "Quelmora");
        EXPECT_TRUE(fs::is_directory(fs::path(home) / "Quelmora"));
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder. The
// helpers only compose paths; a file exists only once a test or the code under test writes it.
class UpdateNotice : public ::testing::Test {
protected:
    fs::path notice() const { return dir_.root() / UPDATE_NOTICE_FILENAME; }
    fs::path applied() const { return dir_.root() / UPDATE_LAST_APPLIED_FILENAME; }
    fs::path ack() const { return dir_.root() / UPDATE_FORCE_ACK_FILENAME; }
    TempDir dir_;
};

struct NoticeCase {
    const char* name;
    const char* notice;
    // No value means the call must return nothing, which can go together with an expected
    // acknowledgement record.
    std::optional<std::string> version;
    const char* applied_record;  // nullptr = not written
    const char* ack_record;      // nullptr = not written
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NoticeCase. Failures then show the case name.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class UpdateNoticeForms : public UpdateNotice, public ::testing::WithParamInterface<NoticeCase> {};

// One call must return the version, delete the notice and write the records. The deletion is
// expected in every case, even for an empty notice, and the records are compared byte for byte,
// final newline included.
TEST_P(UpdateNoticeForms, RecordsWhatTheNoticeSaysAndDeletesIt) {
    const auto& c = GetParam();
    write_text(notice(), c.notice);
    EXPECT_EQ(consume_update_completed_notice(dir_.root()), c.version);
    EXPECT_FALSE(fs::exists(notice()));
    if (c.applied_record)
        EXPECT_EQ(read_text(applied()), c.applied_record);
    else
        EXPECT_FALSE(fs::exists(applied()));
    if (c.ack_record)
        EXPECT_EQ(read_text(ack()), c.ack_record);
    else
        EXPECT_FALSE(fs::exists(ack()));
    // With the notice gone, a second call has nothing to report, so a completed update is
    // announced once.
    EXPECT_EQ(consume_update_completed_notice(dir_.root()), std::nullopt);  // read once
}

// Values are trimmed before use: " 1.3.0 " is recorded as 1.3.0, while a version of " " counts as
// missing, so json_token_only leaves an acknowledgement but no applied record. Text that does not
// parse as JSON is taken whole as the version: broken_json lacks its closing brace, so the trimmed
// text itself is returned and its quotes are escaped in the record. The stray byte 0xFF becomes
// U+FFFD, written EF BF BD. Case names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, UpdateNoticeForms,
    ::testing::Values(
        NoticeCase{"json",
                   "\n {\"version\": \" 1.3.0 \", \"published_at\": \"2026-01-02T03:04:05Z\", \"force_token\": \" f-9 \"}\r\n",
                   "1.3.0", "{\"version\":\"1.3.0\",\"published_at\":\"2026-01-02T03:04:05Z\"}\n",
                   "{\"force_token\":\"f-9\"}\n"},
        NoticeCase{"json_without_token", R"({"version":"1.3.0","published_at":"2026-01-02T03:04:05Z"})", "1.3.0",
                   "{\"version\":\"1.3.0\",\"published_at\":\"2026-01-02T03:04:05Z\"}\n", nullptr},
        NoticeCase{"json_token_only", R"({"force_token":"f-9","version":" "})", std::nullopt, nullptr,
                   "{\"force_token\":\"f-9\"}\n"},
        NoticeCase{"json_non_ascii", "{\"version\":\"1.3.0-señal\",\"published_at\":\"mañana \\\"tarde\\\"\"}",
                   "1.3.0-señal", "{\"version\":\"1.3.0-señal\",\"published_at\":\"mañana \\\"tarde\\\"\"}\n",
                   nullptr},
        NoticeCase{"plain", "  1.3.0\n", "1.3.0", "{\"version\":\"1.3.0\",\"published_at\":\"\"}\n", nullptr},
        NoticeCase{"broken_json", "{\"version\": \"1.3.0\"\n", "{\"version\": \"1.3.0\"",
                   "{\"version\":\"{\\\"version\\\": \\\"1.3.0\\\"\",\"published_at\":\"\"}\n", nullptr},
        NoticeCase{"invalid_utf8", "1.3.0\xff", "1.3.0\xEF\xBF\xBD",
                   "{\"version\":\"1.3.0\xEF\xBF\xBD\",\"published_at\":\"\"}\n", nullptr},
        NoticeCase{"empty", " \n", std::nullopt, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateNotice, NoNoticeGivesNothingAndWritesNothing) {
    EXPECT_EQ(consume_update_completed_notice(dir_.root()), std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir_.root()));
}

// Calls the form without a folder argument, which must find the folder through QUELMORA_DATA.
TEST_F(UpdateNotice, TheNoticeIsTakenFromTheUsersDataFolder) {
    ScopedEnv data("QUELMORA_DATA", dir_.root().string());
    write_text(notice(), "2.0.0");
    EXPECT_EQ(consume_update_completed_notice(), "2.0.0");
    EXPECT_EQ(read_text(applied()), "{\"version\":\"2.0.0\",\"published_at\":\"\"}\n");
}

// A regular file stands where the folder should be, so creating anything beneath it fails whatever
// the user's rights; a read-only folder would not stop root. Both writers must swallow the failure
// and leave the file's content alone.
TEST_F(UpdateNotice, AnUnwritableDataFolderIsIgnored) {
    const fs::path not_a_folder = dir_.root() / "archivo";
    write_text(not_a_folder, "x");
    EXPECT_NO_THROW(write_last_applied(not_a_folder, "1.3.0", ""));
    EXPECT_NO_THROW(write_force_ack(not_a_folder, "t"));
    EXPECT_EQ(read_text(not_a_folder), "x");
}

TEST_F(UpdateNotice, ABlankTokenIsNotWritten) {
    write_force_ack(dir_.root(), "   ");
    EXPECT_FALSE(fs::exists(ack()));
}

TEST_F(UpdateNotice, TheAcknowledgedTokenReadsEmptyWhenMissingOrMalformed) {
    EXPECT_EQ(acknowledged_force_token(dir_.root()), "");
    // In order: cut-off JSON, an array, a bare string, an object without the key, and a null
    // value. None may throw or yield a token.
    for (const char* text : {"{", "[\"t\"]", "\"t\"", "{\"otro\":\"t\"}", "{\"force_token\":null}"}) {
        write_text(ack(), text);
        EXPECT_EQ(acknowledged_force_token(dir_.root()), "") << text;
    }
    // Reading trims as well, so " t-1 " comes back as "t-1".
    write_text(ack(), "{\"force_token\":\" t-1 \"}\n");
    EXPECT_EQ(acknowledged_force_token(dir_.root()), "t-1");
}

TEST(InstallationId, IsRandomKeptAndStable) {
    TempDir a, b;
    auto first = installation_id(a.root());
    // Stops the test here if there is no identifier, since the lines below dereference it.
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(installation_id(a.root()), first);
    // The file ends with a newline that the returned identifier does not carry.
    EXPECT_EQ(read_text(a.root() / INSTALLATION_ID_FILENAME), *first + "\n");
    auto other = installation_id(b.root());
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *first);  // made at random, not from the machine or the user
    // Only the identifier file is left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(a.root())) names.push_back(e.path().filename().string());
    // Comparing the whole list makes any leftover, such as a temporary file, fail the test. With a
    // single expected name, the unspecified order of directory iteration does not matter.
    EXPECT_EQ(names, std::vector<std::string>{std::string(INSTALLATION_ID_FILENAME)});
}

TEST(InstallationId, ADamagedFileIsReplacedOnceThenKept) {
    TempDir dir;
    write_text(dir.root() / INSTALLATION_ID_FILENAME, "no es un identificador");
    auto id = installation_id(dir.root());
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{32}")));
    // The same value on the second call shows that the replacement was saved and not just made up
    // for the first call.
    EXPECT_EQ(installation_id(dir.root()), id);
}

}  // namespace
}  // namespace quelmora::update
