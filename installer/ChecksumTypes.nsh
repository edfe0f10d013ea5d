; The checksum files the program reads, associated so that opening one checks it: one line a
; type, its extension and its description. The installer's test reads this table too.
!macro CHECKSUM_TYPES DO
  !insertmacro ${DO} ".md5" "MD5校验文件"
!macroend
