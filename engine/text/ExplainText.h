#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ClaimExplanation.h"
#include "engine/DiagnosisReport.h"

namespace tessamir {

// Why one claimant claims the file, as a paragraph.
struct ClaimantExplanation {
    QLClaimant claimant;
    ClaimMatch match;
    std::string paragraph;
};

// Why each claimant claims a diagnosed file, and what was seen serving it.
struct ReportExplanation {
    // Most specific first: by level, then by tree order, then in the report's order.
    std::vector<ClaimantExplanation> claimants;
    std::optional<std::string> noClaimants;      // the paragraph saying why there are none
    std::vector<OtherDeclaration> otherDeclarations;  // as in the report
    std::optional<std::string> otherDeclarationsSentence;
    std::vector<QLGeneratorMatch> generators;    // as in the report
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
std::string claimParagraph(const QLClaimant& claimant, const ClaimMatch& match, const std::vector<std::string>& typeTree);

// "Broad claim: TYPE" for a broad claim; empty otherwise.
std::string broadClaimCaption(const ClaimMatch& match);

// "TYPE from APP also declares .EXT; macOS picks one of them, and claims of the other do not
// match." Nothing when there are no other declarations.
std::optional<std::string> otherDeclarationsSentence(const std::vector<OtherDeclaration>& others,
                                                     const std::string& file);

ReportExplanation explainReport(const QLDiagnosisReport& report);

// Every paragraph in reading order: the claimants (or why there are none), the other
// declarations of the file's extension, the generators, then what was seen serving followed by
// the note.
std::vector<std::string> explanationParagraphs(const ReportExplanation& explanation);

}  // namespace tessamir
