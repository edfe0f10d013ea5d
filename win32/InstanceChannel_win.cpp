#include "InstanceChannel_win.h"

#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>

#include <cstdint>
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

namespace {

// Whether this user owns the object: what another user made first under our name is not ours.
bool ownedByUs(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &sd) != ERROR_SUCCESS)
        return false;
    auto ours = userOf(::GetCurrentProcess());
    const bool same = owner != nullptr && !ours.empty() && ::EqualSid(owner, ours.data());
    ::LocalFree(sd);
    return same;
}

}  // namespace

TStartLock::TStartLock() {
    // Local\: this session only; the user's SID in the name keeps users apart. The name can be
    // guessed, so the lock is this user's alone (owner, and the only one in its access list):
    // another user of the session cannot hold it, and one that made it first is not waited for.
    const std::wstring sid = userSidText();
    const std::wstring name = L"Local\\filemd5-start-" + sid;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    if (sid == L"unknown" ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
    mutex_ = ::CreateMutexW(&attributes, FALSE, name.c_str());
    const DWORD made = ::GetLastError();
    ::LocalFree(sd);
    if (mutex_ == nullptr) return;
    if (made == ERROR_ALREADY_EXISTS && !ownedByUs(mutex_)) {
        ::CloseHandle(mutex_);
        mutex_ = nullptr;
        return;
    }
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

namespace {

// The hand-over, as the two ends speak it. The sender makes a message-only window of its
// own and sends WM_COPYDATA with that window as wParam, and a fresh random token and the names
// as data. The receiver takes the sender's identity from the system: the process that owns
// that window, its user and its session (not anything the data says). Before it takes the
// names it asks that window, by ConfirmMessage with the token, whether the hand-over still
// stands; the sender says yes only while it waits in SendMessageTimeout for this very
// message (it serves sent messages while it waits), and only once. A sender that gave up
// (the window answered after ReplyMs: it was busy) says no, or its window is gone, and the
// receiver drops the names: they run in the sender's own window, and only there. A stranger
// who names a window of ours as the sender cannot know its token.
constexpr UINT ConfirmMs = 2000;
constexpr LRESULT Confirmed = 0x4B4F4D46;  // "FMOK"
constexpr wchar_t SenderClass[] = L"FileMd5HandOver";

UINT confirmMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"filemd5-hand-over-confirm");
    return message;
}

struct Token {
    std::uint32_t low = 0, high = 0;
    bool operator==(const Token&) const = default;
};

// What the sender's window knows while a hand-over is under way.
struct SenderState {
    Token token;
    bool waiting = false;
    bool confirmed = false;
};

LRESULT CALLBACK senderProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != 0 && message == confirmMessage()) {
        auto* state = reinterpret_cast<SenderState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        const Token asked{static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)};
        if (state == nullptr || !state->waiting || state->confirmed || !(asked == state->token)) return 0;
        state->confirmed = true;  // from here the names are the receiver's
        return Confirmed;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The sender's message-only window, for the time of one hand-over.
class SenderWindow {
public:
    explicit SenderWindow(SenderState& state) {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = &senderProcedure;
        wc.hInstance = instance;
        wc.lpszClassName = SenderClass;
        ::RegisterClassW(&wc);  // fails harmlessly when a hand-over before registered it
        hwnd_ = ::CreateWindowExW(0, SenderClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        if (hwnd_ != nullptr) ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    }
    ~SenderWindow() {
        if (hwnd_ == nullptr) return;
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    SenderWindow(const SenderWindow&) = delete;
    SenderWindow& operator=(const SenderWindow&) = delete;
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

bool randomToken(Token& token) {
    unsigned char bytes[8];
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    std::memcpy(&token.low, bytes, 4);
    std::memcpy(&token.high, bytes + 4, 4);
    return true;
}

}  // namespace

bool HandToRunningWindow(const std::vector<std::string>& names) {
    SenderState state;
    const SenderWindow sender(state);
    if (sender.Handle() == nullptr) return false;
    const DWORD self = ::GetCurrentProcessId();
    for (HWND window = ::FindWindowExW(nullptr, nullptr, MainWindowClass, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, MainWindowClass, nullptr)) {
        // Names go to a window of this user only.
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == self || !sameUserAndSession(owner)) continue;
        // A token of its own for each window asked: a late word from one asked before is refused.
        if (!randomToken(state.token)) return false;
        std::string message(sizeof(std::uint32_t) * 2, '\0');
        std::memcpy(message.data(), &state.token.low, 4);
        std::memcpy(message.data() + 4, &state.token.high, 4);
        message += ArrivingNames::Encode(names);
        COPYDATASTRUCT data{NamesTag, static_cast<DWORD>(message.size()), message.data()};
        DWORD_PTR taken = 0;
        state.waiting = true;
        ::SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender.Handle()),
                              reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, ReplyMs, &taken);
        state.waiting = false;
        // Confirmed is the hand-over, even when the answer itself came too late.
        if (state.confirmed) return true;
    }
    return false;
}

std::optional<std::vector<std::string>> NamesFromCopyData(HWND sender, const COPYDATASTRUCT& data) {
    constexpr std::size_t header = sizeof(std::uint32_t) * 2;
    if (data.dwData != NamesTag || data.lpData == nullptr || data.cbData < header ||
        data.cbData > header + ArrivingNames::MaxMessageBytes)
        return std::nullopt;
    // Who sent it, as the system knows it: the process of the window it names as the sender.
    DWORD process = 0;
    if (sender == nullptr || ::GetWindowThreadProcessId(sender, &process) == 0 || process == 0 ||
        !sameUserAndSession(process))
        return std::nullopt;
    const char* bytes = static_cast<const char*>(data.lpData);
    auto names = ArrivingNames::Decode(std::string(bytes + header, data.cbData - header));
    if (!names) return std::nullopt;
    // Only while that window still waits for this message are the names ours to run.
    std::uint32_t low = 0, high = 0;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + 4, 4);
    DWORD_PTR reply = 0;
    if (::SendMessageTimeoutW(sender, confirmMessage(), static_cast<WPARAM>(low), static_cast<LPARAM>(high),
                              SMTO_BLOCK | SMTO_ABORTIFHUNG, ConfirmMs, &reply) == 0 ||
        static_cast<LRESULT>(reply) != Confirmed)
        return std::nullopt;
    return names;
}

}  // namespace Win32
