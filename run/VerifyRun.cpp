#include "VerifyRun.h"

namespace UnitMd5Main {

namespace {

std::string upper(std::string hex) {
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

}  // namespace

std::string VerdictLine(Verdict verdict, const std::string& expectedHex) {
    if (verdict == Verdict::Match) return "校验结果：一致";
    return "校验结果：不一致（应为 " + upper(expectedHex) + "）";
}

std::vector<std::string> TotalsEntry(const std::vector<Verdict>& verdicts) {
    std::size_t match = 0, mismatch = 0, unreadable = 0;
    for (Verdict v : verdicts) {
        match += v == Verdict::Match;
        mismatch += v == Verdict::Mismatch;
        unreadable += v == Verdict::Unreadable;
    }
    return {"校验合计：一致 " + std::to_string(match) + "，不一致 " + std::to_string(mismatch) + "，无法读取 " +
                std::to_string(unreadable),
            ""};
}

std::vector<std::string> ChecksumFileEntry(const std::string& path, const ChecksumFile::Parsed& parsed) {
    std::vector<std::string> lines = {"校验文件： " + ShownName(path),
                                      "列出的文件：" + std::to_string(parsed.entries.size()) + " 个"};
    if (parsed.badCount > 0) {
        std::string numbers;
        for (std::size_t n : parsed.badLines) numbers += (numbers.empty() ? "" : "、") + std::to_string(n);
        if (parsed.badCount > parsed.badLines.size()) numbers += " 等";
        lines.push_back("格式不对的行：" + std::to_string(parsed.badCount) + " 行（第 " + numbers + " 行），未校验");
    }
    lines.push_back("");
    return lines;
}

std::vector<TDedevozRecord> VerifyList(const std::string& checksumPath, ChecksumFile::Parsed&& parsed) {
    const std::string folder = ChecksumFile::FolderOf(checksumPath);
    std::vector<TDedevozRecord> list;
    list.reserve(parsed.entries.size());
    for (ChecksumFile::Entry& e : parsed.entries)
        list.push_back({ChecksumFile::Resolve(folder, e.name), false, std::move(e.hex), Verdict::None, e.algorithm});
    parsed.entries.clear();
    return list;
}

}  // namespace UnitMd5Main
