#include "update/UpdateText.h"

#include "platform/BidiControls.h"
#include "platform/Utf8.h"

namespace tessamir {

namespace {

std::string named(const AppcastItem& item) { return "Tessamir " + shownText(item.displayVersion()); }

std::string requirementText(const AppcastItem& item, UnmetRequirement unmet) {
    switch (unmet) {
        case UnmetRequirement::systemTooOld:
            return named(item) + " needs macOS " + shownText(item.minimumSystemVersion) + " or later.";
        case UnmetRequirement::systemTooNew:
            return named(item) + " needs macOS " + shownText(item.maximumSystemVersion) + " or earlier.";
        case UnmetRequirement::processor: {
            bool arm = false;
            for (const std::string& word : item.hardwareRequirements) arm = arm || word == "arm64";
            return named(item) + (arm ? " needs a Mac with Apple silicon." : " needs a Mac with an Intel processor.");
        }
        case UnmetRequirement::none: break;
    }
    return {};
}

}  // namespace

UpdateWindowText updateWindowText(const UpdateStatus& status) {
    const std::string current = shownText(status.currentVersion);
    switch (status.phase) {
        case UpdatePhase::idle:
        case UpdatePhase::checking:
            return {"Checking for updates…", "Looking for a newer version of Tessamir.", {}};
        case UpdatePhase::upToDate:
            return {"You're up to date", "Tessamir " + current + " is the newest version available.",
                    status.blocked ? requirementText(*status.blocked, status.blockedBy) : std::string()};
        case UpdatePhase::updateAvailable: {
            if (!status.available) break;
            const AppcastItem& item = *status.available;
            return {"A new version of Tessamir is available",
                    named(item) + " is now available — you have " + current + ". Would you like to download it now?",
                    status.critical ? "This is an important update: please install it soon."
                                    : std::string()};
        }
        case UpdatePhase::failed:
            return {"Update error", "Couldn't check for updates: " + status.failure, {}};
    }
    return {};
}

std::string updateSettingsProblemText(std::string_view reason) {
    return "Couldn't save the update settings: " + std::string(reason);
}

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = utf8::decodeAt(text, at, c);
        if (c == utf8::kInvalid || !isBidiControl(c)) shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

std::string feedTooLargeText(std::size_t maxBytes) {
    return "the update feed is larger than " + std::to_string(maxBytes / 1024) + " KiB";
}

std::string feedAddressRefusedText(std::string_view address) {
    return "the update feed's address " + std::string(address) + " is not an HTTPS address";
}

std::string redirectRefusedText(std::string_view address) {
    return "the update server redirected to " + std::string(address) + ", which is not an HTTPS address";
}

std::string tooManyRedirectsText() { return "the update server redirected too many times"; }

std::string httpStatusText(int status) { return "the update server answered with HTTP status " + std::to_string(status); }

std::string noAnswerText(long long seconds) {
    return "the update server did not answer within " + std::to_string(seconds) + " seconds";
}

std::string networkUnavailableText(std::string_view reason) {
    return "the network support could not be loaded: " + std::string(reason);
}

}  // namespace tessamir
