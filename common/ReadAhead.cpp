#include "ReadAhead.h"

#include <system_error>

#include "OsFile.h"

ReadAhead::ReadAhead(const std::uint8_t* view, std::size_t length) : view_(view), length_(length) {
    if (length < Minimum) return;
    try {
        // A read fault (the file shrank) ends the touching; the hashing meets the same fault
        // under its own guard and reports it.
        thread_ = std::thread([this] { OsFile::GuardedRead(view_, length_, touch, this); });
    } catch (const std::system_error&) {
        // no thread: the hashing takes the faults itself
    }
}

ReadAhead::~ReadAhead() {
    if (!thread_.joinable()) return;
    hashed_.store(SIZE_MAX);  // lets the thread run off the end at once
    hashed_.notify_all();
    thread_.join();
}

void ReadAhead::Hashed(std::size_t upTo) {
    if (!thread_.joinable()) return;
    hashed_.store(upTo, std::memory_order_release);
    hashed_.notify_all();
}

void ReadAhead::touch(void* arg) {
    auto* self = static_cast<ReadAhead*>(arg);
    const std::size_t page = OsFile::PageSize();
    std::uint8_t sum = 0;
    for (std::size_t at = 0; at < self->length_; at += page) {
        for (;;) {
            const std::size_t hashed = self->hashed_.load(std::memory_order_acquire);
            if (hashed == SIZE_MAX) return;
            if (at < hashed + Lead) break;
            self->hashed_.wait(hashed);  // sleeps until the hashing moves on
        }
        sum = static_cast<std::uint8_t>(sum + self->view_[at]);
    }
    // Keeps the reads: their only purpose is their side effect on the page tables.
    static std::atomic<std::uint8_t> sink{0};
    sink.store(sum, std::memory_order_relaxed);
}
