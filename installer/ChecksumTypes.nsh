; The checksum files the program reads, associated so that opening one checks it: one line a
; type, its extension and its description. The installer's test reads this table too.
!macro CHECKSUM_TYPES DO
  !insertmacro ${DO} ".md5" "MD5校验文件"
  !insertmacro ${DO} ".sha1" "SHA-1校验文件"
  !insertmacro ${DO} ".sha256" "SHA-256校验文件"
  !insertmacro ${DO} ".sha512" "SHA-512校验文件"
!macroend
