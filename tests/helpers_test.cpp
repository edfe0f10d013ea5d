// Helpers: the size text in every unit, its rounding and separators, file sizes, paths from
// and to UTF-8 bytes, upper-case hex; and the table of texts, to the character.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "Texts.h"
#include "Helpers.h"

using namespace Helpers;

namespace {

// Sets the size separators for one scope and, on leaving it, puts back "," and "." rather than
// whatever was set before, so each test that uses it ends with the defaults.
struct SeparatorsGuard {
    SeparatorsGuard(const std::string& thousands, const std::string& decimal) { SetSeparators(thousands, decimal); }
    ~SeparatorsGuard() { SetSeparators(",", "."); }
};

struct SizeCase {
    std::int64_t n;
    const char* text;
};

// Worked examples: 1048575 / 1024 = 1023.999..., which rounds to 1,024.00 yet stays in KB because
// it is below 1048576. INT64_MAX / 2^40 = 8388607.99999... and rounds to 8,388,608.00TB. A
// negative size stays in bytes.
TEST(SizeToText, UnitsAndRoundingWithCommaAndPoint) {
    SeparatorsGuard guard(",", ".");
    const SizeCase cases[] = {
        {0, "0B"},
        {512, "512B"},
        {1023, "1023B"},
        {1024, "1.00KB"},
        {1152, "1.13KB"},  // 1.125: the half goes up, not to even
        {1029, "1.00KB"},  // 1.0048...
        {1030, "1.01KB"},  // 1.0058...
        {1048575, "1,024.00KB"},
        {1048576, "1.00MB"},
        {5242880, "5.00MB"},
        {268435456, "256.00MB"},
        {5LL << 30, "5.00GB"},
        {(1LL << 40) - 1, "1,024.00GB"},
        {1LL << 40, "1.00TB"},
        {1234567LL << 40, "1,234,567.00TB"},
        {INT64_MAX, "8,388,608.00TB"},
        {-5, "-5B"},
    };
    // Streaming c.n names the failing input in the message, since every case runs in one test.
    for (const auto& c : cases) EXPECT_EQ(SizeToText(c.n), c.text) << c.n;
}

struct SeparatorCase {
    std::string thousands, decimal;
    // Each case formats 1048575, which needs both a thousands separator and a decimal one.
    const char* text;  // of 1,048,575
};

TEST(SizeToText, SeparatorsFromSettings) {
    const SeparatorCase cases[] = {
        {".", ",", "1.024,00KB"},
        {"", ".", "1024.00KB"},                       // no grouping character at all
        {"\xE2\x80\xAF", ",", "1\xE2\x80\xAF" "024,00KB"},  // one character, three bytes in UTF-8
        {"ab", "cd", "1,024.00KB"},                   // too long: the defaults stand in
        {"'", "", "1'02400KB"},
    };
    for (const auto& c : cases) {
        // A guard per case, so a case's separators never reach the next case or a later test.
        SeparatorsGuard guard(c.thousands, c.decimal);
        EXPECT_EQ(SizeToText(1048575), c.text) << "thousands '" << c.thousands << "' decimal '" << c.decimal << "'";
    }
}

#ifdef _WIN32
// The number format is the user's Region setting, read again on every call.
TEST(SizeToText, LocaleIsReadAgain) {
    // Separators that no Region setting has, so the checks below show that
    // ReadSeparatorsFromLocale replaced them.
    SeparatorsGuard guard("x", "y");
    ReadSeparatorsFromLocale();
    wchar_t thousands[8] = {}, decimal[8] = {};
    // GetLocaleInfoEx returns 0 on failure. Otherwise it returns the characters written,
    // terminator included, into the 8 wide characters given.
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 8), 0);
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8), 0);
    // Both sides are UTF-8: the wide locale text goes through a path to get its bytes.
    EXPECT_EQ(ThousandsSeparator(), testfiles::Utf8(std::filesystem::path(thousands)));
    EXPECT_EQ(DecimalSeparator(), testfiles::Utf8(std::filesystem::path(decimal)));
    EXPECT_NE(DecimalSeparator(), "y");
}
#else
// LC_ALL is set only around the read, so the separators come from the environment at that call.
TEST(SizeToText, LocaleIsReadAgain) {
    SeparatorsGuard guard("x", "y");
    ::setenv("LC_ALL", "C", 1);
    ReadSeparatorsFromLocale();
    ::unsetenv("LC_ALL");
    // The C locale has no grouping character and "." as its decimal point, which replaces "x" and
    // "y".
    EXPECT_EQ(ThousandsSeparator(), "");
    EXPECT_EQ(DecimalSeparator(), ".");
}
#endif

// SizeOfFile's result converts to true only on failure, and the size comes back through the
// reference.
TEST(SizeOfFile, RegularSparseAndMissing) {
    testfiles::ScratchDir dir;
    std::int64_t size = -1;
    EXPECT_FALSE(SizeOfFile(dir.Write("five", "12345", 5), size));
    EXPECT_EQ(size, 5);
    // A 6 GiB sparse file checks a size above 32 bits without writing 6 GiB.
    EXPECT_FALSE(SizeOfFile(dir.Sparse("big", 6LL << 30), size));
    EXPECT_EQ(size, 6LL << 30);
    // For a missing file the error is set and carries a nonempty system text.
    const OsFile::Error e = SizeOfFile(dir.path() / "missing", size);
    EXPECT_TRUE(e);
    EXPECT_FALSE(e.text.empty());
}

