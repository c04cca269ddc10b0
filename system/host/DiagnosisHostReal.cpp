#include "system/host/DiagnosisHostReal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/TypeCatalog.h"
#include "platform/UniqueFd.h"

namespace tessamir {

namespace {

FileBytes unreadable() { return {FileBytes::Status::unreadable, {}}; }

class RootedBundleFiles final : public BundleFiles {
public:
    explicit RootedBundleFiles(SystemRoot root) : root_(std::move(root)) {}

    FileBytes read(const std::string& listedPath, std::size_t maxBytes) const override {
        const std::string path = root_.path(listedPath);
        // One path look-up in the usual case: the open is the existence check. O_NONBLOCK:
        // a FIFO must not wait for a writer; fstat refuses it next.
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.get() < 0) {
            struct stat info;
            return ::stat(path.c_str(), &info) == 0 ? unreadable() : FileBytes{FileBytes::Status::missing, {}};
        }
        struct stat info;
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return unreadable();
        if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes) return unreadable();

        // The size can change under us (or read as 0, as /proc gives): read to the end, but
        // never more than one byte past the limit.
        FileBytes file{FileBytes::Status::read, {}};
        std::string& bytes = file.bytes;
        bytes.resize(std::min(static_cast<std::size_t>(info.st_size) + 1, maxBytes + 1));
        std::size_t used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (bytes.size() > maxBytes) return unreadable();
                bytes.resize(std::min(bytes.size() * 2 + 4096, maxBytes + 1));
            }
            const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return unreadable();
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
        if (used > maxBytes) return unreadable();
        bytes.resize(used);
        return file;
    }

private:
    SystemRoot root_;
};

class CatalogFileTypes final : public FileTypes {
public:
    explicit CatalogFileTypes(SystemRoot root) : root_(std::move(root)) {}

    std::optional<std::string> contentType(const std::string& file) const override {
        return typeCatalogFor(root_)->typeOfFile(file);
    }
    std::vector<std::string> supertypes(const std::string& type) const override {
        return typeCatalogFor(root_)->supertypes(type);
    }
    std::vector<std::string> parents(const std::string& type) const override {
        return typeCatalogFor(root_)->parents(type);
    }
    std::vector<OtherDeclaration> otherDeclarations(const std::string& file) const override {
        const std::shared_ptr<const TypeCatalog> catalog = typeCatalogFor(root_);
        std::vector<OtherDeclaration> others;
        for (std::string& type : catalog->otherTypesOfFile(file)) {
            std::string app = catalog->sourceOf(type);
            others.push_back({std::move(type), std::move(app)});
        }
        return others;
    }

private:
    SystemRoot root_;
};

}  // namespace

std::shared_ptr<const BundleFiles> realBundleFiles(const SystemRoot& root) {
    return std::make_shared<RootedBundleFiles>(root);
}

std::shared_ptr<const FileTypes> realFileTypes(const SystemRoot& root) { return std::make_shared<CatalogFileTypes>(root); }

DiagnosisHost realDiagnosisHost(const SystemRoot& root, std::shared_ptr<ExtensionListing> listing,
                                std::shared_ptr<ActiveHandlerProbing> probe) {
    return DiagnosisHost{std::move(listing), std::move(probe), realBundleFiles(root), realFileTypes(root)};
}

}  // namespace tessamir
