#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ClaimExplanation.h"
#include "engine/DiagnosisReport.h"

namespace tessamir {

// Why one claimant claims the file, as a paragraph.
struct ClaimantExplanation {
    Claimant claimant;
    ClaimMatch match;
    std::string paragraph;
};

// Why each claimant claims a diagnosed file, and what was seen serving it.
struct ReportExplanation {
    std::vector<ClaimantExplanation> claimants;  // most specific first, the report's order among equals
    std::optional<std::string> noClaimants;      // the paragraph saying why there are none
    std::vector<GeneratorMatch> generators;    // as in the report
    std::optional<std::string> generatorsParagraph;
    bool probed = false;                   // a preview was opened
    std::vector<std::string> servingIDs;   // what the probe saw, in its order
    std::string servingParagraph;
    // Said when the serving extension is not the most specific claimant.
    std::optional<std::string> note;
};

// "this file's own type", or "two levels above this file's own type (TYPE)".
std::string depthPhrase(std::size_t depth, const std::vector<std::string>& typeTree);

// "ID claims TYPE, DEPTH: a broad claim that covers FAMILY." and, for an ignored claimant,
// a second sentence saying so.
std::string claimParagraph(const Claimant& claimant, const ClaimMatch& match, const std::vector<std::string>& typeTree);

// "Broad claim: TYPE" for a broad claim; empty otherwise.
std::string broadClaimCaption(const ClaimMatch& match);

ReportExplanation explainReport(const DiagnosisReport& report);

// Every paragraph in reading order: the claimants (or why there are none), the generators,
// then what was seen serving followed by the note.
std::vector<std::string> explanationParagraphs(const ReportExplanation& explanation);

}  // namespace tessamir
