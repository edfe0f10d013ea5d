// Size helpers: the size text in every unit, its rounding and separators, and file sizes.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "UnitPubFunctions.h"

using namespace UnitPubFunctions;

namespace {

// Sets both separators for one scope; the destructor puts back "," and ".", so the next test
// starts from the defaults that the first case expects.
struct SeparatorsGuard {
    SeparatorsGuard(const std::string& thousands, const std::string& decimal) { SetSeparators(thousands, decimal); }
    ~SeparatorsGuard() { SetSeparators(",", "."); }
};

struct SizeCase {
    std::int64_t n;
    const char* text;
};

TEST(SizeToText, UnitsAndRoundingWithCommaAndPoint) {
    SeparatorsGuard guard(",", ".");
    // The unit comes from the raw byte count, before rounding: 1048575 is 1023.999 KB, which
    // rounds to 1,024.00KB and not 1.00MB. In the same way, INT64_MAX / 2^40 is 8388607.99 and
    // shows as 8,388,608.00TB.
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
    for (const auto& c : cases) EXPECT_EQ(SizeToText(c.n), c.text) << c.n;
}

struct SeparatorCase {
    std::string thousands, decimal;
    const char* text;  // of 1,048,575
};

TEST(SizeToText, SeparatorsFromSettings) {
    // Every case formats 1048575. An empty decimal separator drops the point, so the digits run on
    // as "1'02400KB".
    const SeparatorCase cases[] = {
        {".", ",", "1.024,00KB"},
        {"", ".", "1024.00KB"},                       // no grouping character at all
        {"\xE2\x80\xAF", ",", "1\xE2\x80\xAF" "024,00KB"},  // one character, three bytes in UTF-8
        {"ab", "cd", "1,024.00KB"},                   // too long: the defaults stand in
        {"'", "", "1'02400KB"},
    };
    for (const auto& c : cases) {
        // The guard is made inside the loop, so each case's separators are undone before the next
        // case is set.
        SeparatorsGuard guard(c.thousands, c.decimal);
        EXPECT_EQ(SizeToText(1048575), c.text) << "thousands '" << c.thousands << "' decimal '" << c.decimal << "'";
    }
}

#ifdef _WIN32
// The number format is the user's Region setting, read again on every call.
TEST(SizeToText, LocaleIsReadAgain) {
    // The separators are set to "x" and "y" first, so a value left unread by
    // ReadSeparatorsFromLocale would still show.
    SeparatorsGuard guard("x", "y");
    ReadSeparatorsFromLocale();
    wchar_t thousands[8] = {}, decimal[8] = {};
    // GetLocaleInfoEx returns 0 when it fails; the assert stops the test before it compares
    // against empty buffers.
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 8), 0);
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8), 0);
    EXPECT_EQ(ThousandsSeparator(), testfiles::Utf8(std::filesystem::path(thousands)));
    EXPECT_EQ(DecimalSeparator(), testfiles::Utf8(std::filesystem::path(decimal)));
    EXPECT_NE(DecimalSeparator(), "y");
}
#else
TEST(SizeToText, LocaleIsReadAgain) {
    SeparatorsGuard guard("x", "y");
    ::setenv("LC_ALL", "C", 1);
    ReadSeparatorsFromLocale();
    ::unsetenv("LC_ALL");
    // Under LC_ALL=C the numeric convention has no grouping character and a point for the decimal.
    EXPECT_EQ(ThousandsSeparator(), "");
    EXPECT_EQ(DecimalSeparator(), ".");
}
#endif

TEST(SizeOfFile, RegularSparseAndMissing) {
    testfiles::ScratchDir dir;
    std::int64_t size = -1;
    // SizeOfFile returns an error that is false on success and fills size. Starting size at -1
    // shows that the call wrote it.
    EXPECT_FALSE(SizeOfFile(dir.Write("five", "12345", 5), size));
    EXPECT_EQ(size, 5);
    // 6 << 30 is 6 GiB, which is past what 32 bits can hold.
    EXPECT_FALSE(SizeOfFile(dir.Sparse("big", 6LL << 30), size));
    EXPECT_EQ(size, 6LL << 30);
    const OsFile::Error e = SizeOfFile(dir.path() / "missing", size);
    EXPECT_TRUE(e);
    EXPECT_FALSE(e.text.empty());
}

}  // namespace
