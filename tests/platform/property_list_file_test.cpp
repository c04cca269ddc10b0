/*
 * Reads property lists from disk and checks the values, or the error codes and texts, that come
 * back. Failures fall into two groups: a path that can't be read gives an errno value, while a
 * file that is too large or malformed gives code 0. The tests work on files in the fixture's
 * temporary directory, except one that reads from /proc. The last test checks that neither success
 * nor failure leaves a descriptor open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/plist/PropertyListReader.h"
#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

using ::testing::HasSubstr;
using testing::Encoding;

class PropertyListFileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(PropertyListFileTest, ReadsBothEncodingsFromDisk) {
    const PropertyList value = testing::extensionInfoPlist(9);
    // The file name is the same for both encodings, so the reader has to tell them apart by
    // content.
    for (const Encoding encoding : {Encoding::binary, Encoding::xml}) {
        const std::string path = dir.write("Info.plist", testing::encodeWithLibplist(value, encoding));
        const Expected<PropertyList> result = readPropertyListFile(path);
        ASSERT_TRUE(result) << result.error().description;
        EXPECT_EQ(*result, value);
    }
}

struct FileErrorCase {
    const char* name;
    int code;
    const char* reason;
};

TEST_F(PropertyListFileTest, UnreadablePathsGiveClearErrors) {
    // The link's target does not exist, so opening the link fails with ENOENT although the link
    // itself is there.
    ASSERT_EQ(::symlink((dir.path() + "/nowhere").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("Folder.plist").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    const FileErrorCase cases[] = {
        {"missing", ENOENT, "No such file or directory"},
        {"dangling", ENOENT, "No such file or directory"},
        {"Folder.plist", EISDIR, "Is a directory"},
        {"pipe", EINVAL, "not a regular file"},  // and opening it does not wait for a writer
    };
    for (const FileErrorCase& c : cases) {
        const std::string path = dir.file(c.name);
        const Expected<PropertyList> result = readPropertyListFile(path);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(result.error().description, "couldn't read property list " + path + ": " + c.reason);
    }
}

TEST_F(PropertyListFileTest, RefusesAHugeFileByItsSizeAlone) {
    // 100 MiB of holes: refused from fstat, so the test takes no time or memory.
    const std::string path = dir.file("Huge.plist");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The file begins like a real binary list, so the refusal must come from its size.
    ASSERT_EQ(::write(fd, "bplist00", 8), 8);
    ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
    ::close(fd);
    const Expected<PropertyList> result = readPropertyListFile(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 0);
    EXPECT_EQ(result.error().description,
              "not a property list: " + path + ": the file is larger than 8388608 bytes");
}

TEST_F(PropertyListFileTest, TheSizeCapIsInclusive) {
    const std::string xml = "<plist><string>within</string></plist>";
    const std::string path = dir.write("Exact.plist", xml);
    PropertyListLimits limits;
    // The text is 38 bytes long: a cap of 38 accepts it and a cap of 37 does not.
    limits.maxInputBytes = xml.size();
    EXPECT_TRUE(readPropertyListFile(path, limits));
    limits.maxInputBytes = xml.size() - 1;
    const Expected<PropertyList> over = readPropertyListFile(path, limits);
    ASSERT_FALSE(over);
    EXPECT_THAT(over.error().description, HasSubstr("larger than"));
}

TEST_F(PropertyListFileTest, ReadsAFileWhoseReportedSizeIsZero) {
    // /proc files report size 0 yet have content: the reader reads to the end.
    const Expected<PropertyList> result = readPropertyListFile("/proc/self/cmdline");
    // The content is this test program's command line, which is no property list. An XML error
    // shows that the parser was reached in spite of the reported size.
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().description, ::testing::StartsWith("not a property list: /proc/self/cmdline: "));
    EXPECT_THAT(result.error().description, HasSubstr("XML error"));
}

TEST_F(PropertyListFileTest, ContentErrorsNameTheFile) {
    const std::string path = dir.write("Broken.plist", "<plist><dict><key>a</key></dict></plist>");
    const Expected<PropertyList> result = readPropertyListFile(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 0);
    EXPECT_EQ(result.error().description, "not a property list: " + path + ": the key \"a\" has no value");
}

TEST_F(PropertyListFileTest, LeavesNoDescriptorOpen) {
    const std::string good = dir.write("Good.plist", "<plist><true/></plist>");
    const std::string bad = dir.write("Bad.plist", "bplist00 and then nothing useful");
    // open returns the lowest free descriptor, so this number serves as a probe: if it is 3 and a
    // read left 3 in use, the second probe would return 4.
    const int before = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(before);
    // Each round takes three ways out of the reader: a parsed list, content that fails to parse,
    // and a directory.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(readPropertyListFile(good));
        EXPECT_FALSE(readPropertyListFile(bad));
        EXPECT_FALSE(readPropertyListFile(dir.path()));
    }
    const int after = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(after);
    EXPECT_EQ(after, before);  // the lowest free descriptor is still the same
}

}  // namespace
}  // namespace tessamir
