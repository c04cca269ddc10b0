#include "update/UpdateText.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

TEST(UpdateText, ShownTextDropsEveryBidirectionalControlAndKeepsTheRest) {
    const char* controls[] = {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067",
                              "\u2068", "\u2069", "\u200E", "\u200F", "\u061C"};
    for (const char* control : controls) {
        EXPECT_EQ(shownText(std::string("1.") + control + "2"), "1.2") << control;
        EXPECT_EQ(shownText(control), "");
    }
    // Neighbours of the controls, and other scripts, stay.
    for (const char* kept : {"\u2029", "\u2065", "\u200D", "\u061B", "\u05D0\u05D1 1.2", "caf\u00E9", "\xFF"})
        EXPECT_EQ(shownText(kept), kept);
}

AppcastItem itemWith(const std::string& shortVersion) {
    AppcastItem item;
    item.version = "200";
    item.shortVersionString = shortVersion;
    return item;
}

TEST(UpdateText, TheUpToDateWindowSaysWhyANewerVersionIsNotOffered) {
    AppcastItem item = itemWith("2.0");
    item.minimumSystemVersion = "14.0";
    item.maximumSystemVersion = "15.9";
    item.hardwareRequirements = {"arm64"};
    struct Case {
        UnmetRequirement unmet;
        const char* notice;
    };
    const Case cases[] = {
        {UnmetRequirement::systemTooOld, "Tessamir 2.0 needs macOS 14.0 or later."},
        {UnmetRequirement::systemTooNew, "Tessamir 2.0 needs macOS 15.9 or earlier."},
        {UnmetRequirement::processor, "Tessamir 2.0 needs a Mac with Apple silicon."},
    };
    for (const Case& c : cases) {
        UpdateStatus status;
        status.phase = UpdatePhase::upToDate;
        status.currentVersion = "1.0";
        status.blocked = item;
        status.blockedBy = c.unmet;
        const UpdateWindowText text = updateWindowText(status);
        EXPECT_EQ(text.heading, "You're up to date");
        EXPECT_EQ(text.message, "Tessamir 1.0 is the newest version available.");
        EXPECT_EQ(text.notice, c.notice);
    }
    item.hardwareRequirements = {"x86_64"};
    UpdateStatus status{UpdatePhase::upToDate, "1.0", {}, false, item, UnmetRequirement::processor, {}};
    EXPECT_EQ(updateWindowText(status).notice, "Tessamir 2.0 needs a Mac with an Intel processor.");
    status.blocked.reset();
    EXPECT_EQ(updateWindowText(status).notice, "");
}

TEST(UpdateText, AnAvailableUpdateIsNamedWithoutItsBidirectionalControlsAndACriticalOneSaysSo) {
    UpdateStatus status;
    status.phase = UpdatePhase::updateAvailable;
    status.currentVersion = "1.0";
    status.available = itemWith("2.0\u202E1");
    UpdateWindowText text = updateWindowText(status);
    EXPECT_EQ(text.heading, "A new version of Tessamir is available");
    EXPECT_EQ(text.message, "Tessamir 2.01 is now available — you have 1.0. Would you like to download it now?");
    EXPECT_EQ(text.notice, "");
    status.critical = true;
    EXPECT_EQ(updateWindowText(status).notice, "This is an important update: please install it soon.");
}

TEST(UpdateText, ChecksAndFailures) {
    UpdateStatus status;
    status.phase = UpdatePhase::checking;
    EXPECT_EQ(updateWindowText(status).heading, "Checking for updates…");
    status.phase = UpdatePhase::failed;
    status.failure = tooManyRedirectsText();
    EXPECT_EQ(updateWindowText(status).message, "Couldn't check for updates: the update server redirected too many times");
    EXPECT_EQ(updateSettingsProblemText("disk full"), "Couldn't save the update settings: disk full");
}

}  // namespace
}  // namespace tessamir
