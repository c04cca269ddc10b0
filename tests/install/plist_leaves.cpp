// plist_leaves FILE: every text, number and boolean of a property list read with the
// product's own reader, one per line as KEY.PATH<TAB>VALUE (array elements by their index),
// so that a shell script can check a property list without plutil. Exit 1 with the reader's
// error when the file is not a property list.

#include <cstdio>
#include <string>

#include "platform/plist/PropertyListReader.h"

namespace {

using tessamir::PropertyList;

void printLeaves(const PropertyList& value, const std::string& path) {
    const auto line = [&](const std::string& text) { std::printf("%s\t%s\n", path.c_str(), text.c_str()); };
    const std::string prefix = path.empty() ? std::string() : path + ".";
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& entry : *dictionary) printLeaves(entry.value, prefix + entry.key);
    } else if (const auto* array = value.asArray()) {
        for (std::size_t i = 0; i < array->size(); ++i) printLeaves((*array)[i], prefix + std::to_string(i));
    } else if (const std::string* text = value.asString()) {
        line(*text);
    } else if (const auto boolean = value.asBoolean()) {
        line(*boolean ? "true" : "false");
    } else if (const auto integer = value.asInteger()) {
        line(std::to_string(*integer));
    } else {
        line("(other)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plist_leaves FILE\n");
        return 2;
    }
    const auto plist = tessamir::readPropertyListFile(argv[1]);
    if (!plist) {
        std::fprintf(stderr, "plist_leaves: %s: %s\n", argv[1], plist.error().description.c_str());
        return 1;
    }
    printLeaves(*plist, "");
    return 0;
}
