// Windows side of the OS seam: wide-character file calls, file mappings, and a vectored
// exception handler that guards reads of a view.
#include "OsFile.h"

#include <atomic>
#include <mutex>

#include "OsText_win.h"
#include "Texts.h"

namespace OsFile {

namespace {

// "An operation is not supported on a directory" (newer SDKs name it
// ERROR_DIRECTORY_NOT_SUPPORTED): the code a folder fails with.
constexpr DWORD DirectoryNotSupported = 336;

// The system's codes of each kind; any other code is ErrorKind::Other.
constexpr struct {
    ErrorKind kind;
    DWORD codes[9];
} Kinds[] = {
    {ErrorKind::NotFound,
     {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_INVALID_DRIVE, ERROR_BAD_NETPATH,
      ERROR_BAD_NET_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY}},
    {ErrorKind::IsDirectory, {DirectoryNotSupported}},
    {ErrorKind::NoPermission, {ERROR_ACCESS_DENIED, ERROR_PRIVILEGE_NOT_HELD, ERROR_WRITE_PROTECT}},
    {ErrorKind::InUse,
     {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_USER_MAPPED_FILE, ERROR_UNABLE_TO_REMOVE_REPLACED}},
    {ErrorKind::ReadError,
     {ERROR_CRC, ERROR_READ_FAULT, ERROR_SECTOR_NOT_FOUND, ERROR_GEN_FAILURE, ERROR_IO_DEVICE, ERROR_NOT_READY,
      ERROR_DEVICE_NOT_CONNECTED, ERROR_NETNAME_DELETED, ERROR_UNEXP_NET_ERR}},
};

ErrorKind kindOf(DWORD code) {
    for (const auto& k : Kinds)
        for (DWORD c : k.codes)
            if (c != 0 && c == code) return k.kind;
    return ErrorKind::Other;
}

Error fromCode(DWORD code) { return ErrorOf(static_cast<int>(code)); }
Error lastError() { return fromCode(::GetLastError()); }

// One look-up of the path: opened with sharing for readers, writers and deleters (so that
// hashing never gets in another program's way), with backup semantics so that a folder opens
// too and can be told apart from a file we may not read. Devices (NUL, CON, COM1), pipes and
// consoles are not disk files and are closed again unread.
Error openRegular(const std::filesystem::path& path, HANDLE& handle, std::int64_t& size) {
    handle = INVALID_HANDLE_VALUE;
    size = 0;
    if (int injected = detail::InjectedOpenFailure(path)) return fromCode(static_cast<DWORD>(injected));
    const std::wstring name = OsText::LongPath(path.native());
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    Error e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK)
        e = MakeError(ErrorKind::NotRegular, 0);
    else if (!::GetFileInformationByHandle(h, &info))
        e = lastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        // The number for the record; its text ("not supported on a directory", or only
        // "error 336" where the system has none) says less than the kind.
        e = Error{static_cast<int>(DirectoryNotSupported), ErrorKind::IsDirectory, {}};
    if (e) {
        ::CloseHandle(h);
        return e;
    }
    handle = h;
    size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return {};
}

const SYSTEM_INFO& systemInfo() {
    static const SYSTEM_INFO info = [] {
        SYSTEM_INFO i{};
        ::GetSystemInfo(&i);
        return i;
    }();
    return info;
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// --- read-fault guard -------------------------------------------------------------------
//
// MinGW's GCC has no __try/__except. A read of a mapped view that the system cannot satisfy
// (the file shrank, a disk or network error) raises EXCEPTION_IN_PAGE_ERROR in the reading
// thread. A vectored handler sees it first; if the faulting address lies in the range the
// thread guards, it points the thread's context at the recovery entry of guarded_call
// (below) with the stack pointer that guarded_call kept, and lets the thread continue there:
// the system restores that context as for any handled exception, so nothing is unwound and
// no unwinder (table-based SEH on x86-64, DWARF on i686) is asked to cross the abandoned
// frames. guarded_call's epilogue then restores the callee-saved registers it pushed and
// returns 0. A longjmp out of the handler would instead leave from inside the system's
// exception dispatch.

struct Guard {
    const char* lo;
    const char* hi;
    std::uintptr_t resumeSp;  // written by guarded_call before fn runs
    Guard* outer;
};

DWORD g_tls = TLS_OUT_OF_INDEXES;  // this thread's innermost Guard
std::once_flag g_installOnce;

}  // namespace
}  // namespace OsFile

