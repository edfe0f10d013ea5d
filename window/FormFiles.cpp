#include "FormFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ChecksumFile.h"
#include "OsFile.h"
#include "OsWrite.h"
#include "Texts.h"
#include "Helpers.h"
#include "VerifyRun.h"

namespace FormFiles {

namespace fs = std::filesystem;

std::string SaveFailureReason(const OsFile::Error& e) {
    // The shape of the read reasons: a Chinese text, the system's own after it.
    std::string_view reason = Texts::WriteFailedReason;
    if (e.code == OsWrite::OwnerNotKept)
        reason = Texts::OwnerNotKeptReason;
    else if (e.code != 0 && e.code == OsWrite::ErrDiskFull())
        reason = Texts::DiskFullReason;
    else if (e.kind == OsFile::ErrorKind::NoPermission)
        reason = Texts::NoWritePermissionReason;
    else if (e.kind == OsFile::ErrorKind::NotFound)
        reason = Texts::FolderMissingReason;
    else if (e.kind == OsFile::ErrorKind::IsDirectory)
        reason = Texts::ReadFailureText(e.kind);
    else if (e.kind == OsFile::ErrorKind::InUse)
        reason = Texts::ReadFailureText(e.kind);
    return Texts::WithSystemText(reason, e.text);
}

bool IsChecksumFile(const std::string& path) {
    std::error_code ec;
    return FolderFiles::IsChecksumFileName(path) && !fs::is_directory(Helpers::PathFromUtf8(path), ec);
}

bool LoadChecksumFile(const std::string& path, FormCommands::FormHost& host) {
    ChecksumFile::Parsed parsed;
    if (ChecksumFile::LoadError e = ChecksumFile::Load(path, parsed)) {
        host.ShowMessage(std::string(Texts::ChecksumReadFailedMessage) + Run::ShownName(path) + "\n" + e.message,
                         true);
        return false;
    }
    std::vector<std::string> header = Run::ChecksumFileEntry(path, parsed);
    host.Run().FileList.ReplaceForVerify(Run::VerifyList(path, std::move(parsed)), std::move(header));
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
        host.ShowMessage(std::string(Texts::NothingToSaveMessage), false);
        return;
    }
    const auto target = host.ChooseSaveFile();
    if (!target) return;
    const ChecksumFile::Algorithm algorithm = SavedAlgorithm(*target);
    const bool sha256 = algorithm == ChecksumFile::Algorithm::Sha256;
    const Run::TLoggedDigests::Saved saved = host.Run().LoggedDigests.ForSaving(algorithm);
    const std::string text = ChecksumFile::Contents(ChecksumFile::FolderOf(*target), saved.digests);
    if (OsFile::Error e = OsWrite::ReplaceFileContents(Helpers::PathFromUtf8(*target), text)) {
        host.ShowMessage(std::string(Texts::SaveFailedMessage) + Run::ShownName(*target) + "\n" +
                             SaveFailureReason(e),
                         true);
        return;
    }
    host.ShowMessage(Texts::SavedMessage(saved.digests.size(), sha256, *target, saved.leftOut, saved.withoutSha), false);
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
    if (shown < lines.size()) out += "\n" + Texts::MoreNamesLine(lines.size() - shown);
}

}  // namespace

std::string NotOpenedMessage(const FolderFiles::Listing& listing, std::size_t maxNames) {
    std::vector<std::string> missing, folders;
    for (const std::string& name : listing.missing) missing.push_back(Run::ShownName(name));
    for (const FolderFiles::FolderFailure& f : listing.unreadable)
        folders.push_back(Texts::FolderNotReadLine(Run::ShownName(f.name), Texts::ReadFailureReason(folderError(f.error))));
    std::string out;
    addPart(out, Texts::MissingFilesMessage, missing, maxNames);
    addPart(out, Texts::FoldersNotReadMessage, folders, maxNames);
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
