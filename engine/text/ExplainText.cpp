#include "engine/text/ExplainText.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/text/ExtensionName.h"
#include "engine/text/Verdict.h"

namespace tessamir {
namespace {

constexpr const char* kGeneratorsRetired = "Generators are not used from macOS 15 on.";

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string generatorName(const QLGenerator& generator) {
    return generator.version ? generator.path + " (" + *generator.version + ")" : generator.path;
}

std::optional<std::string> generatorsParagraph(const std::vector<QLGeneratorMatch>& matches,
                                               const std::vector<std::string>& typeTree) {
    if (matches.empty()) return std::nullopt;
    std::vector<std::string> claims;
    for (const QLGeneratorMatch& match : matches)
        claims.push_back(generatorName(match.generator) + " claims " + match.generator.type + ", " +
                         depthPhrase(match.matchDepth, typeTree));
    const bool one = matches.size() == 1;
    return capitalised(numberInWords(matches.size())) + (one ? " older Quick Look generator also claims"
                                                             : " older Quick Look generators also claim") +
           " this file: " + joined(claims, "; ") + ". " + kGeneratorsRetired;
}

std::string servingParagraph(const QLDiagnosisReport& report) {
    if (!report.activeHandler)
        return "Tessamir did not open a preview of this file (--no-probe), so it did not look at which extension "
               "serves it.";
    const ActiveHandlerProbeResult& probe = *report.activeHandler;
    if (!probe.invokedPreview)
        return "Tessamir could not open a preview of this file, so it could not see which extension serves it.";
    if (probe.probeError)
        return "Which extension serves this file's preview is not known: " + *probe.probeError + ".";
    if (probe.bundleIDs.empty())
        return "With the preview open, no extension process was seen: macOS is likely drawing its built-in "
               "fallback preview, or the probe missed it.";
    return "With the preview open, " + joined(probe.bundleIDs, ", ") +
           (probe.bundleIDs.size() == 1 ? " was" : " were") + " seen serving it.";
}

// The first claimant the probe saw, as the verdict picks it.
const ClaimantExplanation* servingClaimant(const std::vector<ClaimantExplanation>& claimants,
                                           const std::vector<std::string>& servingIDs) {
    for (const std::string& id : servingIDs) {
        for (const ClaimantExplanation& c : claimants)
            if (c.claimant.record.bundleID == id) return &c;
    }
    return nullptr;
}

std::optional<std::string> servingNote(const std::vector<ClaimantExplanation>& claimants,
                                       const std::vector<std::string>& servingIDs) {
    const ClaimantExplanation* serving = servingClaimant(claimants, servingIDs);
    if (!serving || claimants.empty()) return std::nullopt;
    const ClaimantExplanation& specific = claimants.front();
    if (serving->match.matchDepth <= specific.match.matchDepth) return std::nullopt;
    return "The serving extension is not the most specific claimant: " + specific.claimant.record.bundleID +
           " claims " + specific.match.matchedType + ", closer to this file's own type than " +
           serving->claimant.record.bundleID + "'s " + serving->match.matchedType + ".";
}

}  // namespace

std::string depthPhrase(std::size_t depth, const std::vector<std::string>& typeTree) {
    if (depth == 0 || typeTree.empty()) return "this file's own type";
    const std::string levels = depth == 1 ? "one level" : numberInWords(depth) + " levels";
    return levels + " above this file's own type (" + typeTree.front() + ")";
}

std::string claimParagraph(const QLClaimant& claimant, const ClaimMatch& match, const std::vector<std::string>& typeTree) {
    std::string text = identifierAndApp(claimant.record) + " claims " + match.matchedType + ", " +
                       depthPhrase(match.matchDepth, typeTree);
    if (match.broad) {
        text += ": a broad claim that covers " + std::string(broadTypeFamily(match.matchedType)) + ".";
    } else {
        text += ".";
    }
    if (claimant.record.state == QLRegistrationState::ignored)
        text += " It is ignored, so Quick Look passes it over.";
    return text;
}

std::optional<std::string> otherDeclarationsSentence(const std::vector<OtherDeclaration>& others,
                                                     const std::string& file) {
    if (others.empty()) return std::nullopt;
    std::vector<std::string> named;
    for (const OtherDeclaration& other : others)
        named.push_back(other.type + " from " + (other.app.empty() ? std::string("the system") : other.app));
    std::string_view name = file;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    name = name.substr(name.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string_view::npos || dot == 0 ? std::string("this file's extension")
                                                                            : std::string(name.substr(dot));
    const bool one = others.size() == 1;
    return joined(named, ", ") + (one ? " also declares " : " also declare ") + extension +
           "; macOS picks one of them, and claims of the " + (one ? "other" : "others") + " do not match.";
}

std::string broadClaimCaption(const ClaimMatch& match) {
    return match.broad ? "Broad claim: " + match.matchedType : std::string();
}

ReportExplanation explainReport(const QLDiagnosisReport& report) {
    ReportExplanation out;
    for (const QLClaimant& claimant : report.claimants) {
        const std::optional<ClaimMatch> match = claimMatch(claimant, report.typeTree, report.typeLevels);
        if (!match) continue;  // not a claimant of this tree
        out.claimants.push_back({claimant, *match, claimParagraph(claimant, *match, report.typeTree)});
    }
    const auto specificity = [&report](const ClaimantExplanation& c) {
        return std::pair(c.match.matchDepth, treeIndex(report.typeTree, c.match.matchedType));
    };
    std::stable_sort(out.claimants.begin(), out.claimants.end(),
                     [&](const ClaimantExplanation& a, const ClaimantExplanation& b) {
                         return specificity(a) < specificity(b);
                     });
    if (out.claimants.empty()) {
        out.noClaimants = report.typeTree.empty()
                              ? "Tessamir could not tell this file's type, so no extension claims it."
                              : noClaimantOfType(report.typeTree.front());
    }
    out.otherDeclarations = report.otherDeclarations;
    if (report.fileURL) out.otherDeclarationsSentence = otherDeclarationsSentence(report.otherDeclarations, *report.fileURL);
    out.generators = report.generators;
    out.generatorsParagraph = generatorsParagraph(report.generators, report.typeTree);
    out.probed = report.activeHandler.has_value();
    if (report.activeHandler) out.servingIDs = report.activeHandler->bundleIDs;
    out.servingParagraph = servingParagraph(report);
    out.note = servingNote(out.claimants, out.servingIDs);
    return out;
}

std::vector<std::string> explanationParagraphs(const ReportExplanation& explanation) {
    std::vector<std::string> paragraphs;
    for (const ClaimantExplanation& c : explanation.claimants) paragraphs.push_back(c.paragraph);
    if (explanation.noClaimants) paragraphs.push_back(*explanation.noClaimants);
    if (explanation.otherDeclarationsSentence) paragraphs.push_back(*explanation.otherDeclarationsSentence);
    if (explanation.generatorsParagraph) paragraphs.push_back(*explanation.generatorsParagraph);
    // The note belongs with what was seen serving: it says why that one is a surprise.
    paragraphs.push_back(explanation.note ? explanation.servingParagraph + " " + *explanation.note
                                          : explanation.servingParagraph);
    return paragraphs;
}

}  // namespace tessamir
