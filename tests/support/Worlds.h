#pragma once

// Worlds built by the simulator for tests and benchmarks, each in a temporary folder of its
// own: the demo world, and large worlds of many vendors' preview extensions.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessamir::testing {

// The built tessamir-sim and the demo description in the source tree.
std::string simBinary();
std::string demoDescription();

// Names the demo world where a world is made in place: BuiltWorld world{kDemoWorld}.
inline constexpr struct DemoWorldTag {
} kDemoWorld;

class BuiltWorld {
public:
    // A world built from a description's text (JSON).
    explicit BuiltWorld(const std::string& descriptionText);
    explicit BuiltWorld(const nlohmann::json& description) : BuiltWorld(description.dump()) {}
    // The demo world, freshly built.
    explicit BuiltWorld(DemoWorldTag) : BuiltWorld(Source::File, demoDescription()) {}
    static BuiltWorld demo() { return BuiltWorld(kDemoWorld); }
    // A world built from a description folder or file.
    static BuiltWorld fromDescription(const std::string& path) { return BuiltWorld(Source::File, path); }

    // Whether the builder succeeded; only then does the world exist.
    bool ok() const { return build_.exitCode == 0; }
    const ProgramResult& buildResult() const { return build_; }

    const std::string& root() const { return root_; }
    std::string path(const std::string& inWorld) const { return root_ + inWorld; }
    // The temporary folder the world lies in, with room beside it.
    const TempDir& folder() const { return dir_; }

private:
    enum class Source { Text, File };
    BuiltWorld(Source source, const std::string& description);

    TempDir dir_;
    std::string root_;
    ProgramResult build_;
};

// In the demo world: the bundle identifiers of its preview extensions.
namespace demo {
inline const std::string kInkwell = "app.inkwell.Inkwell.QuickLook";
inline const std::string kHighland = "com.quoteunquoteapps.highland2.qlplugin";
inline const std::string kNova = "com.panic.Nova.QuickLookPreviewExtension";
inline const std::string kPeek = "com.tarnwell.Peek.Preview";
inline const std::string kTabula = "com.ledgerline.Tabula.QuickLookCSV";
}  // namespace demo

// In the demo world: the user's sample documents.
inline std::string demoDocument(const BuiltWorld& world, const std::string& name) {
    return world.path("/Users/demo/Documents/" + name);
}

// apps apps named Vendor<a> with perApp preview extensions each, all claiming types; with
// ownTypes each app also exports com.vendor<a>.doc, claimed by its extensions, and the
// Info.plist files alternate between XML and binary. One file, kManyExtensionsFile.
struct ManyExtensions {
    int apps = 250;
    int perApp = 2;
    std::vector<std::string> types = {"public.plain-text", "public.source-code", "public.json"};
    bool ownTypes = false;
};
inline constexpr const char* kManyExtensionsFile = "/Users/bench/notes.txt";
nlohmann::json manyExtensionsDescription(const ManyExtensions& shape = {});

}  // namespace tessamir::testing
