// Folders made into lists (FolderFiles): their files in name order, links to folders not
// followed, and folders that cannot be read reported with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FolderFiles.h"
#include "FormFiles.h"
#include "OsFile.h"
#include "ListTesting.h"
#include "TestFiles.h"

using namespace Run;
using namespace listtesting;
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
TEST(FolderFilesExpand, RegularFilesInNameOrderWithoutFollowingFolderLinks) {
    testfiles::ScratchDir dir;
    const fs::path top = dir.path() / "top";
    fs::create_directories(top / "b" / "deep");
    fs::create_directories(top / "a");
    dir.Write("top/c", "c", 1);
    dir.Write("top/B", "B", 1);
    dir.Write("top/a/1", "1", 1);
    dir.Write("top/b/deep/2", "2", 1);
    dir.Write("top/b/0", "0", 1);
    dir.Fifo("top/pipe");
    fs::create_symlink(top, top / "b" / "loop");          // a loop, not followed
    fs::create_symlink(top / "c", top / "linked-file");   // a link to a file counts
    fs::create_symlink(top / "gone", top / "dangling");   // points nowhere: left out
    const fs::path single = dir.Write("single", "s", 1);
    const std::string missing = (dir.path() / "missing").string();

    const auto listing = FolderFiles::List({bytesOf(single), bytesOf(top), missing});
    const std::vector<std::string> expected = {
        bytesOf(single),
        bytesOf(top / "B"),
        bytesOf(top / "a" / "1"),
        bytesOf(top / "b" / "0"),
        bytesOf(top / "b" / "deep" / "2"),
        bytesOf(top / "c"),
        bytesOf(top / "linked-file"),
    };
    EXPECT_EQ(listing.files.ToVector(), expected);
    EXPECT_EQ(listing.missing, std::vector<std::string>{missing});  // reported, not run over
    EXPECT_TRUE(listing.unreadable.empty());
    EXPECT_EQ(listing.loops, std::vector<std::string>{bytesOf(top / "b" / "loop")});  // named, not entered
    EXPECT_EQ(FolderFiles::Expand({bytesOf(single), bytesOf(top), missing}), expected);
}

// A folder that cannot be opened, named or inside a named one, is kept apart with its reason;
// the rest of the names still give their files.
fs::path g_refusedFolder;
TEST(FolderFilesExpand, FoldersThatCannotBeReadAreReportedWithTheirReason) {
    testfiles::ScratchDir dir;
    fs::create_directories(dir.path() / "top" / "closed");
    fs::create_directories(dir.path() / "shut");
    dir.Write("top/open", "o", 1);
    dir.Write("top/closed/inside", "i", 1);
    dir.Write("shut/inside", "i", 1);
    static fs::path s_shut;
    g_refusedFolder = dir.path() / "top" / "closed";
    s_shut = dir.path() / "shut";
    FolderFiles::ForTests::SetFolderFailureHook(
        [](const fs::path& p) { return p == g_refusedFolder || p == s_shut ? EACCES : 0; });
    const auto listing = FolderFiles::List({bytesOf(dir.path() / "shut"), bytesOf(dir.path() / "top"),
                                            bytesOf(dir.path() / "nosuch")});
    FolderFiles::ForTests::SetFolderFailureHook(nullptr);
    EXPECT_EQ(listing.files.ToVector(), std::vector<std::string>{bytesOf(dir.path() / "top" / "open")});
    ASSERT_EQ(listing.unreadable.size(), 2u);
    EXPECT_EQ(listing.unreadable[0].name, bytesOf(dir.path() / "shut"));
    EXPECT_EQ(listing.unreadable[1].name, bytesOf(g_refusedFolder));
    EXPECT_EQ(listing.unreadable[1].error.kind, OsFile::ErrorKind::NoPermission);

    // What the user is told: the names not found as the dialog says it, then the folders.
    const std::string denied = OsFile::ErrorText(EACCES);
    EXPECT_EQ(FormFiles::NotOpenedMessage(listing),
              "找不到文件：\n" + bytesOf(dir.path() / "nosuch") + "\n\n无法打开文件夹：\n" + bytesOf(dir.path() / "shut") +
                  "：没有读取权限（" + denied + "）\n" + bytesOf(g_refusedFolder) + "：没有读取权限（" + denied + "）");
    // A long list is cut, and says how many more; a name with a line break keeps to its line.
    FolderFiles::Listing many;
    for (int k = 0; k < 5; ++k) many.missing.push_back("n" + std::to_string(k));
    many.missing.push_back("a\nb");
    EXPECT_EQ(FormFiles::NotOpenedMessage(many, 3), "找不到文件：\nn0\nn1\nn2\n……另有 3 个");
    EXPECT_EQ(FormFiles::NotOpenedMessage(many, 10), "找不到文件：\nn0\nn1\nn2\nn3\nn4\na\\nb");
    EXPECT_EQ(FormFiles::NotOpenedMessage({}), "");
}
#endif

}  // namespace
