// The manual page as the build writes it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string builtPage() {
    std::ifstream in(TESSAMIR_MANUAL_PAGE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Dated by the release, not by the build: two builds of one version are the same bytes.
TEST(BuiltManualPage, IsDatedByTheRelease) {
    const std::string page = builtPage();
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("\n.TH TESSAMIR 1 \"" TESSAMIR_MANUAL_DATE "\" \"Tessamir " TESSAMIR_VERSION_TEXT "\""),
              std::string::npos);
    if (std::string(TESSAMIR_SOURCE_DATE_EPOCH).empty()) {
        EXPECT_STREQ(TESSAMIR_MANUAL_DATE, TESSAMIR_RELEASE_DATE);
    }
}

// Each place is said to be for its platform, macOS first.
TEST(BuiltManualPage, NamesTheMacOSPlacesThenTheLinuxOnes) {
    const std::string page = builtPage();
    const std::size_t files = page.find("\n.SH FILES\n");
    const std::size_t environment = page.find("\n.SH ENVIRONMENT\n");
    ASSERT_NE(files, std::string::npos);
    ASSERT_NE(environment, std::string::npos);
    const std::size_t mac = page.find(".I ~/Library/Preferences/com.halverin.Tessamir.plist\nOn macOS,", files);
    const std::size_t onLinux = page.find(".I ~/.config/Tessamir/com.halverin.Tessamir.plist\nOn Linux,", files);
    EXPECT_NE(mac, std::string::npos);
    EXPECT_NE(onLinux, std::string::npos);
    EXPECT_LT(mac, onLinux);
    const std::size_t home = page.find(".B HOME\nOn macOS,", environment);
    const std::size_t xdg = page.find(".B XDG_CONFIG_HOME\nOn Linux,", environment);
    EXPECT_NE(home, std::string::npos);
    EXPECT_LT(home, xdg);
    EXPECT_LT(xdg, files);
}

}  // namespace
