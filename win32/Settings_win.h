// The Windows program's settings: values under HKEY_CURRENT_USER\Software\filemd5.
#pragma once

#include <string>

namespace WinSettings {

// A yes/no value; fallback when it is missing or cannot be read.
bool ReadFlag(const wchar_t* name, bool fallback);
// Stores it; false when the registry refused.
bool WriteFlag(const wchar_t* name, bool value);

// Tests keep their settings under a key of their own (below HKEY_CURRENT_USER), which they may
// remove; empty: the program's key again.
void SetKeyForTests(const std::wstring& key);
void RemoveKeyForTests();

}  // namespace WinSettings