// int guarded_call(void (*fn)(void*), void* arg, std::uintptr_t* resumeSp)
// Saves the callee-saved registers on its own frame, stores its stack pointer in *resumeSp,
// calls fn(arg) and returns 1; guard_resume, entered with that stack pointer, returns 0
// through the same epilogue.
extern "C" int filemd5_guarded_call(void (*fn)(void*), void* arg, std::uintptr_t* resumeSp)
    __asm__("filemd5_guarded_call");
extern "C" void filemd5_guard_resume() __asm__("filemd5_guard_resume");

#if defined(__x86_64__)
// Microsoft x64 convention: arguments in rcx, rdx, r8; rbx, rbp, rdi, rsi, r12-r15 and
// xmm6-xmm15 are callee-saved; 32 bytes of home space for the callee; the unwind codes let
// any stack walk (a debugger, a C++ exception leaving fn) pass through this frame.
__asm__(
    ".text\n"
    ".globl filemd5_guarded_call\n"
    ".globl filemd5_guard_resume\n"
    ".def filemd5_guarded_call; .scl 2; .type 32; .endef\n"
    ".seh_proc filemd5_guarded_call\n"
    "filemd5_guarded_call:\n"
    "  pushq %rbp\n  .seh_pushreg %rbp\n"
    "  pushq %rbx\n  .seh_pushreg %rbx\n"
    "  pushq %rsi\n  .seh_pushreg %rsi\n"
    "  pushq %rdi\n  .seh_pushreg %rdi\n"
    "  pushq %r12\n  .seh_pushreg %r12\n"
    "  pushq %r13\n  .seh_pushreg %r13\n"
    "  pushq %r14\n  .seh_pushreg %r14\n"
    "  pushq %r15\n  .seh_pushreg %r15\n"
    "  subq $200, %rsp\n  .seh_stackalloc 200\n"
    "  movaps %xmm6, 32(%rsp)\n  .seh_savexmm %xmm6, 32\n"
    "  movaps %xmm7, 48(%rsp)\n  .seh_savexmm %xmm7, 48\n"
    "  movaps %xmm8, 64(%rsp)\n  .seh_savexmm %xmm8, 64\n"
    "  movaps %xmm9, 80(%rsp)\n  .seh_savexmm %xmm9, 80\n"
    "  movaps %xmm10, 96(%rsp)\n  .seh_savexmm %xmm10, 96\n"
    "  movaps %xmm11, 112(%rsp)\n  .seh_savexmm %xmm11, 112\n"
    "  movaps %xmm12, 128(%rsp)\n  .seh_savexmm %xmm12, 128\n"
    "  movaps %xmm13, 144(%rsp)\n  .seh_savexmm %xmm13, 144\n"
    "  movaps %xmm14, 160(%rsp)\n  .seh_savexmm %xmm14, 160\n"
    "  movaps %xmm15, 176(%rsp)\n  .seh_savexmm %xmm15, 176\n"
    "  .seh_endprologue\n"
    "  movq %rsp, (%r8)\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  callq *%rax\n"
    "  movl $1, %eax\n"
    "1:\n"
    "  movaps 32(%rsp), %xmm6\n"
    "  movaps 48(%rsp), %xmm7\n"
    "  movaps 64(%rsp), %xmm8\n"
    "  movaps 80(%rsp), %xmm9\n"
    "  movaps 96(%rsp), %xmm10\n"
    "  movaps 112(%rsp), %xmm11\n"
    "  movaps 128(%rsp), %xmm12\n"
    "  movaps 144(%rsp), %xmm13\n"
    "  movaps 160(%rsp), %xmm14\n"
    "  movaps 176(%rsp), %xmm15\n"
    "  addq $200, %rsp\n"
    "  popq %r15\n  popq %r14\n  popq %r13\n  popq %r12\n"
    "  popq %rdi\n  popq %rsi\n  popq %rbx\n  popq %rbp\n"
    "  ret\n"
    "filemd5_guard_resume:\n"
    "  xorl %eax, %eax\n"
    "  jmp 1b\n"
    ".seh_endproc\n");
