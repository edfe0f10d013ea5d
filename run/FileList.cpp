// The chosen files in generations: replaced whole by the window, shared with a worker,
// appended to while the run allows it.
#include "FileList.h"

#include <algorithm>
#include <utility>

namespace Run {

void TFileList::Replace(std::vector<std::string> paths, std::vector<std::string> header) {
    std::vector<TListEntry> fresh;
    fresh.reserve(paths.size());
    // A plain list starts with every entry not done, with no expected digest and no verdict, and
    // with MD5 as its algorithm.
    for (auto& p : paths) fresh.push_back({std::move(p), false, {}, Verdict::None, ChecksumFile::Algorithm::Md5});
    paths = {};
    // The shared vector is built before the lock is taken, so the lock is held only for the swap.
    auto shared = std::make_shared<std::vector<TListEntry>>(std::move(fresh));
    std::lock_guard<std::mutex> guard(lock_);
    entries_ = std::move(shared);
    // A new generation makes every later call that passes an older generation (MarkDone,
    // MarkVerdict, AppendTo, From, TakeHeader, AuditOf) do nothing, while a worker's snapshot
    // still holds the old vector.
    ++generation_;
    verify_ = false;
    header_ = std::move(header);
    audit_ = {};
}

void TFileList::ReplaceForVerify(std::vector<TListEntry> entries, std::vector<std::string> header,
                                 std::string auditFolder, std::string checksumPath) {
    auto shared = std::make_shared<std::vector<TListEntry>>(std::move(entries));
    // Because old is declared before the guard, it is destroyed after the guard has unlocked.
    std::shared_ptr<std::vector<TListEntry>> old;  // a list of millions is freed after the lock, not under it
    std::lock_guard<std::mutex> guard(lock_);
    old = std::exchange(entries_, std::move(shared));
    ++generation_;
    verify_ = true;
    header_ = std::move(header);
    audit_ = {std::move(auditFolder), std::move(checksumPath)};
}

TFileList::Audit TFileList::AuditOf(std::uint64_t generation) const {
    std::lock_guard<std::mutex> guard(lock_);
    // A replaced generation gets an empty Audit, whose empty folder means there is no audit.
    if (generation != generation_) return {};
    return audit_;
}

void TFileList::AuditDone(std::uint64_t generation, std::size_t newFiles) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return;
    audit_.done = true;
    audit_.newFiles = newFiles;
}

void TFileList::MarkVerdict(std::uint64_t generation, std::size_t index, Verdict verdict) {
    std::lock_guard<std::mutex> guard(lock_);
    // An index outside the current vector is ignored rather than written.
    if (generation == generation_ && index < entries_->size()) (*entries_)[index].Result = verdict;
}

std::optional<std::vector<Verdict>> TFileList::Verdicts(std::uint64_t generation) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return std::nullopt;
    std::vector<Verdict> verdicts;
    verdicts.reserve(entries_->size());
    for (const TListEntry& e : *entries_) verdicts.push_back(e.Result);
    return verdicts;
}

std::vector<std::string> TFileList::TakeHeader(std::uint64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return {};
    // The exchange leaves header_ empty, so only the first call for a generation gets the header.
    return std::exchange(header_, {});
}

std::vector<TListEntry> TFileList::Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return *entries_;
}

std::size_t TFileList::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_->size();
}

std::size_t TFileList::LengthFor(std::uint64_t generation, std::size_t taken) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Example: a worker that took 10 names while 3 were appended since gets max(10, 13) = 13; once
    // the list is replaced it gets 10.
    return generation == generation_ ? std::max(taken, entries_->size()) : taken;
}

TFileList::Snapshot TFileList::Share() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The snapshot shares the pointer, not the entries, and its holder reads them without this
    // lock.
    return {entries_, generation_, verify_};
}

bool TFileList::AppendTo(std::uint64_t generation, const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_ || verify_) return false;
    // The worker reads its snapshot unlocked: names join a list of the window's own.
    if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<TListEntry>>(*entries_);
    for (const auto& p : paths) entries_->push_back({p, false, {}, Verdict::None});
    return true;
}

std::vector<TListEntry> TFileList::From(std::uint64_t generation, std::size_t from) const {
    std::lock_guard<std::mutex> guard(lock_);
    // An index at or past the end gives an empty result, meaning no names have been appended after
    // it.
    if (generation != generation_ || from >= entries_->size()) return {};
    return {entries_->begin() + static_cast<std::ptrdiff_t>(from), entries_->end()};
}

void TFileList::MarkDone(std::uint64_t generation, std::size_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation == generation_ && index < entries_->size()) (*entries_)[index].Done = true;
}

}  // namespace Run
