; The Windows installer of filemd5 (NSIS, built by installer/CMakeLists.txt with makensis).
; Per user by default, with no administrator rights: %LOCALAPPDATA%\Programs\filemd5, the
; user's Start menu and Send To, verbs and associations under HKCU\Software\Classes.
; /ALLUSERS installs for every user (Program Files, HKLM; needs an elevated start). /S is
; silent, for the installer and for the uninstaller alike. The uninstaller removes every file,
; shortcut and registry value written here. Defined by the build: VERSION, ARCH (x64, x86),
; BINDIR, ICON, OUTFILE.
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
!if ${ARCH} == x64
  Target amd64-unicode
!endif

!include FileFunc.nsh
!include LogicLib.nsh
!include ChecksumTypes.nsh

!define KEY_UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\filemd5"
!define VERB "用文件MD5计算校验值"
!define TITLE "文件MD5"

Name "${TITLE}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\filemd5"
ShowInstDetails nevershow
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=2052 "CompanyName" "rozidir"
VIAddVersionKey /LANG=2052 "FileDescription" "${TITLE} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers

; Per user or for every user, from the command line: the registry root (SHCTX) and the
; shell folders follow.
!macro CHOOSE_SCOPE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
  !if ${ARCH} == x64
    SetRegView 64
  !endif
!macroend

Function .onInit
  !insertmacro CHOOSE_SCOPE
  ${If} $AllUsers == 1
    !if ${ARCH} == x64
      StrCpy $INSTDIR "$PROGRAMFILES64\filemd5"
    !else
      StrCpy $INSTDIR "$PROGRAMFILES\filemd5"
    !endif
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro CHOOSE_SCOPE
FunctionEnd

!macro VERB_ON CLASS
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5" "" "${VERB}"
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5" "Icon" "$INSTDIR\filemd5.exe,0"
  ; "--": a name that starts with a dash is a name.
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5\command" "" '"$INSTDIR\filemd5.exe" -- "%1"'
!macroend

!macro ASSOCIATE EXT DESCRIPTION
  WriteRegStr SHCTX "Software\Classes\${EXT}" "" "filemd5${EXT}"
  WriteRegStr SHCTX "Software\Classes\${EXT}\OpenWithProgids" "filemd5${EXT}" ""
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}" "" "${DESCRIPTION}"
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}\DefaultIcon" "" "$INSTDIR\filemd5.exe,0"
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}\shell\open\command" "" '"$INSTDIR\filemd5.exe" -- "%1"'
!macroend

!macro UNASSOCIATE EXT DESCRIPTION
  DeleteRegKey SHCTX "Software\Classes\filemd5${EXT}"
  DeleteRegValue SHCTX "Software\Classes\${EXT}\OpenWithProgids" "filemd5${EXT}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXT}\OpenWithProgids"
  ; The extension's default is taken back only while it is still ours.
  ReadRegStr $R0 SHCTX "Software\Classes\${EXT}" ""
  ${If} $R0 == "filemd5${EXT}"
    DeleteRegValue SHCTX "Software\Classes\${EXT}" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXT}"
!macroend

Section
  SetOutPath "$INSTDIR"
  File "${BINDIR}\filemd5.exe"
  File "${BINDIR}\md5digest.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetOutPath "$INSTDIR"  ; the shortcuts' working folder
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\filemd5.exe" "" "$INSTDIR\filemd5.exe" 0
  CreateShortcut "$SENDTO\${TITLE}.lnk" "$INSTDIR\filemd5.exe" "" "$INSTDIR\filemd5.exe" 0

  !insertmacro VERB_ON "*"
  !insertmacro VERB_ON "Directory"
  !insertmacro CHECKSUM_TYPES ASSOCIATE

  ; Apps and features.
  ${If} $AllUsers == 1
    StrCpy $R1 "/ALLUSERS"
  ${Else}
    StrCpy $R1 ""
  ${EndIf}
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayName" "${TITLE}"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "Publisher" "rozidir"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayIcon" "$INSTDIR\filemd5.exe,0"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "UninstallString" '"$INSTDIR\uninstall.exe" $R1'
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S $R1'
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "NoModify" 1
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "EstimatedSize" $0

  ; Explorer reads the changed associations.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section Uninstall
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  Delete "$SENDTO\${TITLE}.lnk"
  DeleteRegKey SHCTX "Software\Classes\*\shell\filemd5"
  DeleteRegKey /ifempty SHCTX "Software\Classes\*\shell"
  DeleteRegKey SHCTX "Software\Classes\Directory\shell\filemd5"
  DeleteRegKey /ifempty SHCTX "Software\Classes\Directory\shell"
  !insertmacro CHECKSUM_TYPES UNASSOCIATE
  DeleteRegKey SHCTX "${KEY_UNINSTALL}"
  Delete "$INSTDIR\filemd5.exe"
  Delete "$INSTDIR\md5digest.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