#elif defined(__i386__)
// cdecl: arguments on the stack; ebx, esi, edi, ebp callee-saved. The head of the thread's
// SEH frame chain (fs:0) is kept too and put back on the way out, so that records a system
// routine registered in an abandoned frame do not stay behind. The stack stays 16-byte
// aligned at the call as GCC expects.
__asm__(
    ".text\n"
    ".globl filemd5_guarded_call\n"
    ".globl filemd5_guard_resume\n"
    ".def filemd5_guarded_call; .scl 2; .type 32; .endef\n"
    "filemd5_guarded_call:\n"
    "  .cfi_startproc\n"
    "  pushl %ebp\n  .cfi_adjust_cfa_offset 4\n  .cfi_rel_offset %ebp, 0\n"
    "  pushl %ebx\n  .cfi_adjust_cfa_offset 4\n  .cfi_rel_offset %ebx, 0\n"
    "  pushl %esi\n  .cfi_adjust_cfa_offset 4\n  .cfi_rel_offset %esi, 0\n"
    "  pushl %edi\n  .cfi_adjust_cfa_offset 4\n  .cfi_rel_offset %edi, 0\n"
    "  movl %fs:0, %eax\n"
    "  pushl %eax\n  .cfi_adjust_cfa_offset 4\n"
    "  movl 24(%esp), %eax\n"
    "  movl 28(%esp), %ecx\n"
    "  movl 32(%esp), %edx\n"
    "  subl $4, %esp\n  .cfi_adjust_cfa_offset 4\n"
    "  movl %esp, (%edx)\n"
    "  pushl %ecx\n  .cfi_adjust_cfa_offset 4\n"
    "  call *%eax\n"
    "  addl $4, %esp\n  .cfi_adjust_cfa_offset -4\n"
    "  movl $1, %eax\n"
    "1:\n"
    "  addl $4, %esp\n  .cfi_adjust_cfa_offset -4\n"
    "  popl %ecx\n  .cfi_adjust_cfa_offset -4\n"
    "  movl %ecx, %fs:0\n"
    "  popl %edi\n  .cfi_adjust_cfa_offset -4\n"
    "  popl %esi\n  .cfi_adjust_cfa_offset -4\n"
    "  popl %ebx\n  .cfi_adjust_cfa_offset -4\n"
    "  popl %ebp\n  .cfi_adjust_cfa_offset -4\n"
    "  ret\n"
    "  .cfi_adjust_cfa_offset 24\n"
    "filemd5_guard_resume:\n"
    "  xorl %eax, %eax\n"
    "  jmp 1b\n"
    "  .cfi_endproc\n");
#else
#error "GuardedRead: no recovery entry for this processor"
#endif

