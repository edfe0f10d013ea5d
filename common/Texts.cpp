/*
 * Turns the program's messages, written in the code in Chinese, into the chosen language and fills
 * in their values. One atomic pointer holds the chosen language's table, and null means the texts
 * as written. SetLanguage and SetUsersLanguage set it, and Tr and Format read it.
 * WantedFromEnvironment builds a list of locale names from the usual environment variables, and
 * SelectLanguage picks a table name from that list. Each message builder below passes its pattern
 * through Format or Tr, so a change of language affects every later message.
 */
#include "Texts.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Helpers.h"
#include "OsLocale.h"
#include "TextsTable.h"

namespace Texts {

namespace {

// Sums the sizes first so that the result is allocated once.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string_view p : parts) text += p;
    return text;
}

// The chosen language's table; null for the texts as written.
std::atomic<const Table::Language*> g_language{nullptr};

// Compares whole names only, in table order, and gives null when nothing matches.
const Table::Language* findLanguage(std::string_view name) {
    for (const Table::Language& l : Table::Languages())
        if (l.name == name) return &l;
    return nullptr;
}

// "de_DE.UTF-8@euro" -> "de_DE" and "de".
std::pair<std::string_view, std::string_view> localeParts(std::string_view locale) {
    // For "de_DE.UTF-8@euro", the cut at '.' gives "de_DE", and the cut at '_' then gives "de". A
    // part with no such separator is kept whole.
    const std::string_view full = locale.substr(0, locale.find_first_of(".@"));
    return {full, full.substr(0, full.find_first_of("_-"))};
}

// Only the part before '.' or '@' is compared, so "C.UTF-8" counts as the C locale too.
bool isCLocale(std::string_view locale) {
    const std::string_view full = localeParts(locale).first;
    return full == "C" || full == "POSIX";
}

}  // namespace

// An unknown or empty name stores null, which brings back the texts as written.
void SetLanguage(std::string_view language) { g_language.store(findLanguage(language)); }

std::string_view Language() {
    const Table::Language* l = g_language.load();
    return l == nullptr ? std::string_view() : l->name;
}

std::vector<std::string_view> Translations() {
    std::vector<std::string_view> names;
    for (const Table::Language& l : Table::Languages()) names.push_back(l.name);
    return names;
}

