/*
 * Reads a file ahead of its consumer through a ring of slots shared with one reading thread.
 * readAhead fills slot k mod slots once fewer than slots pieces are unreleased, then publishes it
 * through filled_. Next hands the piece out and releases it on its following call, so filled_,
 * taken_ and released_ under mutex_ keep each slot with one side at a time. Without a thread, Next
 * reads each piece itself into slot 0.
 */
#include "PieceReader.h"

#include <system_error>

namespace Engine::detail {

PieceReader::PieceReader(OsFile::FileHandle file, std::int64_t size, std::size_t pieceSize, std::size_t slots,
                         ByteSink* sink)
    : file_(file), size_(size), pieceSize_(pieceSize), sink_(sink), slots_(slots) {
    for (Slot& s : slots_) s.bytes.resize(pieceSize);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // no thread: Next reads each piece itself
    }
}

PieceReader::~PieceReader() {
    // With no reading thread there is nothing to cancel or join.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PieceReader::readInto(Slot& slot, std::int64_t at) {
    slot.length = 0;
    slot.error = {};
    const std::size_t want =
        size_ - at < static_cast<std::int64_t>(pieceSize_) ? static_cast<std::size_t>(size_ - at) : pieceSize_;
    while (slot.length < want) {
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(file_, slot.bytes.data() + slot.length, want - slot.length, got)) {
            slot.error = std::move(e);
            return;
        }
        if (got == 0) {  // it shrank
            slot.error = OsFile::MakeError(OsFile::ErrorKind::Changed, 0);
            return;
        }
        slot.length += got;
    }
    // The sink gets the piece before filled_ publishes it, and only when the read succeeded.
    if (sink_ != nullptr) sink_->Take(slot.bytes.data(), slot.length);
}

void PieceReader::run() {
    // Nothing leaves the thread: what a read or the sink threw is handed to Next.
    try {
        readAhead();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

void PieceReader::readAhead() {
    for (std::size_t k = 0;; ++k) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With 4 slots, piece 4 waits until released_ reaches 1, which is when piece 0's slot
            // is given back.
            changed_.wait(lock, [&] { return cancelled_ || k - released_ < slots_.size(); });
            if (cancelled_) return;
        }
        // The slot is the reader's alone until filled_ passes it.
        Slot& slot = slots_[k % slots_.size()];
        readInto(slot, nextRead_);
        nextRead_ += static_cast<std::int64_t>(slot.length);
        const bool over = slot.length == 0 || slot.error;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            filled_ = k + 1;
        }
        changed_.notify_all();
        if (over) return;
    }
}

PieceReader::Piece PieceReader::Next() {
    if (!thread_.joinable()) {
        Slot& slot = slots_[0];
        readInto(slot, nextRead_);
        nextRead_ += static_cast<std::int64_t>(slot.length);
        return Piece{slot.bytes.data(), slot.length, slot.error};
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t k = taken_;
    if (released_ != k) {
        // The piece handed out before is given back now: its slot may be read into again.
        released_ = k;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return filled_ > k || failure_; });
    // Woken by failure_ with piece k unread: the reading thread's exception is passed on.
    if (filled_ <= k) std::rethrow_exception(failure_);
    Slot& slot = slots_[k % slots_.size()];
    taken_ = k + 1;
    return Piece{slot.bytes.data(), slot.length, slot.error};
}

}  // namespace Engine::detail
