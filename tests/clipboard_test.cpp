// The digests found in the clipboard's text, and the entries that gain the clipboard's line.
#include <gtest/gtest.h>

#include <mutex>

#include "ClipboardDigests.h"
#include "DigestRun.h"
#include "TestFiles.h"
#include "VerifyRun.h"

using namespace Run;

namespace {

const std::string M = "9e107d9d372bb6826bd81d3542a419d6";  // MD5 of the quick brown fox
const std::string MU = "9E107D9D372BB6826BD81D3542A419D6";
const std::string S = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";  // SHA-256 of nothing

std::string pairs(const std::string& hex, char separator, bool upper = false) {
    std::string out;
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        if (k > 0) out += separator;
        out += hex.substr(k, 2);
    }
    if (upper)
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(ClipboardParser, FormsCopiedFromReleasePages) {
    const struct {
        std::string text;
        std::vector<std::string> found;
    } table[] = {
        {M, {M}},                                                      // bare hex
        {MU, {M}},                                                     // upper case
        {"MD5: " + MU + "\n", {M}},                                    // a label
        {"md5sum: " + M + " (ubuntu.iso)", {M}},
        {S + "  ubuntu-24.04-desktop-amd64.iso\n", {S}},               // a sha256sum line
        {"SHA256 (f.iso) = " + S, {S}},                                // a tagged line
        {"sha256:" + S, {S}},
        {pairs(M, ' '), {M}},                                          // spaced byte pairs
        {"MD5 " + pairs(M, ' '), {M}},                                 // a label glued to the first pair
        {"SHA256 hash of file:\r\n" + pairs(S, ' ') + "\r\nCertUtil: done", {S}},
        {pairs(M, ':', true), {M}},                                    // colon pairs, upper case
        {"MD5: " + M + "\nSHA256: " + S + "\n", {M, S}},               // two digests in one text
        {M + " " + S, {M, S}},                                         // two on one line
        {M + "\n" + MU, {M}},                                          // the same one twice
        {M + "0", {}},                                                 // part of a longer hex run
        {"0" + M, {}},
        {S + S, {}},                                                   // 128 digits: a SHA-512
        {M + "01234567", {}},                                          // 40 digits: a SHA-1
        {pairs(M, ' ') + " ab", {}},                                   // 17 pairs
        {"ab " + pairs(M, ' '), {}},
        {pairs(M, ':') + ":ab", {}},
        {pairs(M, ' ').replace(2, 1, ":"), {}},                        // separators mixed
        {M.substr(0, 31), {}},
        {"no digest here", {}},
        {"", {}},
        {"g" + M + "g", {M}},                                          // non-hex letters bound a run
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "text [" << c.text << "]");
        const ClipboardCandidates found = DigestsInText(c.text);
        EXPECT_EQ(found.digests, c.found);
        for (const std::string& d : c.found) EXPECT_TRUE(found.Holds(d));
        EXPECT_EQ(found.HasSha256(), std::find(c.found.begin(), c.found.end(), S) != c.found.end());
    }
}

const std::string E = "d41d8cd98f00b204e9800998ecf8427e";  // MD5 of nothing
const std::string SA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"
const std::string H1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";  // SHA-1 of nothing
const std::string H512 =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
    "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";  // SHA-512 of nothing

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// hex in groups of size, split by separator, with a line break (and the indent after it)
// after every wrapAt groups (0: none).
std::string groups(const std::string& hex, std::size_t size, const std::string& separator, std::size_t wrapAt = 0,
                   const std::string& indent = "") {
    std::string out;
    for (std::size_t k = 0; k < hex.size(); k += size) {
        if (k > 0) out += (wrapAt != 0 && (k / size) % wrapAt == 0) ? "\n" + indent : separator;
        out += hex.substr(k, size);
    }
    return out;
}

