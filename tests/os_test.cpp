// The OS seam under the lists (common/Os*): a file replaced atomically (OsWrite), keeping
// what the old file was, and the Windows command line's wildcards (OsCommandLine).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "OsCommandLine_win.h"
#endif

#include "FormFiles.h"
#include "ListTesting.h"
#include "OsFile.h"
#include "OsWrite.h"
#include "TestFiles.h"
#include "Texts.h"

using namespace Run;
using namespace listtesting;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows leaves wildcards to the program: they match in the last part of a name only, in
// name order without case, with the typed folder kept in front.
TEST(CommandLineWildcards, MatchesInNameOrder) {
    testfiles::ScratchDir dir;
    fs::create_directories(dir.path() / "sub.txt");
    for (const char* name : {"b.TXT", "a.txt", "中.txt", "ab.txtx", "c.md5", "sub.txt/inner.txt"}) dir.Write(name, "x", 1);
    const std::string d = dir.path().string() + "\\";
    const struct {
        std::string pattern;
        std::vector<std::string> names;
    } table[] = {
        {d + "*.txt", {d + "a.txt", d + "b.TXT", d + "sub.txt", d + "中.txt"}},
        {d + "?.txt", {d + "a.txt", d + "b.TXT", d + "中.txt"}},
        {d + "a*", {d + "a.txt", d + "ab.txtx"}},
        {d + "*.none", {}},
        {d + "*\\inner.txt", {}},  // no wildcards in a folder part
        {dir.path().generic_string() + "/sub.txt/*", {dir.path().generic_string() + "/sub.txt/inner.txt"}},
    };
    for (const auto& c : table) EXPECT_EQ(OsCommandLine::MatchingNames(c.pattern), c.names) << c.pattern;
}
#endif

TEST(OsWriteReplace, AFailureLeavesTheOldFileAndNoOther) {
    testfiles::ScratchDir dir;
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    OsWrite::FailWritesForTests(OsWrite::ErrDiskFull());
    const OsFile::Error e = OsWrite::ReplaceFileContents(target, std::string(100000, 'x'));
    OsWrite::FailWritesForTests(0);
    EXPECT_TRUE(static_cast<bool>(e));
    EXPECT_EQ(e.code, OsWrite::ErrDiskFull());
    EXPECT_EQ(readAll(target), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "new\n"));
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(static_cast<bool>(OsWrite::ReplaceFileContents(dir.path() / "no-such-folder" / "x.md5", "x")));
}

#ifndef _WIN32
// Saving over a file keeps what the file was: its mode, its owner and group, and a symbolic
// link stays a link with its target replaced.
TEST(OsWriteReplace, KeepsModeOwnerAndLinks) {
    testfiles::ScratchDir dir, other;
    const auto statOf = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st;
    };
    const fs::path shared = dir.Write("shared.md5", "old\n", 4);
    ::chmod(shared.c_str(), 0640);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(shared, "new\n"));
    EXPECT_EQ(readAll(shared), "new\n");
    EXPECT_EQ(statOf(shared).st_mode & 07777, 0640u);

    // Through a relative link in another folder: the target is replaced, the link stays, and
    // no temporary file is left in either folder.
    const fs::path real = other.Write("real.md5", "old\n", 4);
    ::chmod(real.c_str(), 0604);
    const fs::path link = dir.path() / "link.md5";
    fs::create_symlink(fs::relative(real, dir.path()), link);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(link, "through\n"));
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(readAll(real), "through\n");
    EXPECT_EQ(statOf(real).st_mode & 07777, 0604u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 1);
    // A link to a file not there yet creates it.
    const fs::path dangling = dir.path() / "dangling.md5";
    fs::create_symlink("made.md5", dangling);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(dangling, "made\n"));
    EXPECT_EQ(readAll(dir.path() / "made.md5"), "made\n");
    EXPECT_TRUE(S_ISLNK(statOf(dangling).st_mode));

    if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    // Another user's private list stays theirs and private.
    const fs::path theirs = dir.Write("theirs.md5", "old\n", 4);
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_FALSE(OsWrite::ReplaceFileContents(theirs, "new\n"));
    EXPECT_EQ(readAll(theirs), "new\n");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(statOf(theirs).st_gid, 4322u);
    EXPECT_EQ(statOf(theirs).st_mode & 07777, 0600u);

    // Where the owner cannot be kept (a user who is not root), nothing is replaced.
    OsWrite::FailOwnerForTests(EPERM);
    const OsFile::Error e = OsWrite::ReplaceFileContents(theirs, "mine\n");
    OsWrite::FailOwnerForTests(0);
    EXPECT_EQ(e.code, OsWrite::OwnerNotKept);
    EXPECT_EQ(readAll(theirs), "new\n");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(FormFiles::SaveFailureReason(e), "不能保留原文件的所有者，未替换（" + OsFile::ErrorText(EPERM) + "）");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

