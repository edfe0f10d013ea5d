#include "FormFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ChecksumFile.h"
#include "FormDescription.h"
#include "OsFile.h"
#include "OsWrite.h"
#include "VerifyRun.h"

namespace FormFiles {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }

// The whole file, read through the OS seam: only a regular file opens, at once.
OsFile::Error readSmallFile(const std::string& path, std::string& bytes) {
    OsFile::FileHandle file;
    std::int64_t size = 0;
    if (OsFile::Error e = OsFile::OpenForDigest(pathOf(path), file, size)) return e;
    OsFile::Error error;
    if (size > MaxChecksumFileBytes) {
        error.kind = OsFile::ErrorKind::Other;
        error.text = std::string(FormDescription::ChecksumTooLargeReason);
    } else {
        // One byte more than the size: the read that finds the end needs no larger buffer.
        bytes.resize(static_cast<std::size_t>(size) + 1);
        std::size_t have = 0;
        // The file may grow or shrink while it is read: take what is there, up to the limit.
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() >= static_cast<std::size_t>(MaxChecksumFileBytes)) break;
                bytes.resize(bytes.size() + 65536);
            }
            std::size_t got = 0;
            error = OsFile::Read(file, bytes.data() + have, bytes.size() - have, got);
            if (error || got == 0) break;
            have += got;
        }
        bytes.resize(have);
    }
    OsFile::CloseFile(file);
    return error;
}

std::string readFailure(const OsFile::Error& e) {
    // The reason texts of the run, which tell a missing file from a folder or a locked one.
    if (e.kind == OsFile::ErrorKind::Other && e.code == 0) return e.text;
    return UnitMd5Main::FailureReason(e);
}

}  // namespace

std::string SaveFailureReason(const OsFile::Error& e) {
    // The shape of the read reasons: a Chinese text, the system's own after it.
    const char* reason = "无法写入";
    if (e.code == OsWrite::OwnerNotKept)
        reason = "不能保留原文件的所有者，未替换";
    else if (e.code != 0 && e.code == OsWrite::ErrDiskFull())
        reason = "磁盘空间不足";
    else if (e.kind == OsFile::ErrorKind::NoPermission)
        reason = "没有写入权限";
    else if (e.kind == OsFile::ErrorKind::NotFound)
        reason = "文件夹不存在";
    else if (e.kind == OsFile::ErrorKind::IsDirectory)
        reason = "这是文件夹，不是文件";
    else if (e.kind == OsFile::ErrorKind::InUse)
        reason = "文件正被其他程序使用";
    std::string text = reason;
    if (!e.text.empty()) text += "（" + e.text + "）";
    return text;
}

bool IsChecksumFile(const std::string& path) {
    std::error_code ec;
    return FolderFiles::IsChecksumFileName(path) && !fs::is_directory(pathOf(path), ec);
}

bool LoadChecksumFile(const std::string& path, FormCommands::FormHost& host) {
    std::string bytes;
    if (OsFile::Error e = readSmallFile(path, bytes)) {
        host.ShowMessage(std::string(FormDescription::ChecksumReadFailedMessage) + UnitMd5Main::ShownName(path) + "\n" + readFailure(e),
                         true);
        return false;
    }
    ChecksumFile::Parsed parsed = ChecksumFile::Parse(bytes);
    bytes = {};
    std::vector<std::string> header = UnitMd5Main::ChecksumFileEntry(path, parsed);
    host.Run().FileList.ReplaceForVerify(UnitMd5Main::VerifyList(path, std::move(parsed)), std::move(header));
    return true;
}

ChecksumFile::Algorithm SavedAlgorithm(const std::string& path) {
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.ends_with(".sha256") ? ChecksumFile::Algorithm::Sha256 : ChecksumFile::Algorithm::Md5;
}

void SaveChecksums(FormCommands::FormHost& host) {
    // What is saved is what the log holds when the dialog closes.
    if (host.Run().LoggedDigests.ForSaving().digests.empty()) {
        host.ShowMessage(std::string(FormDescription::NothingToSaveMessage), false);
        return;
    }
    const auto target = host.ChooseSaveFile();
    if (!target) return;
    const ChecksumFile::Algorithm algorithm = SavedAlgorithm(*target);
    const bool sha256 = algorithm == ChecksumFile::Algorithm::Sha256;
    const UnitMd5Main::TLoggedDigests::Saved saved = host.Run().LoggedDigests.ForSaving(algorithm);
    const std::string text = ChecksumFile::Contents(ChecksumFile::FolderOf(*target), saved.digests);
    if (OsFile::Error e = OsWrite::ReplaceFileContents(pathOf(*target), text)) {
        host.ShowMessage(std::string(FormDescription::SaveFailedMessage) + UnitMd5Main::ShownName(*target) + "\n" +
                             SaveFailureReason(e),
                         true);
        return;
    }
    std::string said = "已保存 " + std::to_string(saved.digests.size()) + (sha256 ? " 个文件的SHA-256值：" : " 个文件的MD5值：") +
                       *target;
    if (saved.leftOut > 0) said += "\n" + std::to_string(saved.leftOut) + " 个读取失败的文件没有写入。";
    if (saved.withoutSha > 0) said += "\n" + std::to_string(saved.withoutSha) + " 个没有SHA-256值的文件没有写入。";
    host.ShowMessage(said, false);
}

namespace {

OsFile::Error folderError(const std::error_code& ec) {
    OsFile::Error e;
    e.code = ec.value();
    e.text = ec.message();
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        e.kind = OsFile::ErrorKind::NoPermission;
    else if (ec == std::errc::no_such_file_or_directory)
        e.kind = OsFile::ErrorKind::NotFound;
    else
        e.kind = OsFile::ErrorKind::ReadError;
    return e;
}

void addPart(std::string& out, std::string_view title, const std::vector<std::string>& lines, std::size_t maxNames) {
    if (lines.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += title;
    const std::size_t shown = std::min(lines.size(), std::max<std::size_t>(maxNames, 1));
    for (std::size_t k = 0; k < shown; ++k) out += "\n" + lines[k];
    if (shown < lines.size()) {
        std::string more(FormDescription::MoreNamesText);
        more.replace(more.find("%1"), 2, std::to_string(lines.size() - shown));
        out += "\n" + more;
    }
}

}  // namespace

std::string NotOpenedMessage(const FolderFiles::Listing& listing, std::size_t maxNames) {
    std::vector<std::string> missing, folders;
    for (const std::string& name : listing.missing) missing.push_back(UnitMd5Main::ShownName(name));
    for (const FolderFiles::FolderFailure& f : listing.unreadable)
        folders.push_back(UnitMd5Main::ShownName(f.name) + "：" + UnitMd5Main::FailureReason(folderError(f.error)));
    std::string out;
    addPart(out, FormDescription::MissingFilesMessage, missing, maxNames);
    addPart(out, FormDescription::FoldersNotReadMessage, folders, maxNames);
    return out;
}

std::vector<std::string> NamesFromCommandLine(const std::vector<std::string>& arguments,
                                              const std::string& currentFolder) {
    std::vector<std::string> names;
    std::size_t k = 1;
    if (arguments.size() > 1 && arguments[1] == "--") k = 2;
    for (; k < arguments.size(); ++k)
        if (!arguments[k].empty()) names.push_back(ChecksumFile::Resolve(currentFolder, arguments[k]));
    return names;
}

}  // namespace FormFiles
