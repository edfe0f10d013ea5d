/*
 * Turns the window's file commands into work that needs no toolkit: loading a checksum list into a
 * verify run, choosing the digest a saved list holds from its name, writing the log's digests,
 * building file dialog filters and wording messages about names that gave no files. Every dialog
 * and message goes through the FormHost passed in, and the run is reached through host.Run().
 * SaveChecksums consults ListNameAlgorithm before writing, so a list name the program cannot write
 * never reaches OsWrite. SaveFailureReason words a failed write the way read failures are worded.
 */
#include "FormFiles.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "ChecksumFile.h"
#include "DigestKinds.h"
#include "OsFile.h"
#include "OsWrite.h"
#include "Texts.h"
#include "Helpers.h"
#include "VerifyRun.h"

namespace FormFiles {

namespace fs = std::filesystem;

// The tests run in order, so a kept-owner failure or a full disk wins over the error's kind. The
// e.code != 0 guard keeps a zero code from counting as a full disk. Directory and in-use failures
// reuse the read failure texts, and any other kind keeps the general write failure reason.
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
    // The name test runs first. is_directory takes an error_code, so a path that cannot be
    // examined gives false there instead of throwing, and the name then counts as a checksum file.
    return FolderFiles::IsChecksumFileName(path) && !fs::is_directory(Helpers::PathFromUtf8(path), ec);
}

bool LoadChecksumFile(const std::string& path, FormCommands::FormHost& host) {
    // Each failure is told in one error box, the shown name followed by the reason on its own
    // line. It returns false so that each failing step can return it directly.
    const auto failed = [&](std::string_view reason) {
        host.ShowMessage(std::string(Texts::ChecksumReadFailedMessage) + Run::ShownName(path) + "\n" + std::string(reason),
                         true);
        return false;
    };
    try {
        // The file's bytes, then the list made from them line by line; the bytes go before
        // the list is handed on, so a list is held once.
        std::string bytes;
        if (ChecksumFile::LoadError e = ChecksumFile::LoadBytes(path, bytes)) return failed(e.message);
        ChecksumFile::Parsed parsed;
        std::vector<Run::TListEntry> list = Run::VerifyListOf(path, bytes, parsed);
        // Assigning a fresh string frees the byte buffer, so the raw bytes and the parsed list are
        // not both held while the header and audit are built.
        bytes = std::string();
        std::vector<std::string> header = Run::ChecksumFileEntry(path, parsed, list.size());
        // A list for a folder: the folder's files it does not hold are named too, as an audit does.
        const std::string folder = ChecksumFile::FolderOf(path);
        // An empty string means no audit. The folder is passed on only when Run::ListsOnlyBelow
        // accepts the list.
        std::string audit = Run::ListsOnlyBelow(folder, list) ? folder : std::string();
        host.Run().ReplaceFileListForVerify(std::move(list), std::move(header), std::move(audit), ChecksumFile::Resolve(folder, path));
    } catch (const std::bad_alloc&) {
        return failed(Texts::ChecksumOutOfMemoryReason);
    }
    return true;
}

namespace {

// Only ASCII letters change. UTF-8 sequence bytes are 0x80 or above and pass through unchanged, so
// multibyte names stay intact.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Both separators count, so Windows and POSIX paths alike give their last component. A path that
// ends in a separator gives an empty view.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> FilterPatterns(std::string_view written) {
    std::vector<std::string> patterns;
    const std::size_t open = written.rfind('('), close = written.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return patterns;
    std::string_view inside = written.substr(open + 1, close - open - 1);
    while (!inside.empty()) {
        const std::size_t space = inside.find(' ');
        // A space at position 0 adds nothing, so runs of spaces and a leading space yield no empty
        // patterns.
        if (space != 0) patterns.emplace_back(inside.substr(0, space));
        if (space == std::string_view::npos) break;
        inside.remove_prefix(space + 1);
    }
    return patterns;
}

namespace {

// The patterns are taken from the text as written (Written()), while the text itself is kept for
// showing.
DialogFilter filterOf(const Texts::Text& text, std::string_view suffix = {}) {
    return {text, FilterPatterns(text.Written()), suffix};
}

}  // namespace

std::vector<DialogFilter> ChooseFilesFilters() { return {filterOf(Texts::DialogFilterText)}; }

std::vector<DialogFilter> ChecksumFilters(bool save, bool sha256On) {
    // Opening offers the lists and then every file, with no suffix. Saving offers MD5 first,
    // SHA-256 only while it is on, and every file last, which still saves with MD5's suffix.
    if (!save) return {filterOf(Texts::ChecksumListsFilterText), filterOf(Texts::AllFilesFilterText)};
    // A kind's suffix without its dot, as the dialogs add it.
    const auto suffix = [](DigestKinds::Kind kind) { return DigestKinds::Of(kind).suffix.substr(1); };
    std::vector<DialogFilter> filters = {filterOf(Texts::ChecksumFilterText, suffix(DigestKinds::Kind::Md5))};
    if (sha256On) filters.push_back(filterOf(Texts::Sha256FilterText, suffix(DigestKinds::Kind::Sha256)));
    filters.push_back(filterOf(Texts::AllFilesFilterText, suffix(DigestKinds::Kind::Md5)));
    return filters;
}