TEST(Utf8Paths, BytesInBytesOut) {
    // Chinese, a character outside the BMP, a space; the same bytes come back.
    const std::string name = "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80.md5";
    const std::filesystem::path p = PathFromUtf8(name);
    EXPECT_EQ(p, std::filesystem::path(u8"中文 😀.md5"));
    EXPECT_EQ(Utf8FromPath(p), name);
    // The empty name also survives the round trip.
    EXPECT_EQ(Utf8FromPath(PathFromUtf8("")), "");
}

TEST(UpperHex, OnlyLettersAToFChange) {
    EXPECT_EQ(UpperHex("0123456789abcdefABCDEF"), "0123456789ABCDEFABCDEF");
    EXPECT_EQ(UpperHex("xyz-g"), "xyz-g");
    EXPECT_EQ(UpperHex(""), "");
}

// The texts that change with their values, and the fixed ones no window or run test reads,
// each written out: a test against the table's own constant could not catch a changed entry.
TEST(Texts, FormattedTexts) {
    using OsFile::ErrorKind;
    // Each kind is paired with its text written out. None shares the text of Other.
    const struct {
        ErrorKind kind;
        const char* text;
    } kinds[] = {
        {ErrorKind::NotFound, "文件不存在"},       {ErrorKind::IsDirectory, "这是文件夹，不是文件"},
        {ErrorKind::NoPermission, "没有读取权限"},   {ErrorKind::NotRegular, "不是普通文件"},
        {ErrorKind::InUse, "文件正被其他程序使用"}, {ErrorKind::ReadError, "读取时出错"},
        {ErrorKind::Changed, "文件在读取时变短了"}, {ErrorKind::Other, "无法读取"},
        {ErrorKind::None, "无法读取"},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(Texts::ReadFailureText(k.kind), k.text);
        OsFile::Error e;
        e.kind = k.kind;
        // With no system text the reason is the kind's text alone.
        EXPECT_EQ(Texts::ReadFailureReason(e), k.text);
        e.text = "sys";
        // A system text is added after the kind's text in full-width parentheses.
        EXPECT_EQ(Texts::ReadFailureReason(e), std::string(k.text) + "（sys）");
    }
    EXPECT_EQ(Texts::DigestUnavailableReason("SHA512"), "系统无法计算SHA512");
    EXPECT_EQ(Texts::UnknownSystemError(1234), "error 1234");
    EXPECT_EQ(Texts::PlaceText(3, 2000), "3/2000");
    // The second size is appended after "->>" with no spaces.
    EXPECT_EQ(Texts::ProgressText("1.00GB", "256.00MB"), "1.00GB->>256.00MB");
    EXPECT_EQ(Texts::StartFailedMessage("why"), "无法开始生成摘要：why");
    EXPECT_EQ(Texts::FolderNotReadLine("/d", "没有读取权限"), "/d：没有读取权限");
    EXPECT_EQ(Texts::MoreNamesLine(7), "……另有 7 个");
    EXPECT_EQ(Texts::AllCountLine(25), "…（共 25 个）");
    EXPECT_EQ(Texts::DigestLine("SHA1", "a9993e364706816aba3e25717850c26c9cd0d89d"),
              "生成SHA1校验值：A9993E364706816ABA3E25717850C26C9CD0D89D");
    const std::size_t shown[] = {1, 2, 20};
    // When the count equals the numbers shown, they are listed as they are.
    EXPECT_EQ(Texts::BadLinesLine(3, shown), "格式不对的行：3 行（第 1、2、20 行），未校验");
    // A count above the numbers shown adds "等" after them.
    EXPECT_EQ(Texts::BadLinesLine(30, shown), "格式不对的行：30 行（第 1、2、20 等 行），未校验");
    // The two zeros add nothing to this line.
    EXPECT_EQ(Texts::SavedDigestsMessage(2, "MD5", "/s.md5", 0, 0), "已保存 2 个文件的MD5值：/s.md5");
    // This is the one text here that ends with a newline.
    EXPECT_EQ(Texts::Md5DigestFileFailed("a b", "文件不存在"), "md5digest: a b: 文件不存在\n");
}

TEST(Texts, FixedTextsAsTheyAre) {
    const struct {
        // Entries are string_views, so the comparison below is by content, not by pointer.
        std::string_view entry;
        const char* text;
    } fixed[] = {
        // "搞要" is deliberate in these two (the button says "生成摘要").
        {Texts::GenerateMenuCaption, "生成搞要"},
        {Texts::BusyMessage, "MD5搞要正在进行中，请稍候..."},
        {Texts::CopyCaption, "复制"},
        {Texts::SelectAllCaption, "全选"},
        {Texts::ChecksumFilterText, "MD5校验文件(*.md5)"},
        {Texts::ChecksumListsFilterText,
         "校验文件(*.md5 *.sha1 *.sha256 *.sha512 MD5SUMS SHA1SUMS SHA256SUMS SHA512SUMS)"},
        {Texts::Sha256FilterText, "SHA-256校验文件(*.sha256)"},
        {Texts::AllFilesFilterText, "所有文件(*)"},
        {Texts::BadAddressMessage, "不是有效的网址："},
        {Texts::OpenFailedMessage, "无法打开网址："},
        {Texts::InstantMessagingLine, "IM: filemd5"},
        {Texts::EmailLine, "filemd5@example.org"},
        {Texts::AboutInitialCaption, "About"},
        {Texts::NoDisplayMessage,
         "filemd5: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session.\n"},
    };
    // Each entry must match its text byte for byte, deliberate spellings included.
    for (const auto& f : fixed) EXPECT_EQ(f.entry, f.text);
}

}  // namespace
