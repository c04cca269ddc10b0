#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/Files.h"
#include "platform/UniqueFd.h"
#include "tests/support/TempDir.h"

namespace tessamir {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::size_t entriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FilesTest, ReplacementSwapsTheContentWithTheGivenModeAndLeavesNoTemporary) {
    const TempDir dir;
    const std::string file = dir.write("state.json", "old content that is longer");
    for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
        ASSERT_TRUE(replaceFileAtomically(file, "new", mode));
        EXPECT_EQ(testing::readFile(file), "new");
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

TEST(FilesTest, ReplacementInAMissingFolderFailsNamingTheStep) {
    const TempDir dir;
    const Expected<void> replaced = replaceFileAtomically(dir.file("missing/state.json"), "x", 0644);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().code, ENOENT);
    EXPECT_EQ(replaced.error().description.rfind("couldn't create a temporary file in " + dir.file("missing") + ": ", 0), 0u)
        << replaced.error().description;
}

TEST(FilesTest, AFailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
    const TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_TRUE(makeFolders(target + "/inside", 0755));  // a non-empty folder cannot be renamed over
    const Expected<void> replaced = replaceFileAtomically(target, "x", 0644);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().description.find("couldn't rename over the file"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target + "/inside"));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(FilesTest, FoldersAreCreatedWithTheirParentsAndAFileInTheWayIsRefused) {
    const TempDir dir;
    const std::string deep = dir.file("a/b/c");
    ASSERT_TRUE(makeFolders(deep, 0700));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(modeOf(dir.file("a")), 0700u);
    EXPECT_TRUE(makeFolders(deep, 0700)) << "existing folders are fine";

    const std::string file = dir.write("plain", "x");
    for (const std::string& path : {file, file + "/below"}) {
        const Expected<void> made = makeFolders(path, 0755);
        ASSERT_FALSE(made) << path;
        EXPECT_EQ(made.error().code, ENOTDIR) << path;
    }
}

TEST(FilesTest, WriteAllDeliversEveryByteThroughAPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const std::string bytes(200'000, 'q');  // more than a pipe holds: several partial writes
    std::string received;
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        writeEnd.reset();
        std::string all;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(readEnd.get(), chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
        ::_exit(all == bytes ? 0 : 1);
    }
    readEnd.reset();
    EXPECT_TRUE(writeAll(writeEnd.get(), bytes));
    writeEnd.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FilesTest, WriteAllReportsAFailure) {
    EXPECT_FALSE(writeAll(-1, "x"));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace tessamir
