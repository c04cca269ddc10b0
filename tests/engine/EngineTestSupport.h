#pragma once

#include <plist/plist.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/HostFiles.h"

namespace tessamir::testing {

// Bundle files held in memory, by listed path; any other path is missing.
class MemoryFiles final : public BundleFiles {
public:
    MemoryFiles& add(const std::string& path, std::string bytes) {
        files_[path] = {FileBytes::Status::read, std::move(bytes)};
        return *this;
    }
    // Something that exists but cannot be read (a folder, a FIFO, a file too large).
    MemoryFiles& addUnreadable(const std::string& path) {
        files_[path] = {FileBytes::Status::unreadable, {}};
        return *this;
    }
    FileBytes read(const std::string& path, std::size_t maxBytes) const override {
        ++reads_;
        {
            const std::lock_guard<std::mutex> lock(pathsMutex_);
            paths_.push_back(path);
        }
        const auto it = files_.find(path);
        if (it == files_.end()) return {};
        if (it->second.bytes.size() > maxBytes) return {FileBytes::Status::unreadable, {}};
        return it->second;
    }
    std::size_t reads() const { return reads_; }
    // Every path read, in no defined order (reads come from several threads).
    std::vector<std::string> pathsRead() const {
        const std::lock_guard<std::mutex> lock(pathsMutex_);
        return paths_;
    }

private:
    std::map<std::string, FileBytes> files_;
    mutable std::mutex pathsMutex_;
    mutable std::vector<std::string> paths_;
    mutable std::atomic<std::size_t> reads_{0};
};

// A type facility of fixed answers.
class MemoryTypes final : public FileTypes {
public:
    std::map<std::string, std::string> contentTypes;              // file -> type
    std::map<std::string, std::vector<std::string>> supertypeLists;  // type -> supertypes
    std::map<std::string, std::string> typeIdentifiers;           // file -> identifier
    std::map<std::string, std::vector<std::string>> parentLists;   // type -> declared parents
    std::map<std::string, std::vector<OtherDeclaration>> others;   // file -> other declarations

    std::optional<std::string> contentType(const std::string& file) const override { return lookup(contentTypes, file); }
    std::vector<std::string> supertypes(const std::string& type) const override {
        const auto it = supertypeLists.find(type);
        return it == supertypeLists.end() ? std::vector<std::string>{} : it->second;
    }
    std::optional<std::string> typeIdentifier(const std::string& file) const override {
        return lookup(typeIdentifiers, file);
    }
    std::vector<std::string> parents(const std::string& type) const override {
        const auto it = parentLists.find(type);
        return it == parentLists.end() ? std::vector<std::string>{} : it->second;
    }
    std::vector<OtherDeclaration> otherDeclarations(const std::string& file) const override {
        const auto it = others.find(file);
        return it == others.end() ? std::vector<OtherDeclaration>{} : it->second;
    }

private:
    static std::optional<std::string> lookup(const std::map<std::string, std::string>& map, const std::string& key) {
        const auto it = map.find(key);
        return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};


enum class PlistEncoding { xml, binary };

// An extension Info.plist declaring types; binary lists are written by libplist.
inline std::string extensionInfoPlist(const std::vector<std::string>& types, PlistEncoding encoding) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.ext"));
    plist_t extension = plist_new_dict();
    plist_dict_set_item(extension, "NSExtensionPointIdentifier", plist_new_string("com.apple.quicklook.preview"));
    plist_t attributes = plist_new_dict();
    plist_t array = plist_new_array();
    for (const std::string& type : types) plist_array_append_item(array, plist_new_string(type.c_str()));
    plist_dict_set_item(attributes, "QLSupportedContentTypes", array);
    plist_dict_set_item(extension, "NSExtensionAttributes", attributes);
    plist_dict_set_item(root, "NSExtension", extension);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (encoding == PlistEncoding::binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

}  // namespace tessamir::testing
