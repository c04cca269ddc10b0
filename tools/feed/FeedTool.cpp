// tessamir-feed: reads an update feed as the update check does and prints, as one JSON
// object, what it would offer. For makers checking a feed before they publish it.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/Appcast.h"
#include "update/UpdateChoice.h"
#include "platform/Version.h"

namespace {

using namespace tessamir;

constexpr const char* kUsage =
    "usage: tessamir-feed FEED.xml [--running VERSION] [--system VERSION] [--arch arm64|x86_64]\n"
    "                     [--channel NAME]... [--language LANG]\n"
    "  --running VERSION   the version that would check (default: this build's)\n"
    "  --system VERSION    the macOS version to check requirements against (default: not checked)\n"
    "  --arch PROCESSOR    the processor (default: this build's)\n"
    "  --channel NAME      also offer the channel NAME (default: only items without a channel)\n"
    "  --language LANG     the user's language, for notes given in several\n";

struct Arguments {
    std::string feed;
    std::string running = TESSAMIR_VERSION;
    RunningSystem system = {std::nullopt, thisSystem().processor};
    AppcastReadOptions read;
};

int usage(const std::string& problem) {
    std::fprintf(stderr, "tessamir-feed: %s\n\n%s", problem.c_str(), kUsage);
    return 2;
}

nlohmann::json textOrNull(const std::string& text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); }

nlohmann::json describe(const AppcastItem& item, const std::string& running) {
    return {{"version", item.version},
            {"shortVersion", textOrNull(item.shortVersionString)},
            {"title", item.title},
            {"download", textOrNull(item.downloadLink)},
            {"releaseNotes", textOrNull(item.releaseNotesLink)},
            {"inlineNotes", item.hasInlineNotes()},
            {"minimumSystemVersion", textOrNull(item.minimumSystemVersion)},
            {"critical", isCriticalFor(item, running)}};
}

// At most one byte more than a feed may have, so that an oversized one is refused as such.
bool readFeed(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.resize(kAppcastMaxBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return false;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= words.size() || words[i + 1].empty()) return false;
            into = words[++i];
            return true;
        };
        std::string text;
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (word == "--running") {
            if (!value(args.running)) return usage("--running needs a version");
        } else if (word == "--system") {
            if (!value(text)) return usage("--system needs a version");
            args.system.systemVersion = text;
        } else if (word == "--arch") {
            if (!value(text) || (text != "arm64" && text != "x86_64")) return usage("--arch needs arm64 or x86_64");
            args.system.processor = text;
        } else if (word == "--channel") {
            if (!value(text)) return usage("--channel needs a name");
            args.read.channels.push_back(text);
        } else if (word == "--language") {
            if (!value(args.read.language)) return usage("--language needs a language");
        } else if (!word.empty() && word[0] == '-') {
            return usage("unknown option " + word);
        } else if (!args.feed.empty()) {
            return usage("only one feed can be given");
        } else {
            args.feed = word;
        }
    }
    if (args.feed.empty()) return usage("no feed given");

    std::string bytes;
    if (!readFeed(args.feed, bytes)) {
        std::fprintf(stderr, "tessamir-feed: cannot read %s\n", args.feed.c_str());
        return 1;
    }
    nlohmann::json answer = {{"accepted", false}, {"error", nullptr}, {"newest", nullptr}, {"newer", false}};
    const auto items = parseAppcast(bytes, args.read);
    if (!items) {
        answer["error"] = items.error().description;
    } else {
        answer["accepted"] = true;
        const UpdateChoice choice = chooseUpdate(*items, args.running, args.system);
        if (choice.newest) answer["newest"] = describe(*choice.newest, args.running);
        answer["newer"] = choice.newer;
    }
    // Every string came through the XML parser, which admits only UTF-8; replace anything
    // else rather than fail.
    std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return items ? 0 : 1;
}
