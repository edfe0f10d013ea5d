#include "Texts.h"

#include <utility>

#include "Helpers.h"

namespace Texts {

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string_view p : parts) text += p;
    return text;
}

}  // namespace

std::string PlaceText(std::size_t number, std::size_t count) {
    return std::to_string(number) + "/" + std::to_string(count);
}

std::string ProgressText(std::string_view fileSizeText, std::string_view positionText) {
    return joined({fileSizeText, "->>", positionText});
}

std::string StartFailedMessage(std::string_view reason) { return joined({"无法开始生成摘要：", reason}); }

std::string FolderNotReadLine(std::string_view shownName, std::string_view reason) {
    return joined({shownName, "：", reason});
}

std::string MoreNamesLine(std::size_t more) { return "……另有 " + std::to_string(more) + " 个"; }

std::string AllCountLine(std::size_t all) { return "…（共 " + std::to_string(all) + " 个）"; }

std::string SavedMessage(std::size_t saved, bool sha256, std::string_view path, std::size_t leftOut,
                         std::size_t withoutSha) {
    std::string text = "已保存 " + std::to_string(saved) + (sha256 ? " 个文件的SHA-256值：" : " 个文件的MD5值：");
    text += path;
    if (leftOut > 0) text += joined({"\n", std::to_string(leftOut), " 个读取失败的文件没有写入。"});
    if (withoutSha > 0) text += joined({"\n", std::to_string(withoutSha), " 个没有SHA-256值的文件没有写入。"});
    return text;
}

std::string FileLine(std::string_view shownName) { return joined({"文件： ", shownName}); }

std::string SizeLine(std::string_view sizeText) { return joined({"文件大小：", sizeText}); }

std::string DigestLinePrefix(std::string_view algorithmName) { return joined({"生成", algorithmName, "校验值："}); }

std::string DigestLine(std::string_view algorithmName, std::string_view hex) {
    return DigestLinePrefix(algorithmName) + Helpers::UpperHex(hex);
}

std::string ReadFailedLine(std::string_view reason) { return joined({"读取失败：", reason}); }

std::string ChecksumFileLine(std::string_view shownPath) { return joined({"校验文件： ", shownPath}); }

std::string ListedFilesLine(std::size_t count) { return "列出的文件：" + std::to_string(count) + " 个"; }

std::string BadLinesLine(std::size_t count, std::span<const std::size_t> shownNumbers) {
    std::string numbers;
    for (std::size_t n : shownNumbers) numbers += (numbers.empty() ? "" : "、") + std::to_string(n);
    if (count > shownNumbers.size()) numbers += " 等";
    return "格式不对的行：" + std::to_string(count) + " 行（第 " + numbers + " 行），未校验";
}

std::string VerdictMismatchLine(std::string_view expectedHex) {
    return joined({"校验结果：不一致（应为 ", Helpers::UpperHex(expectedHex), "）"});
}

std::string TotalsLine(std::size_t match, std::size_t mismatch, std::size_t unreadable) {
    return "校验合计：一致 " + std::to_string(match) + "，不一致 " + std::to_string(mismatch) + "，无法读取 " +
           std::to_string(unreadable);
}

std::string_view ReadFailureText(OsFile::ErrorKind kind) {
    using K = OsFile::ErrorKind;
    static constexpr std::pair<K, std::string_view> Reasons[] = {
        {K::NotFound, "文件不存在"},       {K::IsDirectory, "这是文件夹，不是文件"},
        {K::NoPermission, "没有读取权限"}, {K::NotRegular, "不是普通文件"},
        {K::InUse, "文件正被其他程序使用"}, {K::ReadError, "读取时出错"},
        {K::Changed, "文件在读取时变短了"},
    };
    for (const auto& [k, text] : Reasons)
        if (k == kind) return text;
    return "无法读取";
}

std::string WithSystemText(std::string_view reason, std::string_view systemText) {
    if (systemText.empty()) return std::string(reason);
    return joined({reason, "（", systemText, "）"});
}

std::string ReadFailureReason(const OsFile::Error& error) {
    return WithSystemText(ReadFailureText(error.kind), error.text);
}

std::string DigestUnavailableReason(std::string_view algorithmName) { return joined({"系统无法计算", algorithmName}); }

std::string UnknownSystemError(int code) { return "error " + std::to_string(code); }

std::string Md5DigestUnknownOption(std::string_view option) {
    return joined({"md5digest: unknown option ", option, "\n", Md5DigestUsage});
}

std::string Md5DigestFileFailed(std::string_view name, std::string_view reason) {
    return joined({"md5digest: ", name, ": ", reason, "\n"});
}

}  // namespace Texts
