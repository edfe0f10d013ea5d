// The names the Windows installer writes (Explorer's verb, the shortcuts and the entry in Apps,
// the checksum types' names), in the installing user's language. The program itself shows none
// of them: scripts/po_table.py marks them, so that po/ must translate them, and
// scripts/po_nsis.py writes each Installer<Name> with its translations for installer/filemd5.nsi.
#pragma once

#include "Texts.h"

namespace Texts {

inline constexpr Text InstallerTitle{"文件MD5"};
inline constexpr Text InstallerVerb{"用文件MD5计算校验值"};
inline constexpr Text InstallerMd5Type{"MD5校验文件"};
inline constexpr Text InstallerSha1Type{"SHA-1校验文件"};
inline constexpr Text InstallerSha256Type{"SHA-256校验文件"};
inline constexpr Text InstallerSha512Type{"SHA-512校验文件"};

}  // namespace Texts
