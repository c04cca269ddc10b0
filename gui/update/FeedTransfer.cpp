#include "gui/update/FeedTransfer.h"

#ifdef TESSAMIR_NETWORK_MODULE
#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "update/UpdateText.h"
#endif

namespace tessamir {

#ifdef TESSAMIR_NETWORK_MODULE

namespace {

using Make = FeedTransfer* (*)();

// Installed beside the program (bin/../lib/tessamir); in the build tree where it was built.
// Loaded once, on the GUI thread, and never unloaded: Qt keeps state of its own in it.
Expected<Make> loadModule() {
    static Make make = nullptr;
    static std::string failure;
    if (make) return make;
    if (!failure.empty()) return Error{"UpdateCheck", 0, failure};
    std::vector<std::string> places;
    if (QCoreApplication::instance())
        places.push_back(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TESSAMIR_NETWORK_MODULE_FROM_BIN)).toStdString());
    places.push_back(TESSAMIR_NETWORK_MODULE_BUILT);
    std::string reason;
    for (const std::string& place : places) {
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (reason.empty()) reason = dlerror();
            continue;
        }
        if (auto found = reinterpret_cast<Make>(dlsym(module, "tessamirMakeFeedTransfer"))) return make = found;
        reason = dlerror();
    }
    failure = networkUnavailableText(reason);
    return Error{"UpdateCheck", 0, failure};
}

}  // namespace

Expected<std::unique_ptr<FeedTransfer>> makeFeedTransfer() {
    Expected<Make> make = loadModule();
    if (!make) return make.error();
    return std::unique_ptr<FeedTransfer>((*make)());
}

#else

Expected<std::unique_ptr<FeedTransfer>> makeFeedTransfer() {
    return std::unique_ptr<FeedTransfer>(tessamirMakeFeedTransfer());
}

#endif

}  // namespace tessamir
