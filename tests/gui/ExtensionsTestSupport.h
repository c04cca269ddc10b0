#pragma once

// What the Extensions tests share: the demo world's host, faults injected into its tools,
// and a listing whose answers a test releases one at a time.

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GuiTestSupport.h"
#include "system/HostServices.h"

namespace tessamir::guitest {

// The world's real tools and defaults; no probe is needed without a file.
inline Services demoServices(const DemoWorld& world) { return hostServices(SystemRoot(world.root()), quickProbe()); }

// Replaces the world's faults: each {tool, args (empty: every run), status, stderr}.
struct Fault {
    std::string tool;
    std::vector<std::string> args;
    int status;
    std::string err;
};
inline void injectFaults(const DemoWorld& world, const std::vector<Fault>& faults) {
    nlohmann::json all = nlohmann::json::array();
    for (const Fault& f : faults) {
        nlohmann::json fault{{"tool", f.tool}, {"status", f.status}, {"stdout", ""}, {"stderr", f.err}};
        if (!f.args.empty()) fault["args"] = f.args;
        all.push_back(fault);
    }
    std::ofstream(world.root() + "/Library/Simulated/faults.json", std::ios::trunc) << all.dump();
}

// A listing of fixed lines whose calls each wait until the test releases them, in any order.
class GatedListing final : public ExtensionListing {
public:
    explicit GatedListing(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    void release(std::size_t call) {
        std::lock_guard lock(mutex_);
        if (released_.size() <= call) released_.resize(call + 1, false);
        released_[call] = true;
        wake_.notify_all();
    }
    std::size_t calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    Expected<std::string> listPreviewExtensions() override {
        std::unique_lock lock(mutex_);
        const std::size_t call = calls_++;
        wake_.wait(lock, [&] { return call < released_.size() && released_[call]; });
        return answers_.at(std::min(call, answers_.size() - 1));
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> answers_;
    std::vector<bool> released_;
    std::size_t calls_ = 0;
};

// One listing line in pluginkit's shape.
inline std::string listingLine(char mark, const std::string& id, const std::string& version, const std::string& path) {
    return std::string(1, mark) + "    " + id + "(" + version + ")\t00000000-0000-0000-0000-000000000000\t"
           "2024-05-14 09:41:07 +0000\t" + path + "\n";
}

}  // namespace tessamir::guitest
