// The words every front end shows before a repair that ignores extensions.
#include "engine/text/ConfirmationText.h"

#include <gtest/gtest.h>

#include "engine/SideEffectNotes.h"

namespace tessamir {
namespace {

const std::string kHighland = "com.quoteunquoteapps.highland2.qlplugin";

TEST(IgnoreConfirmation, TitleAndMessageByIdentifier) {
    const struct Case {
        const char* name;
        std::optional<std::string> bundleID;
        std::string title;
        std::string message;
    } cases[] = {
        {"NoNote", "com.tarnwell.Peek.Preview", "Ignore com.tarnwell.Peek.Preview?",
         "Quick Look previews will no longer use com.tarnwell.Peek.Preview for any file type it supports."},
        {"NoteAfterABlankLine", kHighland, "Ignore " + kHighland + "?",
         "Quick Look previews will no longer use " + kHighland + " for any file type it supports.\n\n" +
             *sideEffectNote(kHighland)},
        {"NovaNote", "com.panic.Nova.QuickLookPreviewExtension", "Ignore com.panic.Nova.QuickLookPreviewExtension?",
         "Quick Look previews will no longer use com.panic.Nova.QuickLookPreviewExtension for any file type it "
         "supports.\n\n" + *sideEffectNote("com.panic.Nova.QuickLookPreviewExtension")},
        // Only the whole identifier has the note.
        {"LongerIdentifierHasNoNote", kHighland + ".x", "Ignore " + kHighland + ".x?",
         "Quick Look previews will no longer use " + kHighland + ".x for any file type it supports."},
        {"ShorterIdentifierHasNoNote", "com.quoteunquoteapps.highland2", "Ignore com.quoteunquoteapps.highland2?",
         "Quick Look previews will no longer use com.quoteunquoteapps.highland2 for any file type it supports."},
        {"EmptyIdentifier", "", "Ignore ?", "Quick Look previews will no longer use  for any file type it supports."},
        {"NoRecord", std::nullopt, "Ignore ?",
         "Quick Look previews will no longer use this extension for any file type it supports."},
        {"MarkupStaysText", "<b>a&amp;b</b>", "Ignore <b>a&amp;b</b>?",
         "Quick Look previews will no longer use <b>a&amp;b</b> for any file type it supports."},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> id =
            c.bundleID ? std::optional<std::string_view>(*c.bundleID) : std::nullopt;
        EXPECT_EQ(ignoreConfirmationTitle(id), c.title) << c.name;
        EXPECT_EQ(ignoreConfirmationMessage(id), c.message) << c.name;
    }
}

TEST(PreferConfirmation, TitleExplanationAndFixedLines) {
    EXPECT_EQ(preferConfirmationTitle("com.example.a"), "Prefer com.example.a?");
    EXPECT_EQ(preferConfirmationExplanation("com.example.a"),
              "This will set com.example.a to Use, and ignore the following extension(s) for Quick Look previews:");
    EXPECT_EQ(preferConfirmationTitle(""), "Prefer ?");
    EXPECT_EQ(kNoPeersToIgnore, "No other claimants need to be ignored.");
    EXPECT_EQ(kIgnoreIsAllOrNothing,
              "Ignoring an extension is all-or-nothing \u2014 it applies to every file type that extension handles, "
              "not just this one. This can be undone with Undo last repair.");
}

}  // namespace
}  // namespace tessamir
