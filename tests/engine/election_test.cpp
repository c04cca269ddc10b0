// An election's word is pluginkit's argument and the command line's command.
#include "engine/Election.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

TEST(Election, EachElectionHasOneWordThatNamesItBack) {
    const struct Case {
        Election election;
        const char* word;
    } cases[] = {{Election::use, "use"}, {Election::ignore, "ignore"}, {Election::byDefault, "default"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(electionWord(c.election), c.word);
        EXPECT_EQ(electionFromWord(c.word), c.election);
    }
}

TEST(Election, NoOtherWordNamesAnElection) {
    for (const char* word : {"", "Use", "IGNORE", "byDefault", "defaults", "use ", " ignore", "enabled", "unmarked"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(electionFromWord(word), std::nullopt);
    }
}

TEST(Election, EachStateIsRestoredByItsElection) {
    EXPECT_EQ(electionRestoring(QLRegistrationState::enabled), Election::use);
    EXPECT_EQ(electionRestoring(QLRegistrationState::ignored), Election::ignore);
    EXPECT_EQ(electionRestoring(QLRegistrationState::unmarked), Election::byDefault);
}

}  // namespace
}  // namespace tessamir
