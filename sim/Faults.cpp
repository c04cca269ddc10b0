#include "sim/Faults.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
using nlohmann::json;

Expected<Fault> faultFromJson(const json& item, const std::string& where) {
    const auto fail = [&](const std::string& why) { return simError(where + ": " + why); };
    if (!item.is_object()) return fail("not an object");
    Fault fault;
    for (const auto& [key, value] : item.items()) {
        if (key == "tool") {
            if (!value.is_string() || !isFaultableTool(value.get<std::string>()))
                return fail("\"tool\" must be \"pluginkit\", \"qlmanage\" or \"killall\"");
            fault.tool = value.get<std::string>();
        } else if (key == "args") {
            if (!value.is_array()) return fail("\"args\" must be an array of strings");
            std::vector<std::string> args;
            for (const json& a : value) {
                if (!a.is_string()) return fail("\"args\" must be an array of strings");
                args.push_back(a.get<std::string>());
            }
            fault.args = std::move(args);
        } else if (key == "status") {
            if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 255)
                return fail("\"status\" must be an integer from 0 to 255");
            fault.status = value.get<int>();
        } else if (key == "stdout" || key == "stderr") {
            if (!value.is_string()) return fail("\"" + key + "\" must be a string");
            (key == "stdout" ? fault.stdoutText : fault.stderrText) = value.get<std::string>();
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    if (fault.tool.empty()) return fail("\"tool\" is missing");
    return fault;
}

bool isFaultableTool(std::string_view tool) {
    return tool == "pluginkit" || tool == "qlmanage" || tool == "killall";
}

std::string faultsToJson(const std::vector<Fault>& faults) {
    json out = json::array();
    for (const Fault& f : faults) {
        json item = {{"tool", f.tool}, {"status", f.status}, {"stdout", f.stdoutText}, {"stderr", f.stderrText}};
        if (f.args) item["args"] = *f.args;
        out.push_back(std::move(item));
    }
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Expected<std::vector<Fault>> faultsFromJson(std::string_view text, const std::string& where) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return simError(where + ": not valid JSON");
    if (!doc.is_array()) return simError(where + ": not an array");
    std::vector<Fault> faults;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        auto fault = faultFromJson(doc[i], where + "[" + std::to_string(i) + "]");
        if (!fault) return fault.error();
        faults.push_back(std::move(*fault));
    }
    return faults;
}

Expected<std::vector<Fault>> loadFaults(const std::string& worldRoot) {
    const std::string path = worldRoot + layout::kFaults;
    auto text = readFile(path);
    if (!text) {
        if (text.error().code == ENOENT) return std::vector<Fault>{};
        return text.error();
    }
    return faultsFromJson(*text, path);
}

std::optional<Fault> findFault(const std::vector<Fault>& faults, std::string_view tool,
                               const std::vector<std::string>& args) {
    for (const Fault& f : faults) {
        if (f.tool == tool && (!f.args || *f.args == args)) return f;
    }
    return std::nullopt;
}

}  // namespace tessamir::sim