// What the common tools print, and what release pages and mail look like when copied.
TEST(ClipboardParser, FormsPeopleCopy) {
    const std::string gpgIndent(11, ' ');  // under the first group, after "empty.txt: "
    const struct {
        const char* form;
        std::string text;
        std::vector<std::string> digests;
        std::vector<std::string> others = {};
    } table[] = {
        {"gpg --print-md md5", "empty.txt: " + upper(groups(E.substr(0, 16), 2, " ")) + "  " +
                                   upper(groups(E.substr(16), 2, " ")) + "\n", {E}},
        {"gpg --print-md sha1", "empty.txt: " + upper(groups(H1.substr(0, 20), 4, " ")) + "  " +
                                    upper(groups(H1.substr(20), 4, " ")) + "\n", {}, {H1}},
        {"gpg --print-md sha256", "empty.txt: " + upper(groups(S, 8, " ")) + "\n", {S}},
        {"gpg --print-md sha256, wrapped", "empty.txt: " + upper(groups(S, 8, " ", 7, gpgIndent)) + "\n", {S}},
        {"gpg --print-md sha256 for two files", "a.iso: " + upper(groups(S, 8, " ", 7, "       ")) + "\nb.iso: " +
                                                    upper(groups(SA, 8, " ", 7, "       ")) + "\n", {S, SA}},
        {"gpg --print-md sha512, wrapped", "empty.txt: " + upper(groups(H512, 8, " ", 7, gpgIndent)) + "\n", {}, {H512}},
        {"SHA-256 wrapped in the middle", S.substr(0, 32) + "\n" + S.substr(32) + "\n", {S.substr(0, 32), S.substr(32), S}},
        {"two MD5 lines", M + "\r\n" + E + "\r\n", {M, E, M + E}},
        {"three MD5 lines", M + "\n" + E + "\n" + S.substr(0, 32), {M, E, S.substr(0, 32)}},
        {"two SHA-256 lines", S + "\n" + SA, {S, SA}},
        {"SHA-256 wrapped by a mail program", S.substr(0, 48) + "\n" + S.substr(48), {S}},
        {"an MD5 line, then a SHA-256 line", M + "\n" + S, {M, S}},
        {"a short line, then an MD5", "abc\n" + M, {M}},
        {"groups of four", groups(S, 4, " "), {S}},
        {"colon pairs", groups(E, 2, ":"), {E}},
        {"dash pairs (BitConverter)", upper(groups(E, 2, "-")), {E}},
        {"openssl dgst -c", "MD5(empty.txt)= " + groups(E, 2, ":"), {E}},
        {"openssl dgst", "SHA2-256(empty.txt)= " + S + "\n", {S}},
        {"BSD tag", "MD5 (empty.txt) = " + E + "\nSHA256 (empty.txt) = " + S + "\n", {E, S}},
        {"sha256sum", S + "  a.iso\n" + SA + " *b.iso\n", {S, SA}},
        {"sha1sum", H1 + "  a.iso\n", {}, {H1}},
        {"PowerShell Get-FileHash table",
         "\r\nAlgorithm       Hash                                                                   Path\r\n"
         "---------       ----                                                                   ----\r\n"
         "SHA256          " + upper(S) + "       C:\\Users\\a\\empty.iso\r\n\r\n\r\n", {S}},
        {"PowerShell Get-FileHash list", "Algorithm : MD5\r\nHash      : " + upper(E) + "\r\nPath      : C:\\a\\e.txt\r\n", {E}},
        {"certutil -hashfile", "SHA256 hash of C:\\a\\empty.iso:\r\n" + S +
                                   "\r\nCertUtil: -hashfile command completed successfully.\r\n", {S}},
        {"certutil -hashfile, older Windows", "MD5 hash of file C:\\a\\e.txt:\r\n" + groups(E, 2, " ") +
                                                  "\r\nCertUtil: -hashfile command completed successfully.\r\n", {E}},
        {"a label and mixed case", "Checksum (SHA-256): e3B0C44298fc1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852b855", {S}},
        {"0x", "0x" + E, {E}},
        {"JSON", "{\"md5\":\"" + E + "\",\"sha256\":\"" + S + "\"}", {E, S}},
        {"two MD5 values on one line", M + " " + E, {M, E, M + E}},
        {"the same value twice on a line", M + "  " + M, {M}},
        // Never part of something longer.
        {"a pair glued to a word before the chain", "x" + groups(E, 2, " "), {}},
        {"17 groups of four (68 digits)", groups(S + "abcd", 4, " "), {}},
        {"a blank line between the halves", S.substr(0, 32) + "\n\n" + S.substr(32), {S.substr(0, 32), S.substr(32)}},
        {"colon and line break", groups(E, 2, ":", 8), {}},
        {"mixed splits", groups(E.substr(0, 16), 2, ":") + "-" + groups(E.substr(16), 2, ":"), {}},
        {"a date and a UUID", "2024-01-15 8a1f0c3e-2b4d-11ef-9a6b-806e6f6e6963", {}},
        {"groups of unequal length on a line", E.substr(0, 20) + " " + E.substr(20), {}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.form << ": [" << c.text << "]");
        const ClipboardCandidates found = DigestsInText(c.text);
        EXPECT_EQ(found.digests, c.digests);
        EXPECT_EQ(found.others, c.others);
        for (const std::string& d : c.digests) EXPECT_TRUE(found.Holds(d));
    }
}