std::optional<ChecksumFile::Algorithm> ListNameAlgorithm(const std::string& path) {
    using ChecksumFile::Algorithm;
    // The whole path is lowered, so suffixes and list names match in any case. A known suffix or
    // list name is accepted before the other-kind tests run.
    const std::string lower = lowerCase(path);
    const std::string_view base = baseName(lower);
    // Each kind's suffix, and the name the tools give a list of it.
    for (const DigestKinds::Row& r : DigestKinds::Rows)
        if (lower.ends_with(r.suffix) || base == r.listName) return r.kind;
    // Another kind of list the tools write (.sha224, .sha384, SHA384SUMS, .b2): not this program's.
    const std::size_t dot = base.rfind('.');
    const std::string_view suffix = dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
    // For "SHA384SUMS": the base has no dot, so the suffix is empty. The base ends in "sums",
    // kindOfList strips that to "sha384", and only digits follow "sha", so the result is nullopt.
    // "notes.txt" has suffix "txt", which is no list kind, and gets MD5.
    const auto kindOfList = [](std::string_view word) {
        if (word.ends_with("sums")) word.remove_suffix(4);
        if (word.starts_with("sha") && word.size() > 3)
            return word.substr(3).find_first_not_of("0123456789-_") == std::string_view::npos;
        return word == "b2" || word.starts_with("blake2") || word == "crc" || word == "sfv";
    };
    if ((!suffix.empty() && kindOfList(suffix)) || (base.ends_with("sums") && kindOfList(base))) return std::nullopt;
    return Algorithm::Md5;
}

ChecksumFile::Algorithm SavedAlgorithm(const std::string& path) {
    return ListNameAlgorithm(path).value_or(ChecksumFile::Algorithm::Md5);
}

void SaveChecksums(FormCommands::FormHost& host) {
    // What is saved is what the log holds when the dialog closes.
    if (host.Run().LoggedDigests().ForSaving().digests.empty()) {
        host.ShowMessage(std::string(Texts::NothingToSaveMessage), false);
        return;
    }
    const auto target = host.ChooseSaveFile();
    if (!target) return;
    // The name promises a kind of list: write that, or nothing.
    const std::optional<ChecksumFile::Algorithm> kind = ListNameAlgorithm(*target);
    // The name is refused before anything is written, so the chosen file keeps its contents.
    if (!kind) {
        host.ShowMessage(Texts::UnsupportedListNameMessage(Run::ShownName(*target)), true);
        return;
    }
    const ChecksumFile::Algorithm algorithm = *kind;
    Run::TLoggedDigests::Saved saved = host.Run().LoggedDigests().ForSaving(algorithm);
    // The list itself is left out: its old digest would never match the list written now
    // (a folder's list saved into that folder, a second time).
    const std::string folder = ChecksumFile::FolderOf(*target);
    const std::string itself = ChecksumFile::Resolve(folder, *target);
    const std::string_view ownName = baseName(*target);
    // The base-name test avoids resolving the paths of entries with another name. Only an entry
    // that resolves to the very file being written is dropped.
    std::erase_if(saved.digests, [&](const ChecksumFile::Digest& d) {
        return baseName(d.path) == ownName && ChecksumFile::Resolve(folder, d.path) == itself;
    });
    if (saved.digests.empty()) {
        // A file the user chose is not emptied: it may be the only copy of an older list.
        host.ShowMessage(Texts::NoDigestsSavedMessage(algorithm, Run::ShownName(*target)), true);
        return;
    }
    const std::string text = ChecksumFile::Contents(folder, saved.digests);
    if (OsFile::Error e = OsWrite::ReplaceFileContents(Helpers::PathFromUtf8(*target), text)) {
        host.ShowMessage(std::string(Texts::SaveFailedMessage) + Run::ShownName(*target) + "\n" +
                             SaveFailureReason(e),
                         true);
        return;
    }
    // The count reported is what was actually written after the list itself was removed.
    // saved.leftOut and saved.withoutSha are passed on as ForSaving counted them.
    host.ShowMessage(Texts::SavedDigestsMessage(saved.digests.size(), DigestKinds::Of(algorithm).shown, *target, saved.leftOut,
                                                saved.withoutSha),
                     false);
}

namespace {

// An empty part adds nothing, and parts after the first are set apart by a blank line. A maxNames
// of 0 still shows one name. With 25 lines and maxNames 20, 20 names are shown plus a
// MoreNamesLine for the 5 left.
void addPart(std::string& out, std::string_view title, const std::vector<std::string>& lines, std::size_t maxNames) {
    if (lines.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += title;
    const std::size_t shown = std::min(lines.size(), std::max<std::size_t>(maxNames, 1));
    for (std::size_t k = 0; k < shown; ++k) out.append("\n").append(lines[k]);
    if (shown < lines.size()) out.append("\n").append(Texts::MoreNamesLine(lines.size() - shown));
}

}  // namespace

// Missing names come first, then unreadable folders, each part limited separately. When both are
// empty the result is an empty string.
std::string NotOpenedMessage(const FolderFiles::Listing& listing, std::size_t maxNames) {
    std::vector<std::string> missing, folders;
    for (const std::string& name : listing.missing) missing.push_back(Run::ShownName(name));
    for (const FolderFiles::FolderFailure& f : listing.unreadable)
        folders.push_back(Texts::FolderNotReadLine(Run::ShownName(f.name), Texts::ReadFailureReason(f.error)));
    std::string out;
    addPart(out, Texts::MissingFilesMessage, missing, maxNames);
    addPart(out, Texts::FoldersNotReadMessage, folders, maxNames);
    return out;
}

std::vector<std::string> NamesFromCommandLine(const std::vector<std::string>& arguments,
                                              const std::string& currentFolder) {
    std::vector<std::string> names;
    std::size_t k = 1;
    // Argument 0 is the program's name. A "--" is skipped only in first place, so a later "--" is
    // taken as a file name. Empty arguments are dropped.
    if (arguments.size() > 1 && arguments[1] == "--") k = 2;
    for (; k < arguments.size(); ++k)
        if (!arguments[k].empty()) names.push_back(ChecksumFile::Resolve(currentFolder, arguments[k]));
    return names;
}

}  // namespace FormFiles