// Entries are tried in order. A C or POSIX locale, or any Chinese one, returns empty, meaning the
// texts as written. Otherwise the full name is tried before the bare language: for "fr_CA", a
// table named "fr" is used when none is named "fr_CA".
std::string SelectLanguage(const std::vector<std::string>& wanted) {
    for (const std::string& w : wanted) {
        if (w.empty()) continue;
        if (isCLocale(w)) return {};
        const auto [full, language] = localeParts(w);
        if (language == "zh") return {};
        if (findLanguage(full) != nullptr) return std::string(full);
        if (findLanguage(language) != nullptr) return std::string(language);
    }
    // Reached only when no entry chose a table. A non-empty name with no translation falls back to
    // "en", while an empty list, or one with only empty names, gives empty.
    for (const std::string& w : wanted)
        if (!w.empty()) return "en";  // a language there is no translation for
    return {};
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG. A C locale or a missing one yields {"C"},
// and then the LANGUAGE list is ignored.
std::vector<std::string> WantedFromEnvironment(std::string_view language, std::string_view lcAll,
                                               std::string_view lcMessages, std::string_view lang) {
    std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    if (locale.empty() || isCLocale(locale)) return {"C"};
    std::vector<std::string> wanted;
    // For "fr::de", the colon at 2 adds "fr", the leading colon of ":de" adds nothing, and "de" is
    // added last before the break. The locale then follows as {"fr","de",locale}.
    while (!language.empty()) {
        const std::size_t colon = language.find(':');
        // A colon at position 0 means an empty item, from a doubled or leading colon, and it is
        // skipped.
        if (colon != 0) wanted.emplace_back(language.substr(0, colon));
        if (colon == std::string_view::npos) break;
        language.remove_prefix(colon + 1);
    }
    wanted.emplace_back(locale);
    return wanted;
}

void SetUsersLanguage() { SetLanguage(SelectLanguage(OsLocale::WantedLanguages())); }

// The binary search needs the table's pairs sorted by written text. A text with no pair is
// returned unchanged, as written.
std::string_view Tr(std::string_view text) {
    const Table::Language* l = g_language.load(std::memory_order_relaxed);
    if (l == nullptr) return text;
    auto at = std::lower_bound(l->pairs.begin(), l->pairs.end(), text,
                               [](const Table::Pair& p, std::string_view t) { return p.written < t; });
    return at != l->pairs.end() && at->written == text ? at->shown : text;
}

// Placeholders are taken from the translated pattern, so a translation may put the values in
// another order. A '%' followed by a digit beyond the number of values, or by any other character,
// is copied literally: "%1（%2）" with one value becomes "v（%2）".
std::string Format(std::string_view text, std::initializer_list<std::string_view> values) {
    const std::string_view pattern = Tr(text);
    std::string out;
    out.reserve(pattern.size() + 64);
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const char ch = pattern[k];
        if (ch == '%' && k + 1 < pattern.size() && pattern[k + 1] >= '1' && pattern[k + 1] <= '9') {
            // '1' maps to index 0, so at most nine values are reachable.
            const std::size_t n = static_cast<std::size_t>(pattern[k + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++k;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

// For example, 3 and 10 give "3/10".
std::string PlaceText(std::size_t number, std::size_t count) {
    return std::to_string(number) + "/" + std::to_string(count);
}

std::string ProgressText(std::string_view fileSizeText, std::string_view positionText) {
    return joined({fileSizeText, "->>", positionText});
}

std::string StartFailedMessage(std::string_view reason) { return Format("无法开始生成摘要：%1", {reason}); }

std::string FolderNotReadLine(std::string_view shownName, std::string_view reason) {
    return Format("%1：%2", {shownName, reason});
}

std::string MoreNamesLine(std::size_t more) { return Format("……另有 %1 个", {std::to_string(more)}); }

std::string AllCountLine(std::size_t all) { return Format("…（共 %1 个）", {std::to_string(all)}); }

std::string SavedDigestsMessage(std::size_t saved, std::string_view digestName, std::string_view path,
                                std::size_t leftOut, std::size_t without) {
    std::string text = Format("已保存 %1 个文件的%2值：%3", {std::to_string(saved), digestName, path});
    if (leftOut > 0) text += joined({"\n", Format("%1 个读取失败的文件没有写入。", {std::to_string(leftOut)})});
    if (without > 0)
        text += joined({"\n", Format("%1 个没有%2值的文件没有写入。", {std::to_string(without), digestName})});
    return text;
}

std::string NoDigestsSavedMessage(DigestKinds::Kind kind, std::string_view path) {
    // SHA-256 the user can turn on for every file; the others only a list of them computes.
    return joined({Format("没有保存，原文件未改动：%1", {path}), "\n",
                   Format("这个文件名要求%1值，日志里没有%1值。", {DigestKinds::Of(kind).shown}), "\n",
                   kind == DigestKinds::Kind::Sha256 ? std::string_view(Sha256HowToLine)
                                                     : std::string_view(OtherShaHowToLine)});
}

std::string UnsupportedListNameMessage(std::string_view path) {
    return joined({Format("没有保存，原文件未改动：%1", {path}), "\n",
                   Tr("本程序不计算这个文件名要求的校验值；请选用.md5、.sha1、.sha256或.sha512文件名。")});
}

std::string ListsKeptText(std::string_view newFile, std::string_view oldFile) {
    return Format("；新的列表留在 %1，原来的列表留在 %2", {newFile, oldFile});
}

std::string RunEndedLine(std::string_view reason) { return Format("运行中断：%1", {reason}); }

std::string FileLine(std::string_view shownName) { return Format("文件： %1", {shownName}); }

std::string SizeLine(std::string_view sizeText) { return Format("文件大小：%1", {sizeText}); }

std::string DigestLinePrefix(std::string_view algorithmName) { return Format("生成%1校验值：", {algorithmName}); }

std::string DigestLine(std::string_view algorithmName, std::string_view hex) {
    return DigestLinePrefix(algorithmName) + Helpers::UpperHex(hex);
}

std::string ReadFailedLine(std::string_view reason) { return Format("读取失败：%1", {reason}); }

std::string ChecksumFileLine(std::string_view shownPath) { return Format("校验文件： %1", {shownPath}); }

std::string ListedFilesLine(std::size_t count) { return Format("列出的文件：%1 个", {std::to_string(count)}); }

// With count 5 and shown numbers {1,4}, the untranslated list reads "1、4 等". The separator is
// translated for each number after the first.
std::string BadLinesLine(std::size_t count, std::span<const std::size_t> shownNumbers) {
    std::string numbers;
    for (std::size_t n : shownNumbers) numbers += (numbers.empty() ? std::string() : std::string(Tr("、"))) + std::to_string(n);
    if (count > shownNumbers.size()) numbers += Tr(" 等");
    return Format("格式不对的行：%1 行（第 %2 行），未校验", {std::to_string(count), numbers});
}

std::string VerdictMismatchLine(std::string_view expectedHex) {
    return Format("校验结果：不一致（应为 %1）", {Helpers::UpperHex(expectedHex)});
}

std::string TotalsLine(std::size_t match, std::size_t mismatch, std::size_t unreadable) {
    return Format("校验合计：一致 %1，不一致 %2，无法读取 %3",
                  {std::to_string(match), std::to_string(mismatch), std::to_string(unreadable)});
}

std::string NewFilesTotalLine(std::size_t count) {
    return Format("新文件 %1 个，不在校验文件中", {std::to_string(count)});
}

// A kind missing from this list falls through to the general text at the end.
std::string_view ReadFailureText(OsFile::ErrorKind kind) {
    using K = OsFile::ErrorKind;
    static constexpr std::pair<K, Text> Reasons[] = {
        {K::NotFound, Text{"文件不存在"}},
        {K::IsDirectory, Text{"这是文件夹，不是文件"}},
        {K::NoPermission, Text{"没有读取权限"}},
        {K::NotRegular, Text{"不是普通文件"}},
        {K::InUse, Text{"文件正被其他程序使用"}},
        {K::ReadError, Text{"读取时出错"}},
        {K::Changed, Text{"文件在读取时变短了"}},
    };
    for (const auto& [k, text] : Reasons)
        if (k == kind) return text;
    return Tr("无法读取");
}

// An empty system text leaves the reason alone, with no empty brackets.
std::string WithSystemText(std::string_view reason, std::string_view systemText) {
    if (systemText.empty()) return std::string(reason);
    return Format("%1（%2）", {reason, systemText});
}

std::string ReadFailureReason(const OsFile::Error& error) {
    return WithSystemText(ReadFailureText(error.kind), error.text);
}

std::string DigestUnavailableReason(std::string_view algorithmName) { return Format("系统无法计算%1", {algorithmName}); }

std::string UnknownSystemError(int code) { return Format("error %1", {std::to_string(code)}); }

std::string ClipboardSha256NotComparedMessage(std::size_t withoutSha256, std::size_t logged) {
    const std::string_view how = Tr("请在“文件”菜单中勾选“同时计算SHA-256”，再点“生成摘要”。");
    // When no logged file has SHA-256, the message without a count is used. Otherwise the count of
    // files left out is shown.
    if (withoutSha256 >= logged)
        return joined({Tr("剪贴板中有SHA-256校验值，但日志中的文件都没有计算SHA-256，未比对。"), how});
    return joined({Format("剪贴板中的SHA-256校验值未与日志中 %1 个没有计算SHA-256的文件比对。", {std::to_string(withoutSha256)}),
                   how});
}

std::string ClipboardNotComparedMessage(std::string_view algorithmName) {
    return Format("剪贴板中有%1校验值，未比对：生成摘要只计算MD5和SHA-256。", {algorithmName});
}

// The usage text follows the unknown-option line.
std::string Md5DigestUnknownOption(std::string_view option) {
    return Format("md5digest: unknown option %1\n", {option}) + std::string(Md5DigestUsage);
}

std::string Md5DigestFileFailed(std::string_view name, std::string_view reason) {
    return joined({"md5digest: ", name, ": ", reason, "\n"});
}

}  // namespace Texts
