#include "InstanceChannel_win.h"

#include <sddl.h>

#include <cstring>
#include <memory>

#include "ArrivingNames.h"

namespace Win32 {

namespace {

// Tells our message from any other WM_COPYDATA: "FMD5".
constexpr ULONG_PTR NamesTag = 0x35444D46;
constexpr UINT ReplyMs = 5000;

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user (SID) a process runs as; empty when it cannot be read.
std::vector<unsigned char> userOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    Handle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// True when the process runs as this user in this session.
bool sameUserAndSession(DWORD processId) {
    DWORD ourSession = 0, theirSession = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &ourSession) ||
        !::ProcessIdToSessionId(processId, &theirSession) || ourSession != theirSession)
        return false;
    Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return false;
    const auto ours = userOf(::GetCurrentProcess());
    return !ours.empty() && userOf(process.get()) == ours;
}

std::wstring userSidText() {
    const auto sid = userOf(::GetCurrentProcess());
    if (sid.empty()) return L"unknown";
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text)) return L"unknown";
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}

}  // namespace

TStartLock::TStartLock() {
    // Local\: this session only; the user's SID in the name keeps users apart.
    const std::wstring name = L"Local\\filemd5-start-" + userSidText();
    mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex_ == nullptr) return;
    // A start that hangs before its window exists delays the others, never stops them.
    const DWORD waited = ::WaitForSingleObject(mutex_, 10000);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void TStartLock::Release() {
    if (owned_) ::ReleaseMutex(mutex_);
    owned_ = false;
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
    mutex_ = nullptr;
}

bool HandToRunningWindow(const std::vector<std::string>& names) {
    std::string message(sizeof(DWORD), '\0');
    const DWORD self = ::GetCurrentProcessId();
    std::memcpy(message.data(), &self, sizeof self);
    message += ArrivingNames::Encode(names);
    COPYDATASTRUCT data{NamesTag, static_cast<DWORD>(message.size()), message.data()};
    for (HWND window = ::FindWindowExW(nullptr, nullptr, MainWindowClass, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, MainWindowClass, nullptr)) {
        // Names go to a window of this user only.
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == self || !sameUserAndSession(owner)) continue;
        DWORD_PTR taken = 0;
        if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                  ReplyMs, &taken) != 0 &&
            taken == TRUE)
            return true;
    }
    return false;
}

std::optional<std::vector<std::string>> NamesFromCopyData(const COPYDATASTRUCT& data) {
    if (data.dwData != NamesTag || data.lpData == nullptr || data.cbData < sizeof(DWORD) ||
        data.cbData > sizeof(DWORD) + ArrivingNames::MaxMessageBytes)
        return std::nullopt;
    DWORD sender = 0;
    std::memcpy(&sender, data.lpData, sizeof sender);
    if (!sameUserAndSession(sender)) return std::nullopt;
    const char* bytes = static_cast<const char*>(data.lpData) + sizeof(DWORD);
    return ArrivingNames::Decode(std::string(bytes, data.cbData - sizeof(DWORD)));
}

}  // namespace Win32
