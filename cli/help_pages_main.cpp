// Writes the manual page and the shell completions from their templates, filling in what
// the command table holds, so that they say what --help says.
//   tessamir-help-pages man|bash|zsh TEMPLATE OUTPUT [NAME=VALUE...]
// Every @NAME@ of the template must be filled: COMMANDS and OPTIONS (man), COMMAND_DATA
// (bash, zsh), or one of the NAME=VALUE pairs.
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cli/CommandTable.h"
#include "cli/CompletionData.h"
#include "cli/ManualPage.h"

namespace {

int fail(const std::string& message) {
    std::cerr << "tessamir-help-pages: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessamir::cli;
    if (argc < 4) return fail("usage: tessamir-help-pages man|bash|zsh TEMPLATE OUTPUT [NAME=VALUE...]");
    const std::string kind = argv[1];
    std::map<std::string, std::string> values;
    if (kind == "man") {
        values["COMMANDS"] = manualCommands(commandTable());
        values["OPTIONS"] = manualOptions(programOptions());
    } else if (kind == "bash") {
        values["COMMAND_DATA"] = bashCompletionData(commandTable(), programOptions());
    } else if (kind == "zsh") {
        values["COMMAND_DATA"] = zshCompletionData(commandTable(), programOptions());
    } else {
        return fail("unknown kind " + kind);
    }
    for (int i = 4; i < argc; ++i) {
        const std::string pair = argv[i];
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) return fail("not NAME=VALUE: " + pair);
        values[pair.substr(0, equals)] = pair.substr(equals + 1);
    }

    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[2]);
    std::stringstream template_;
    template_ << in.rdbuf();
    const std::string text = template_.str();

    std::string out;
    const std::regex placeholder("@([A-Z_]+)@");
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
        const auto found = values.find((*it)[1].str());
        if (found == values.end()) return fail("nothing to fill in for " + it->str() + " in " + argv[2]);
        out += text.substr(last, static_cast<std::size_t>(it->position()) - last);
        // A block ends in a line feed already, and stands on a line of its own in the template.
        std::string value = found->second;
        if (!value.empty() && value.back() == '\n' && text.compare(static_cast<std::size_t>(it->position() + it->length()), 1, "\n") == 0)
            value.pop_back();
        out += value;
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    out += text.substr(last);

    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) return fail(std::string("cannot write ") + argv[3]);
    return 0;
}
