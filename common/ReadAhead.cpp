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
    // Ordered before the hashing lets pages go: the touching thread, reading an older
    // value after a touch, knows the hashing will still let that page go.
    hashed_.store(upTo);
    hashed_.notify_all();
}

void ReadAhead::touch(void* arg) {
    auto* self = static_cast<ReadAhead*>(arg);
    const std::size_t page = OsFile::PageSize();
    std::uint8_t sum = 0;
    std::size_t at = 0;
    while (at < self->length_) {
        const std::size_t hashed = self->hashed_.load();
        if (hashed == SIZE_MAX) return;
        if (at < hashed) {
            // Fallen behind (pages read from the disk come slowly): the hashing has taken
            // these pages itself and let them go; touching them would bring them back.
            at = (hashed + page - 1) / page * page;
            continue;
        }
        if (at >= hashed + Lead) {
            self->hashed_.wait(hashed);  // sleeps until the hashing moves on
            continue;
        }
        sum = static_cast<std::uint8_t>(sum + *static_cast<const volatile std::uint8_t*>(self->view_ + at));
        // The hashing may have passed this page and let it go while it was being touched:
        // then it is let go here, or it would stay in memory to the end of the view.
        const std::size_t now = self->hashed_.load();
        if (now == SIZE_MAX) return;
        if (now >= at + page) OsFile::ReleasePages(self->view_, at, page);
        at += page;
    }
    // Keeps the reads: their only purpose is their side effect on the page tables.
    static std::atomic<std::uint8_t> sink{0};
    sink.store(sum, std::memory_order_relaxed);
}
