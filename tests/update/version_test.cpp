// Version comparison.
#include "update/version.h"

#include <gtest/gtest.h>

#include "core/version.h"
#include "update/settings.h"
#include "update/update_support.h"

namespace quelmora::update {
namespace {

// Numbers come back as text without leading zeros. Surrounding spaces, v prefixes, letters and
// empty pieces between dots are dropped, so "1.0-beta.2rc" gives 1, 0, 2. A text with no digits
// gives a single "0", so the list is never empty in these cases.
TEST(UpdateVersion, ReadsTheNumbersOfAVersionText) {
    using V = std::vector<std::string>;
    EXPECT_EQ(version_numbers(" v1.10.0 "), (V{"1", "10", "0"}));
    EXPECT_EQ(version_numbers("Vv2..3"), (V{"2", "3"}));
    EXPECT_EQ(version_numbers("1.0-beta.2rc"), (V{"1", "0", "2"}));
    EXPECT_EQ(version_numbers("0-beta"), (V{"0"}));
    EXPECT_EQ(version_numbers("beta"), (V{"0"}));
    EXPECT_EQ(version_numbers(""), (V{"0"}));
    EXPECT_EQ(version_numbers("..."), (V{"0"}));
    EXPECT_EQ(version_numbers("007.0100"), (V{"7", "100"}));
}

// Numbers are compared by value from the left: 1.2.1 is older than 1.10 because 2 is less than 10.
// When one list is a prefix of the other, the longer one is newer, even if the extra number is
// zero, so 1.2.0 beats 1.2 but not the reverse. Suffix letters carry no weight, which makes
// 1.2.1-beta equal to 1.2.1. The pair of very long numbers differs in its last digit and exceeds
// 64 bits, so converting to a machine integer or a double would break it.
TEST(UpdateVersion, ComparesNumberByNumber) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    for (auto [remote, local, newer] : {Case{"v1.10.0", "1.9.3", true},
                                        Case{"1.2.1", "1.2.1", false},
                                        Case{"1.2.1.0", "1.2.1", true},
                                        Case{"1.2.0", "1.2", true},
                                        Case{"1.2", "1.2.0", false},
                                        Case{"1.2.1", "1.10", false},
                                        Case{"2", "1.99.99", true},
                                        Case{"1.2.1-beta", "1.2.1", false},
                                        Case{"", "0", false},
                                        Case{"0.0.1", "", true},
                                        Case{"99999999999999999999999.1", "99999999999999999999998.9", true},
                                        Case{"01.02.03", "1.2.3", false}}) {
        EXPECT_EQ(is_newer_version(remote, local), newer) << remote << " vs " << local;
    }
}

TEST(UpdateIdentity, UserAgentAndManifestAddress) {
    // This literal includes the program's version, so it has to change together with it.
    EXPECT_EQ(APP_VERSION_USER_AGENT, "Quelmora/1.2.1");
    // All trailing slashes of the base are removed before one is added, as the double slash in the
    // next line shows.
    EXPECT_EQ(update_manifest_url("https://h.example/q/"), "https://h.example/q/dovra_update.json");
    EXPECT_EQ(update_manifest_url("https://h.example//"), "https://h.example/dovra_update.json");
}

TEST(UpdateSettingsInForce, FromTheEnvironmentUnlessOverridden) {
    using quelmora::testing::ScopedEnv;
    {
        // Both variables are cleared first, so values set on the machine running the tests cannot
        // hide the defaults.
        ScopedEnv url("QUELMORA_UPDATE_URL", std::nullopt), ca("QUELMORA_UPDATE_CA_FILE", std::nullopt);
        auto s = update_settings();
        EXPECT_EQ(s.base_url, DEFAULT_UPDATE_BASE_URL);
        EXPECT_EQ(s.ca_file, "");
        EXPECT_EQ(s.fetch_timeout, FETCH_TIMEOUT);
        EXPECT_EQ(s.download_timeout, DOWNLOAD_TIMEOUT);
        EXPECT_FALSE(s.packaged_windows);  // a Linux test build is never the packaged Windows executable
        EXPECT_FALSE(is_packaged_windows_executable());
    }
    {
        ScopedEnv url("QUELMORA_UPDATE_URL", ""), ca("QUELMORA_UPDATE_CA_FILE", std::nullopt);
        EXPECT_EQ(update_settings().base_url, DEFAULT_UPDATE_BASE_URL);
    }
    // Declared at function level and not in a block, because the last checks need these values
    // again once the override is lifted.
    ScopedEnv url("QUELMORA_UPDATE_URL", "https://pruebas.example/q"), ca("QUELMORA_UPDATE_CA_FILE", "/tmp/ca.pem");
    EXPECT_EQ(update_settings().base_url, "https://pruebas.example/q");
    EXPECT_EQ(update_settings().ca_file, "/tmp/ca.pem");

    UpdateSettings forced;
    forced.base_url = "https://otro.example";
    forced.packaged_windows = true;
    // The override outlives this object and wins over the environment, also for
    // is_packaged_windows_executable.
    override_update_settings(forced);
    EXPECT_EQ(update_settings().base_url, "https://otro.example");
    EXPECT_TRUE(is_packaged_windows_executable());
    // Must run before the test ends, or later tests in the same process would see the forced
    // settings. The checks above are EXPECT and not ASSERT, so a failure there does not skip this
    // line.
    override_update_settings(std::nullopt);
    EXPECT_EQ(update_settings().base_url, "https://pruebas.example/q");
    EXPECT_FALSE(is_packaged_windows_executable());
}

}  // namespace
}  // namespace quelmora::update