namespace OsFile {

namespace {

LONG CALLBACK onFault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* rec = info->ExceptionRecord;
    const DWORD code = rec->ExceptionCode;
    if (code != EXCEPTION_IN_PAGE_ERROR && code != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD lastError = ::GetLastError();  // TlsGetValue clears it
    auto* g = static_cast<Guard*>(::TlsGetValue(g_tls));
    ::SetLastError(lastError);
    if (g == nullptr || rec->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const auto* addr = reinterpret_cast<const char*>(rec->ExceptionInformation[1]);
    if (addr < g->lo || addr >= g->hi) return EXCEPTION_CONTINUE_SEARCH;  // not a read of the guarded view
    ::TlsSetValue(g_tls, g->outer);
    CONTEXT* c = info->ContextRecord;
#if defined(__x86_64__)
    c->Rsp = g->resumeSp;
    c->Rip = reinterpret_cast<DWORD64>(&filemd5_guard_resume);
#else
    c->Esp = static_cast<DWORD>(g->resumeSp);
    c->Eip = reinterpret_cast<DWORD>(&filemd5_guard_resume);
#endif
    c->EFlags &= ~0x400u;  // the direction flag is clear at every call and return
    return EXCEPTION_CONTINUE_EXECUTION;
}

void installFaultHandler() {
    g_tls = ::TlsAlloc();
    // First in line: a debugger or another handler must not see our expected faults first.
    if (g_tls != TLS_OUT_OF_INDEXES) ::AddVectoredExceptionHandler(1, onFault);
}

}  // namespace

std::string ErrorText(int code) {
    wchar_t* text = nullptr;
    // Language 0: the user's language where the system has the text in it.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                     nullptr);
    std::wstring wide;
    if (n != 0 && text != nullptr) wide.assign(text, n);
    if (text != nullptr) ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    if (wide.empty()) return Texts::UnknownSystemError(code);
    return OsText::ToUtf8(wide);
}

Error ErrorOf(int code) { return MakeError(kindOf(static_cast<DWORD>(code)), code); }

Error MakeError(ErrorKind kind, int code) {
    return Error{code, kind, code != 0 ? ErrorText(code) : std::string()};
}

Error OpenForDigest(const std::filesystem::path& path, FileHandle& file, std::int64_t& size) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (Error e = openRegular(path, h, size)) return e;
    file.value = reinterpret_cast<std::intptr_t>(h);
    return {};
}

Error Read(FileHandle file, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    const DWORD ask = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD n = 0;
    if (!::ReadFile(asHandle(file.value), buffer, ask, &n, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF) return {};
        return fromCode(code);
    }
    got = n;
    return {};
}

void CloseFile(FileHandle& file) {
    if (file.valid()) ::CloseHandle(asHandle(file.value));
    file.value = -1;
}

void ReadSequentially(FileHandle) {
    // Files are opened with FILE_FLAG_SEQUENTIAL_SCAN already.
}

Error CreateMapping(FileHandle file, std::int64_t size, MappingHandle& mapping) {
    // A mapping of zero bytes cannot be made, as on every platform.
    if (size <= 0) return fromCode(ERROR_FILE_INVALID);
    // The mapping's size is the file's: maximum size 0.
    HANDLE m = ::CreateFileMappingW(asHandle(file.value), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m == nullptr) return lastError();
    mapping.value = reinterpret_cast<std::intptr_t>(m);
    return {};
}

void CloseMapping(MappingHandle& mapping) {
    if (mapping.valid()) ::CloseHandle(asHandle(mapping.value));
    mapping.value = -1;
}

Error MapView(MappingHandle mapping, std::int64_t offset, std::size_t length, const std::uint8_t*& view) {
    const auto at = static_cast<std::uint64_t>(offset);
    void* p = ::MapViewOfFile(asHandle(mapping.value), FILE_MAP_READ, static_cast<DWORD>(at >> 32),
                              static_cast<DWORD>(at & 0xFFFFFFFFu), length);
    if (p == nullptr) {
        view = nullptr;
        return lastError();
    }
    view = static_cast<const std::uint8_t*>(p);
    return {};
}

void UnmapView(const std::uint8_t* view, std::size_t) {
    if (view != nullptr) ::UnmapViewOfFile(view);
}

std::size_t PageSize() { return systemInfo().dwPageSize; }

void ReleasePages(const std::uint8_t* view, std::size_t from, std::size_t length) {
    // VirtualUnlock of pages that are not locked takes them out of the working set (and
    // fails with ERROR_NOT_LOCKED, which is expected); the pages stay in the file cache.
    if (length != 0) ::VirtualUnlock(const_cast<std::uint8_t*>(view) + from, length);
}

bool GuardedRead(const void* base, std::size_t length, void (*fn)(void*), void* arg) {
    std::call_once(g_installOnce, installFaultHandler);
    if (g_tls == TLS_OUT_OF_INDEXES) {
        fn(arg);  // no guard could be set up: behave as an unguarded read
        return true;
    }
    Guard g{static_cast<const char*>(base), static_cast<const char*>(base) + length, 0,
            static_cast<Guard*>(::TlsGetValue(g_tls))};
    ::TlsSetValue(g_tls, &g);
    const int whole = filemd5_guarded_call(fn, arg, &g.resumeSp);
    // After a fault the handler has already put the outer guard back.
    if (whole) ::TlsSetValue(g_tls, g.outer);
    return whole != 0;
}

Error SizeOfPath(const std::filesystem::path& path, std::int64_t& size) {
    HANDLE h = INVALID_HANDLE_VALUE;
    Error e = openRegular(path, h, size);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return e;
}

int ErrNoPermission() { return ERROR_ACCESS_DENIED; }

}  // namespace OsFile