// Megabytes of text: only the first MiB is looked at, a digest cut by the limit is not taken,
// and the number kept is bounded.
TEST(ClipboardParser, MegabytesOfText) {
    std::string text(3 << 20, 'z');
    text.replace(1000, M.size(), M);
    text.replace(MaxClipboardScan - 10, S.size(), S);  // straddles the limit
    text.replace(2 << 20, S.size(), S);                // beyond it
    EXPECT_EQ(DigestsInText(text).digests, std::vector<std::string>{M});

    std::string many;
    for (int k = 0; many.size() < MaxClipboardScan; ++k) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%032x\n", k);
        many += hex;
    }
    const ClipboardCandidates kept = DigestsInText(many);
    EXPECT_EQ(kept.digests.size(), MaxClipboardDigests);
    EXPECT_EQ(kept.digests.front(), std::string(32, '0'));
}

class LogWindow final : public RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const Run::TLoggedDigests& record, std::size_t entry) override {
        const std::vector<std::string> lines = record.EntryLines(entry); entries.push_back(lines); }
    void DigestProgress(const Engine::Progress&) override {}
    std::vector<std::vector<std::string>> entries;
};

// One chosen file's step, as the worker takes it.
bool digestOne(TDigestRun& run, RunWindow& window, const std::string& path, RunOptions options = {}) {
    Verdict verdict = Verdict::None;
    return run.DigestOneFile(window, TListEntry{path, false, {}, Verdict::None}, verdict, options);
}

// An entry whose MD5 or SHA-256 the clipboard holds when it is logged gains the line after its
// digest lines; the others do not; and the log's files are found by the clipboard's digests.
TEST(ClipboardMatch, EntriesLoggedWhileTheClipboardHoldsTheirDigest) {
    TDigestRun run;
    testfiles::ScratchDir dir;
    const auto fox = dir.Write("fox", "The quick brown fox jumps over the lazy dog", 43);
    const auto empty = dir.Write("empty", "", 0);
    const auto other = dir.Write("other", "abc", 3);
    run.LoggedDigests().Clear();
    run.SetClipboardDigests(DigestsInText("MD5: " + pairs(M, ' ', true) + "\nSHA-256: " + S));
    const std::string MatchLine = "校验结果：与剪贴板中的值一致";
    LogWindow window;
    ASSERT_TRUE(digestOne(run, window, testfiles::Utf8(fox)));
    ASSERT_TRUE(digestOne(run, window, testfiles::Utf8(empty), RunOptions{true}));
    ASSERT_TRUE(digestOne(run, window, testfiles::Utf8(other), RunOptions{true}));
    ASSERT_TRUE(digestOne(run, window, testfiles::Utf8(empty)));  // its MD5 is not in the clipboard
    ASSERT_EQ(window.entries.size(), 4u);
    EXPECT_EQ(window.entries[0], (std::vector<std::string>{"文件： " + testfiles::Utf8(fox), "文件大小：43B",
                                                           "生成MD5校验值：" + MU, MatchLine, ""}));
    EXPECT_EQ(window.entries[1][3], "生成SHA256校验值：E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(window.entries[1][4], MatchLine);
    EXPECT_EQ(window.entries[2].size(), 5u);
    EXPECT_EQ(std::count(window.entries[2].begin(), window.entries[2].end(), MatchLine), 0);
    EXPECT_EQ(window.entries[3].size(), 4u);

    // The log now: fox by its MD5; empty's latest entry has no SHA-256 and so no match.
    EXPECT_EQ(run.LoggedDigests().PathsWithDigestIn(*run.ClipboardDigests()), std::vector<std::string>{testfiles::Utf8(fox)});
    run.SetClipboardDigests(DigestsInText("nothing"));
    ASSERT_TRUE(digestOne(run, window, testfiles::Utf8(fox)));
    EXPECT_EQ(window.entries.back().size(), 4u);
    EXPECT_TRUE(run.LoggedDigests().PathsWithDigestIn(*run.ClipboardDigests()).empty());
    run.LoggedDigests().Clear();
}

}  // namespace
