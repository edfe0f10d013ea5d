// The languages of the texts: which one a user's settings choose, that every text has every
// language, and that switching shows the other language while what is saved stays the same.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ChecksumFile.h"
#include "Texts.h"
#include "TextsTable.h"

namespace {

// Switches the language for one test and back to the texts as written.
class LanguageScope {
public:
    explicit LanguageScope(std::string_view language) { Texts::SetLanguage(language); }
    ~LanguageScope() { Texts::SetLanguage(""); }
};

// Code points of a UTF-8 text (the texts here are valid UTF-8; a test checks that too).
std::vector<char32_t> codePoints(std::string_view text, bool* valid = nullptr) {
    std::vector<char32_t> out;
    if (valid != nullptr) *valid = true;
    for (std::size_t k = 0; k < text.size();) {
        const auto b = static_cast<unsigned char>(text[k]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || k + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            if (valid != nullptr) *valid = false;
            return out;
        }
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int j = 1; j <= extra; ++j) {
            const auto c = static_cast<unsigned char>(text[k + static_cast<std::size_t>(j)]);
            if ((c & 0xC0) != 0x80) {
                if (valid != nullptr) *valid = false;
                return out;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        k += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Chinese characters, their punctuation and the full-width forms: what an English text must
// not show, and what every Chinese text shows.
bool isChinese(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

bool hasChinese(std::string_view text) {
    for (char32_t cp : codePoints(text))
        if (isChinese(cp)) return true;
    return false;
}

// "%1".."%9" in a text.
std::multiset<char> placeholders(std::string_view text) {
    std::multiset<char> found;
    for (std::size_t k = 0; k + 1 < text.size(); ++k)
        if (text[k] == '%' && text[k + 1] >= '1' && text[k + 1] <= '9') found.insert(text[k + 1]);
    return found;
}

// The texts the Chinese program has always shown in English or without words: names, an
// address, Qt-less messages on stderr. Every other text written in Texts.* is Chinese.
const std::set<std::string_view> SameInChinese = {
    "About",
    "OK",
    "Version : ",
    "IM: filemd5",
    "filemd5@example.org",
    "https://filemd5.example.org/",
    "error %1",
    "usage: md5digest [--notify] [--sha256] FILE... | --variant\n",
    "md5digest: unknown option %1\n",
    "filemd5: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session.\n",
};

TEST(Languages, ChosenFromTheEnvironmentAsGettextReadsIt) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* chosen;  // "" = the texts as written (Chinese)
    } cases[] = {
        {"", "", "", "", ""},                              // nothing set: as C
        {"", "", "", "C", ""},                             // C and POSIX: Chinese, as always
        {"", "", "", "POSIX", ""},
        {"", "", "", "C.UTF-8", ""},
        {"", "", "", "zh_CN.UTF-8", ""},                   // Chinese, any region
        {"", "", "", "zh_TW.UTF-8", ""},
        {"", "", "", "zh", ""},
        {"", "", "", "en_US.UTF-8", "en"},                 // English
        {"", "", "", "en_GB", "en"},
        {"", "", "", "de_DE.UTF-8@euro", "en"},            // no translation: English
        {"", "", "", "ja_JP.UTF-8", "en"},
        {"", "en_US.UTF-8", "", "zh_CN.UTF-8", "en"},      // LC_ALL first
        {"", "", "zh_CN.UTF-8", "en_US.UTF-8", ""},        // then LC_MESSAGES
        {"", "", "en_US.UTF-8", "zh_CN.UTF-8", "en"},
        {"", "C", "en_US.UTF-8", "en_US.UTF-8", ""},       // LC_ALL=C wins over the rest
        {"zh_CN:en", "", "", "en_US.UTF-8", ""},           // LANGUAGE before the locale
        {"en:zh_CN", "", "", "zh_CN.UTF-8", "en"},
        {"fr:de", "", "", "zh_CN.UTF-8", ""},              // none translated: on to the locale
        {"fr:de", "", "", "en_US.UTF-8", "en"},
        {"fr::zh_TW", "", "", "de_DE.UTF-8", ""},          // the first translated one; empty ones skipped
        {"en_US", "", "", "C", ""},                        // LANGUAGE is not read in the C locale
        {"en_US", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> wanted = Texts::WantedFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(Texts::SelectLanguage(wanted), c.chosen)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
            << " LANG=" << c.lang;
    }
    // Windows gives one name, its UI language's.
    EXPECT_EQ(Texts::SelectLanguage({"zh_CN"}), "");
    EXPECT_EQ(Texts::SelectLanguage({"en_US"}), "en");
    EXPECT_EQ(Texts::SelectLanguage({"pt_BR"}), "en");
    EXPECT_EQ(Texts::SelectLanguage({}), "");
}

TEST(Languages, EveryTextHasEveryLanguage) {
    ASSERT_FALSE(Texts::Table::Languages().empty());
    ASSERT_GT(Texts::Table::Marked().size(), 80u);  // the scan found the table
    for (const Texts::Table::Language& language : Texts::Table::Languages()) {
        std::set<std::string_view> translated;
        for (const Texts::Table::Pair& p : language.pairs) {
            translated.insert(p.written);
            bool valid = false;
            codePoints(p.shown, &valid);
            EXPECT_TRUE(valid) << language.name << ": not UTF-8: " << p.written;
            EXPECT_EQ(placeholders(p.shown), placeholders(p.written))
                << language.name << ": the values put in differ: " << p.written << " -> " << p.shown;
            if (language.name == "en") {
                EXPECT_FALSE(hasChinese(p.shown)) << "Chinese left in English: " << p.shown;
            }
        }
        for (std::string_view text : Texts::Table::Marked())
            EXPECT_TRUE(translated.contains(text)) << "po/" << language.name << ".po lacks: " << text;
        std::set<std::string_view> marked(Texts::Table::Marked().begin(), Texts::Table::Marked().end());
        for (std::string_view written : translated)
            EXPECT_TRUE(marked.contains(written)) << "po/" << language.name << ".po has a text no longer written: "
                                                  << written;
    }
}

TEST(Languages, NoTextOutsideTheTable) {
    // A literal with letters beyond ASCII outside Text{}, Tr() and Format() shows the same in
    // every language: it belongs in Texts.h.
    for (std::string_view where : Texts::Table::Unmarked()) ADD_FAILURE() << "not in the table of texts: " << where;
}

TEST(Languages, TheChineseProgramShowsChinese) {
    for (std::string_view text : Texts::Table::Marked()) {
        if (SameInChinese.contains(text)) continue;
        EXPECT_TRUE(hasChinese(text)) << "a text written without Chinese: " << text;
    }
}

TEST(Languages, SwitchingShowsTheOtherLanguage) {
    EXPECT_EQ(std::string_view(Texts::MainCaption), "文件MD5指纹校验");
    EXPECT_EQ(Texts::FileLine("a.txt"), "文件： a.txt");
    {
        LanguageScope english("en");
        EXPECT_EQ(Texts::Language(), "en");
        EXPECT_EQ(std::string_view(Texts::MainCaption), "File MD5 Fingerprint Check");
        EXPECT_EQ(std::string_view(Texts::GenerateMenuCaption), "Generate digests");
        EXPECT_EQ(Texts::FileLine("a%1.txt"), "File: a%1.txt");  // values are not read as placeholders
        EXPECT_EQ(Texts::DigestLine("MD5", "d41d8cd98f00b204e9800998ecf8427e"), "MD5: D41D8CD98F00B204E9800998ECF8427E");
        EXPECT_EQ(Texts::ReadFailureText(OsFile::ErrorKind::NotFound), "the file does not exist");
        EXPECT_EQ(Texts::WithSystemText("why", "sys"), "why (sys)");
        const std::size_t shown[] = {1, 2, 20};
        EXPECT_EQ(Texts::BadLinesLine(30, shown), "Badly formed lines: 30 (line 1, 2, 20 ...), not verified");
        EXPECT_EQ(Texts::SavedDigestsMessage(2, "SHA-256", "/s", 1, 3),
                  "Saved the SHA-256 values of 2 file(s) to: /s\n1 file(s) that could not be read were left out.\n"
                  "3 file(s) without a SHA-256 value were left out.");
        EXPECT_EQ(Texts::TotalsLine(1, 2, 3), "Verified: 1 match, 2 mismatch, 3 unreadable");
        // The name as it was written still finds its text (the window description keeps it).
        EXPECT_EQ(Texts::Tr(Texts::StopCaption.Written()), "Stop");
        EXPECT_EQ(Texts::Tr("-"), "-");  // not a text: itself
    }
    EXPECT_EQ(Texts::Language(), "");
    EXPECT_EQ(std::string_view(Texts::MainCaption), "文件MD5指纹校验");
    EXPECT_EQ(Texts::TotalsLine(1, 2, 3), "校验合计：一致 1，不一致 2，无法读取 3");
    Texts::SetLanguage("xx");  // no such file: the texts as written
    EXPECT_EQ(Texts::Language(), "");
    EXPECT_EQ(std::string_view(Texts::StopCaption), "停止");
}

TEST(Languages, SavedChecksumsAreTheSameInEveryLanguage) {
    const std::vector<ChecksumFile::Digest> digests = {{"/d/a.txt", "d41d8cd98f00b204e9800998ecf8427e"},
                                                       {"/d/sub/b c.bin", "0cc175b9c0f1b6a831c399e269772661"}};
    const std::string chinese = ChecksumFile::Contents("/d", digests);
    std::string english;
    {
        LanguageScope scope("en");
        english = ChecksumFile::Contents("/d", digests);
        // And what English saves reads back as the same list.
        const ChecksumFile::Parsed parsed = ChecksumFile::Parse(english);
        EXPECT_EQ(parsed.entries.size(), 2u);
        EXPECT_EQ(parsed.badCount, 0u);
    }
    EXPECT_EQ(english, chinese);
    EXPECT_EQ(chinese.substr(0, 34), "d41d8cd98f00b204e9800998ecf8427e  ");
}

}  // namespace
