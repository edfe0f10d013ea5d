; The checksum files the program reads, associated so that opening one checks it: one line a
; type, its extension and the language string of its name (common/InstallerTexts.h's Installer<Name>,
; in the user's language). The installer's test reads this table too.
!macro CHECKSUM_TYPES DO
  !insertmacro ${DO} ".md5" "Md5Type"
  !insertmacro ${DO} ".sha1" "Sha1Type"
  !insertmacro ${DO} ".sha256" "Sha256Type"
  !insertmacro ${DO} ".sha512" "Sha512Type"
!macroend
