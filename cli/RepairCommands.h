#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "engine/Election.h"
#include "system/repair/RepairMessages.h"

namespace tessamir::cli {

// Shared by the commands that change something.

// A change is made only with --yes, or when the user at a terminal says so.
enum class Consent { given, declined, notAsked };
Consent askConsent(Console& console, bool yes);
// The refusal off a terminal ("COMMAND CHANGES and needs confirmation; ...", exit 2) or the
// declined prompt ("Nothing changed.", exit 1).
int refuseOrDecline(Console& console, Consent consent, const std::string& command,
                    std::string_view changes = "changes elections");
// How a change of this command runs: named for those who wait ("tessamir COMMAND"), waiting
// as the host says, made without its undo on --force-without-undo.
RepairHooks changeHooks(const std::string& command, const Services& services, const CommandWords& parsed,
                        const std::string& diagnosedFile = {});
// Names and paths as terminalText, a tool's messages as terminalLines.
ShownText terminalShown();

// prefer BUNDLE_ID FILE [--yes]
int preferCommand(const std::vector<std::string>& words, Services& services, Console& console);
// use | default | ignore BUNDLE_ID [--yes]: the command's word is the election's
int electionCommand(Election election, const std::vector<std::string>& words, Services& services, Console& console);
// undo
int undoCommand(const std::vector<std::string>& words, Services& services, Console& console);
// unregister PATH [--yes]
int unregisterCommand(const std::vector<std::string>& words, Services& services, Console& console);
// settings
int settingsCommand(const std::vector<std::string>& words, Services& services, Console& console);

}  // namespace tessamir::cli
