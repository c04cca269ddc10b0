#pragma once

// A world's stand-in tool behind a shell script that waits before each run: a pause, and for
// elections a gate the test opens one election at a time. The stand-in finds its world by
// its own path, so the real one runs from a twin root whose usr/bin holds it and whose other
// entries link back to the world.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScriptFake.h"
#include "tests/support/Worlds.h"

namespace tessamir::testing {

class GatedTools {
public:
    explicit GatedTools(std::string world) : world_(std::move(world)) {
        namespace fs = std::filesystem;
        twin_ = fs::path(world_).parent_path().string() + "/twin-" + fs::path(world_).filename().string();
        fs::create_directories(twin_ + "/usr/bin");
        for (const auto& entry : fs::directory_iterator(world_))
            if (entry.path().filename() != "usr")
                fs::create_directory_symlink(entry.path(), twin_ + "/" + entry.path().filename().string());
        for (const auto& entry : fs::directory_iterator(world_ + "/usr"))
            if (entry.path().filename() != "bin")
                fs::create_directory_symlink(entry.path(), twin_ + "/usr/" + entry.path().filename().string());
    }

    // Every run of tool waits pauseSeconds ("0.2") first; with gated, each election (-e)
    // also waits until open(n) for its number n, from 1, unless openAll() was called.
    void slow(const std::string& tool, const std::string& pauseSeconds, bool gated = false) {
        namespace fs = std::filesystem;
        const std::string real = twin_ + "/usr/bin/" + tool;
        fs::remove(real);
        fs::copy_file(simBinary(), real);
        fs::permissions(real, fs::perms::owner_all);
        std::string body;
        if (gated)
            body += "if [ \"$1\" = \"-e\" ]; then\n"
                    "  echo \"$4\" >> '" + log() + "'\n"
                    "  n=$(wc -l < '" + log() + "')\n"
                    "  while [ ! -e '" + twin_ + "/gate.'\"$n\" ] && [ ! -e '" + gate("all") + "' ]; do sleep 0.01; done\n"
                    "fi\n";
        body += "sleep " + pauseSeconds + "\nexec '" + real + "' \"$@\"\n";
        writeScript(world_ + "/usr/bin/" + tool, body);
    }

    void open(int election) const { std::ofstream(gate(std::to_string(election))).put('\n'); }
    void openAll() const { std::ofstream(gate("all")).put('\n'); }
    // Elections that have started (reached their gate), in order.
    int electionsStarted() const {
        std::ifstream in(log());
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }

    // Opens each election's gate as it starts, until that of the first election of bundleID;
    // its number, or 0 when it has not started within limit.
    int openThrough(const std::string& bundleID, std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        int opened = 0;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<std::string> started = electionsLogged();
            while (opened < static_cast<int>(started.size())) {
                open(++opened);
                if (started[opened - 1] == bundleID) return opened;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // The bundle identifiers of the elections that have started, in order.
    std::vector<std::string> electionsLogged() const {
        std::ifstream in(log());
        std::vector<std::string> ids;
        for (std::string line; std::getline(in, line);) ids.push_back(line);
        return ids;
    }

private:
    std::string log() const { return twin_ + "/elections.log"; }
    std::string gate(const std::string& name) const { return twin_ + "/gate." + name; }

    std::string world_, twin_;
};

}  // namespace tessamir::testing
