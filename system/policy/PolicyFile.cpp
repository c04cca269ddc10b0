#include "system/policy/PolicyFile.h"

#include "engine/policy/PolicyPlan.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

#include "engine/policy/PolicyProfile.h"
#include "platform/UniqueFd.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir {

namespace {

constexpr std::size_t kMaxDepth = 512;

Error policyError(std::string description) { return Error{kPolicyErrorDomain, 0, std::move(description)}; }

// Builds the value as the parser goes, with a stack of its own: no recursion, whatever the input.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return fail("null is not a policy value"); }
    bool boolean(bool v) override { return add(PropertyList::boolean(v)); }
    bool number_integer(number_integer_t v) override { return add(PropertyList::integer(v)); }
    bool number_unsigned(number_unsigned_t v) override { return add(PropertyList::unsignedInteger(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(PropertyList::real(v)); }
    bool string(string_t& v) override { return add(PropertyList(std::move(v))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(PropertyList(PropertyListDictionary{})); }
    bool start_array(std::size_t) override { return open(PropertyList(PropertyListArray{})); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        Frame& top = stack_.back();
        if (!top.keys.insert(k).second) return fail("the key \"" + k + "\" is given twice in one object");
        top.key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        if (error_.empty()) error_ = "not valid JSON at byte " + std::to_string(position);
        return false;
    }

    const std::string& error() const { return error_; }
    PropertyList take() { return std::move(result_); }

private:
    struct Frame {
        PropertyList value;  // an empty dictionary while an object's entries gather below
        std::string key;
        std::set<std::string> keys;
        std::vector<PropertyListDictionary::Entry> entries;
    };

    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    bool open(PropertyList container) {
        if (stack_.size() >= kMaxDepth) return fail("nested deeper than 512 levels");
        stack_.push_back({std::move(container), {}, {}, {}});
        return true;
    }
    bool close() {
        Frame& top = stack_.back();
        // An object's entries are gathered and made a dictionary once: its keys are known to
        // be unique, and setting them one by one would scan the dictionary for each.
        PropertyList done = top.value.isDictionary()
                                ? PropertyList(PropertyListDictionary::fromEntries(std::move(top.entries)))
                                : std::move(top.value);
        stack_.pop_back();
        return add(std::move(done));
    }
    bool add(PropertyList value) {
        if (stack_.empty()) {
            result_ = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (PropertyListArray* array = top.value.asArray()) array->push_back(std::move(value));
        else top.entries.push_back({std::move(top.key), std::move(value)});
        return true;
    }

    std::vector<Frame> stack_;
    PropertyList result_;
    std::string error_;
};

bool looksLikePropertyList(std::string_view bytes) {
    if (bytes.substr(0, 8) == "bplist00") return true;
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

Expected<PropertyList> policyValueFromBytes(std::string_view bytes) {
    if (bytes.size() > kPolicyMaxBytes) return policyError("larger than 1 MiB");
    if (looksLikePropertyList(bytes)) {
        PropertyListLimits limits;
        limits.maxInputBytes = kPolicyMaxBytes;
        Expected<PropertyList> value = parsePropertyList(bytes, limits);
        if (!value) return policyError(value.error().description);
        return value;
    }
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (!ok) return policyError(builder.error().empty() ? "not valid JSON" : builder.error());
    return builder.take();
}

Expected<PropertyList> readPolicyValueFile(const std::string& path) {
    // One descriptor for the check and the read, so the reason is the one the open or the
    // stat gave, and a file swapped in between is not read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return Error{kPolicyErrorDomain, code, path + ": " + std::strerror(code)};
    }
    const UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        return Error{kPolicyErrorDomain, code, path + ": " + std::strerror(code)};
    }
    if (!S_ISREG(st.st_mode)) return Error{kPolicyErrorDomain, EINVAL, path + ": not a regular file"};
    // One byte past the cap is enough to tell a policy that is too large.
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= kPolicyMaxBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            return Error{kPolicyErrorDomain, code, path + ": " + std::strerror(code)};
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    Expected<PropertyList> value = policyValueFromBytes(bytes);
    if (!value) return policyError(path + ": " + value.error().description);
    return value;
}

std::vector<std::string> managedPreferencesFiles(const SystemRoot& root, const std::string& userName) {
    const std::string folder = root.path("/Library/Managed Preferences");
    const std::string file = std::string("/") + kPolicyDomain + ".plist";
    std::vector<std::string> files;
    if (!userName.empty() && userName.find('/') == std::string::npos && userName != "." && userName != "..")
        files.push_back(folder + "/" + userName + file);
    files.push_back(folder + file);
    return files;
}

Expected<std::optional<PropertyList>> readManagedPolicyValue(const SystemRoot& root, const std::string& userName) {
    for (const std::string& file : managedPreferencesFiles(root, userName)) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) continue;
        Expected<PropertyList> preferences = readPropertyListFile(file);
        if (!preferences) return Error{kPolicyErrorDomain, preferences.error().code, preferences.error().description};
        const PropertyList* policy = managedPolicyIn(*preferences);
        if (policy == nullptr) return std::optional<PropertyList>{};
        return std::optional<PropertyList>{*policy};
    }
    return std::optional<PropertyList>{};
}

std::optional<Policy> readManagedPolicy(const SystemRoot& root, const std::string& userName) {
    auto value = readManagedPolicyValue(root, userName);
    if (!value || !*value) return std::nullopt;
    PolicyReading reading = readPolicy(**value);
    if (!reading.problems.empty()) return std::nullopt;
    return std::move(reading.policy);
}

std::vector<PolicyElection> managedElections(const SystemRoot& root, const std::string& userName,
                                             const std::vector<QLExtensionRecord>& records, const BundleFiles* bundles,
                                             const FileTypes* types) {
    const std::optional<Policy> managed = readManagedPolicy(root, userName);
    if (!managed) return {};
    return planPolicyOn(*managed, records, bundles, types).fixed;
}

// getpwuid_r: the screens' workers may ask at the same time.
std::string currentUserName() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return entry.pw_name;
    return {};
}

}  // namespace tessamir
