#include "tests/sim/SimTestSupport.h"

#include <fstream>
#include <sstream>

namespace tessamir::simtest {

bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

std::vector<nlohmann::json> World::toolsLog() const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(readFile(path("/Library/Logs/Simulated/tools.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

}  // namespace tessamir::simtest