// Save failures read as read failures do: a Chinese reason, the system's text after it.
TEST(OsWriteReplace, FailuresReadInChinese) {
    testfiles::ScratchDir dir;
    const struct {
        int code;
        std::string reason;
    } table[] = {
        {EACCES, "没有写入权限"}, {EROFS, "没有写入权限"}, {ENOENT, "文件夹不存在"},
        {ENOSPC, "磁盘空间不足"}, {EISDIR, "这是文件夹，不是文件"}, {EIO, "无法写入"},
    };
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    for (const auto& c : table) {
        OsWrite::FailWritesForTests(c.code);
        const OsFile::Error e = OsWrite::ReplaceFileContents(target, "new\n");
        OsWrite::FailWritesForTests(0);
        EXPECT_EQ(FormFiles::SaveFailureReason(e), c.reason + "（" + OsFile::ErrorText(c.code) + "）") << c.code;
    }
    // Real failures, not injected: a folder that is not there, a folder as the target.
    EXPECT_EQ(FormFiles::SaveFailureReason(OsWrite::ReplaceFileContents(dir.path() / "nosuch" / "x.md5", "x")),
              "文件夹不存在（" + OsFile::ErrorText(ENOENT) + "）");
    EXPECT_EQ(FormFiles::SaveFailureReason(OsWrite::ReplaceFileContents(dir.path(), "x")),
              "这是文件夹，不是文件（" + OsFile::ErrorText(EISDIR) + "）");
    EXPECT_EQ(readAll(target), "old\n");
}
#endif

#ifdef _WIN32
std::wstring longForm(const fs::path& p) { return L"\\\\?\\" + fs::absolute(p).wstring(); }

std::string readLong(const fs::path& p) {
    HANDLE h = ::CreateFileW(longForm(p).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

// Where reading works, saving works: a path far over 260 characters, in plain and \\?\ form.
TEST(OsWriteReplace, PathsOverTheClassicLimit) {
    testfiles::ScratchDir dir;
    fs::path folder = dir.path();
    for (int k = 0; k < 4; ++k) {
        folder /= std::string(80, static_cast<char>('a' + k));
        ASSERT_TRUE(::CreateDirectoryW(longForm(folder).c_str(), nullptr)) << ::GetLastError();
    }
    const fs::path target = folder / "sums.md5";
    ASSERT_GT(target.wstring().size(), 330u);
    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "first\n")) << "new";
    EXPECT_EQ(readLong(target), "first\n");
    EXPECT_FALSE(OsWrite::ReplaceFileContents(target, "second\n")) << "replaced";
    EXPECT_EQ(readLong(target), "second\n");
    EXPECT_FALSE(OsWrite::ReplaceFileContents(fs::path(longForm(target)), "third\n")) << "prefixed";
    EXPECT_EQ(readLong(target), "third\n");
    // Nothing else was left in the folder.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((longForm(folder) + L"\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int names = 0;
    do names += data.cFileName[0] != L'.';
    while (::FindNextFileW(find, &data));
    ::FindClose(find);
    EXPECT_EQ(names, 1);
    std::error_code ec;
    fs::remove_all(fs::path(longForm(dir.path() / std::string(80, 'a'))), ec);
}

