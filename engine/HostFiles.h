#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessamir {

// The files of the system a diagnosis reads, behind interfaces: the engine never touches
// the disk itself, so it runs on any host and its tests run in memory.

// One file as the host read it.
struct FileBytes {
    enum class Status {
        read,        // bytes holds the whole file
        missing,     // nothing exists at the path
        unreadable,  // something exists but is no regular file, is too large or cannot be read
    };
    Status status = Status::missing;
    std::string bytes;

    friend bool operator==(const FileBytes&, const FileBytes&) = default;
};

// The extension bundles' files, named by the paths the registry lists (the host maps them
// to its own disk). Called from several threads at once.
class BundleFiles {
public:
    virtual ~BundleFiles() = default;
    // A file of at most maxBytes bytes; a larger one is unreadable, and is not read.
    virtual FileBytes read(const std::string& path, std::size_t maxBytes) const = 0;
};

// A type that tags the diagnosed file's extension too, but is not the file's type.
struct OtherDeclaration {
    std::string type;
    std::string app;  // the declaring app's name ("Example.app"); empty for the system's own
    friend bool operator==(const OtherDeclaration&, const OtherDeclaration&) = default;
};

// The host's uniform type facility, for the file being diagnosed (a path of the host).
class FileTypes {
public:
    virtual ~FileTypes() = default;
    // The file's content type, or nothing when it cannot be determined.
    virtual std::optional<std::string> contentType(const std::string& file) const = 0;
    // Every type that type conforms to, directly or through others, itself excluded,
    // nearest first.
    virtual std::vector<std::string> supertypes(const std::string& type) const = 0;
    // The types type conforms to directly, in declaration order, to count conformance steps;
    // empty when the host cannot tell (each supertype then counts as far as its position).
    virtual std::vector<std::string> parents(const std::string& type) const {
        (void)type;
        return {};
    }
    // The other declarations of the file's extension, which lost to the file's own type.
    virtual std::vector<OtherDeclaration> otherDeclarations(const std::string& file) const {
        (void)file;
        return {};
    }
    // The file's type identifier, asked only when its content type cannot be had.
    virtual std::optional<std::string> typeIdentifier(const std::string& file) const {
        (void)file;
        return std::nullopt;
    }
};

}  // namespace tessamir
