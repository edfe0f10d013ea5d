/*
 * Stores yes/no settings as DWORD values under a per-user registry key whose path is kept by
 * key(). A failed read falls back to the caller's default, and tests redirect or delete the key
 * through the same path.
 */
#include "Settings_win.h"

#include <windows.h>

namespace WinSettings {

namespace {

// A function-local static, so SetKeyForTests changes the path for every later read, write and
// removal.
std::wstring& key() {
    static std::wstring k = L"Software\\filemd5";
    return k;
}

}  // namespace

bool ReadFlag(const wchar_t* name, bool fallback) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key().c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return fallback;
    return value != 0;
}

bool WriteFlag(const wchar_t* name, bool value) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD data = value ? 1 : 0;
    const bool stored = ::RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
                        ERROR_SUCCESS;
    ::RegCloseKey(opened);
    return stored;
}

void SetKeyForTests(const std::wstring& k) { key() = k.empty() ? L"Software\\filemd5" : k; }

void RemoveKeyForTests() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key().c_str()); }

}  // namespace WinSettings