// A save over a file keeps what the file was besides its bytes: here its attributes.
TEST(OsWriteReplace, TheReplacedFilesAttributesStay) {
    testfiles::ScratchDir dir;
    const fs::path target = dir.Write("sums.md5", "old\n", 4);
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_FALSE(OsWrite::ReplaceFileContents(target, "new\n"));
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_NE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The link's record as the system keeps it (false: not a link, or links cannot be read here).
bool isSymbolicLink(const fs::path& link) {
    HANDLE h = ::CreateFileW(link.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<char> record(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, record.data(),
                                        static_cast<DWORD>(record.size()), &got, nullptr);
    ::CloseHandle(h);
    return read && got >= sizeof(ULONG) && *reinterpret_cast<const ULONG*>(record.data()) == IO_REPARSE_TAG_SYMLINK;
}

// A link is written through: its target gets the bytes, the link stays a link.
TEST(OsWriteReplace, ALinkIsWrittenThrough) {
    testfiles::ScratchDir dir;
    const fs::path real = dir.Write("real.md5", "old\n", 4);
    const fs::path link = dir.path() / "link.md5";
    if (!::CreateSymbolicLinkW(link.c_str(), real.c_str(), 0) || !isSymbolicLink(link))
        GTEST_SKIP() << "no symbolic links here";  // Wine 8 makes them but cannot read them back
    ASSERT_FALSE(OsWrite::ReplaceFileContents(link, "new\n"));
    EXPECT_EQ(readAll(real), "new\n");
    EXPECT_TRUE(isSymbolicLink(link));
}

// Save failures say what went wrong in the window's words.
TEST(OsWriteReplace, FailuresHaveTheirKind) {
    testfiles::ScratchDir dir;
    EXPECT_EQ(OsWrite::ReplaceFileContents(dir.path() / "no-such-folder" / "x.md5", "x").kind,
              OsFile::ErrorKind::NotFound);
    const fs::path held = dir.Write("held.md5", "old\n", 4);
    HANDLE h = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const OsFile::Error e = OsWrite::ReplaceFileContents(held, "new\n");
    ::CloseHandle(h);
    EXPECT_EQ(e.kind, OsFile::ErrorKind::InUse) << e.code << " " << e.text;
    EXPECT_EQ(readAll(held), "old\n");
}

// Whatever step of the replace fails, the name holds the old list or the new one; where the
// system leaves neither there (both moves refused), both files stay beside it and the
// failure says where.
TEST(OsWriteReplace, AFailedReplaceLeavesTheOldOrTheNewList) {
    const struct {
        unsigned long replaceCode;
        int moveFailures;
        const char* atName;  // "old", "new", or nullptr: none
        bool failed;
    } cases[] = {
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, "new", false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1, "old", true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 0, "new", false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 1, "old", true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 2, nullptr, true},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, 0, "old", true},
        {ERROR_ACCESS_DENIED, 0, "old", true},
    };
    for (const auto& c : cases) {
        testfiles::ScratchDir dir;
        const fs::path target = dir.Write("sums.md5", "old", 3);
        OsWrite::FailReplaceForTests(c.replaceCode, c.moveFailures);
        const OsFile::Error e = OsWrite::ReplaceFileContents(target, "new");
        OsWrite::FailReplaceForTests(0, 0);
        const std::string where = std::to_string(c.replaceCode) + "/" + std::to_string(c.moveFailures);
        EXPECT_EQ(static_cast<bool>(e), c.failed) << where << " " << e.text;
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "sums.md5") others.push_back(readAll(entry.path()));
        std::sort(others.begin(), others.end());
        if (c.atName != nullptr) {
            EXPECT_EQ(readAll(target), c.atName) << where;
            EXPECT_TRUE(others.empty()) << where << " " << others.size();
        } else {
            // Neither could take the name: the new list and the old one are kept, and said.
            EXPECT_FALSE(fs::exists(target)) << where;
            EXPECT_EQ(others, (std::vector<std::string>{"new", "old"})) << where;
            EXPECT_NE(e.text.find("sums.md5."), std::string::npos) << e.text;
        }
    }
}
#endif

}  // namespace
