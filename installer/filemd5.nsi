; The Windows installer of filemd5 (NSIS, built by installer/CMakeLists.txt with makensis).
; Per user by default, with no administrator rights: %LOCALAPPDATA%\Programs\filemd5, the
; user's Start menu and Send To, verbs and associations under HKCU\Software\Classes.
; /ALLUSERS installs for every user (Program Files, HKLM) and needs an administrator: without
; one the installer says so and ends. /S is silent, for the installer and the uninstaller alike.
; The parts beside the program are chosen on the components page, or turned off from the
; command line: /NOASSOC (checksum files), /NOVERB (Explorer's menu), /NOSENDTO, /NOSTARTMENU.
; The pages are Chinese where the user's UI language is Chinese, English otherwise; so are the
; names written for Explorer, the Start menu and Apps (from common/InstallerTexts.h and po/: TEXTS).
; The uninstaller removes every file, shortcut and registry value written here, and gives each
; checksum type back the program it opened with before. Defined by the build: VERSION, ARCH
; (x64, x86), BINDIR, ICON, OUTFILE, TEXTS (the names in both languages, by scripts/po_nsis.py).
Unicode true
ManifestDPIAware true
; Per user needs no rights; /ALLUSERS checks for them at start (below).
RequestExecutionLevel user
SetCompressor /SOLID lzma
!if ${ARCH} == x64
  Target amd64-unicode
!endif

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include ChecksumTypes.nsh

!define KEY_UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\filemd5"
!define KEY_SETTINGS "Software\filemd5"
; The class of the program's main window: found, the program is running.
!define MAIN_CLASS "FileMd5Main"
; Inside an extension's key: the ProgID the extension opened with before it was ours.
!define BACKUP "filemd5.backup"
; Exit codes of a silent start that cannot go on: no administrator for /ALLUSERS
; (ERROR_ELEVATION_REQUIRED), the program still running (ERROR_SHARING_VIOLATION), a file that
; could not be removed (ERROR_ACCESS_DENIED).
!define EXIT_NEEDS_ADMIN 740
!define EXIT_RUNNING 32
!define EXIT_LEFT 5

Name "$(PRODUCT)"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\filemd5"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "$(PRODUCT) ${VERSION}"
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${Title_zh}"
VIAddVersionKey /LANG=2052 "CompanyName" "rozidir"
VIAddVersionKey /LANG=2052 "FileDescription" "${Title_zh} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" ""
VIAddVersionKey /LANG=1033 "ProductName" "${Title_en}"
VIAddVersionKey /LANG=1033 "CompanyName" "rozidir"
VIAddVersionKey /LANG=1033 "FileDescription" "${Title_en} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
!include "${TEXTS}"

; The checksum types' extensions, for the texts: ".md5 .sha1 ...".
!define TYPES ""
!macro LIST_TYPE EXT DESCRIPTION
  !if "${TYPES}" == ""
    !define /redef TYPES "${EXT}"
  !else
    !define /redef TYPES "${TYPES} ${EXT}"
  !endif
!macroend
!insertmacro CHECKSUM_TYPES LIST_TYPE

LangString PRODUCT ${LANG_SIMPCHINESE} "${Title_zh}"
LangString PRODUCT ${LANG_ENGLISH} "${Title_en}"
LangString SEC_PROGRAM ${LANG_SIMPCHINESE} "文件MD5 程序（必需）"
LangString SEC_PROGRAM ${LANG_ENGLISH} "File MD5 program (required)"
LangString DESC_PROGRAM ${LANG_SIMPCHINESE} "filemd5.exe（窗口）和 md5digest.exe（命令行），以及卸载程序。"
LangString DESC_PROGRAM ${LANG_ENGLISH} "filemd5.exe (the window) and md5digest.exe (command line), and the uninstaller."
LangString SEC_ASSOC ${LANG_SIMPCHINESE} "用文件MD5打开校验文件 ${TYPES}"
LangString SEC_ASSOC ${LANG_ENGLISH} "Open ${TYPES} files"
LangString DESC_ASSOC ${LANG_SIMPCHINESE} "双击 ${TYPES} 文件即校验其中列出的文件。这些文件原来的打开方式在卸载时恢复。"
LangString DESC_ASSOC ${LANG_ENGLISH} "Double-click one to verify the files it lists. Uninstalling restores their earlier program."
LangString SEC_VERB ${LANG_SIMPCHINESE} "资源管理器菜单项“${Verb_zh}”"
LangString SEC_VERB ${LANG_ENGLISH} "Explorer menu item “${Verb_en}”"
LangString DESC_VERB ${LANG_SIMPCHINESE} "在文件和文件夹的右键菜单中加入“${Verb_zh}”。"
LangString DESC_VERB ${LANG_ENGLISH} "Adds “${Verb_en}” to the menu of files and folders."
LangString SEC_SENDTO ${LANG_SIMPCHINESE} "“发送到”菜单"
LangString SEC_SENDTO ${LANG_ENGLISH} "Send To menu"
LangString DESC_SENDTO ${LANG_SIMPCHINESE} "在右键菜单的“发送到”中加入文件MD5。"
LangString DESC_SENDTO ${LANG_ENGLISH} "Adds File MD5 to the Send To menu."
LangString SEC_STARTMENU ${LANG_SIMPCHINESE} "“开始”菜单快捷方式"
LangString SEC_STARTMENU ${LANG_ENGLISH} "Start menu shortcut"
LangString DESC_STARTMENU ${LANG_SIMPCHINESE} "在“开始”菜单中加入文件MD5。"
LangString DESC_STARTMENU ${LANG_ENGLISH} "Adds File MD5 to the Start menu."
LangString MSG_NEEDS_ADMIN ${LANG_SIMPCHINESE} "为所有用户安装或卸载文件MD5（/ALLUSERS）需要管理员权限。$\r$\n请在以管理员身份运行的命令提示符中重新启动它，或不加 /ALLUSERS 只为当前用户安装。"
LangString MSG_NEEDS_ADMIN ${LANG_ENGLISH} "Installing or removing File MD5 for all users (/ALLUSERS) needs administrator rights.$\r$\nStart it again from a command prompt run as administrator, or without /ALLUSERS to install for the current user only."
LangString MSG_RUNNING ${LANG_SIMPCHINESE} "文件MD5（filemd5.exe）正在运行。$\r$\n请关闭它的窗口，然后点“重试”；点“取消”则停止。"
LangString MSG_RUNNING ${LANG_ENGLISH} "File MD5 (filemd5.exe) is running.$\r$\nClose its window, then click Retry; Cancel stops here."
LangString MSG_STOPPED ${LANG_SIMPCHINESE} "文件MD5 仍在运行，未做任何更改。"
LangString MSG_STOPPED ${LANG_ENGLISH} "File MD5 is still running; nothing was changed."
LangString MSG_LEFT ${LANG_SIMPCHINESE} "以下文件无法删除（可能正在使用或没有权限）："
LangString MSG_LEFT ${LANG_ENGLISH} "These files could not be removed (in use, or no permission):"

Var AllUsers
Var Left  ; the files the uninstaller could not remove

; The pages' language: Chinese for a Chinese UI language (any region), English for any other.
!macro CHOOSE_LANGUAGE
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0x3FF  ; the primary language
  ${If} $0 = 0x04
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${Else}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}
!macroend

; Per user or for every user, from the command line: the registry root (SHCTX) and the
; shell folders follow.
!macro CHOOSE_SCOPE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  !if ${ARCH} == x64
    SetRegView 64
  !endif
!macroend

!macro APPLY_SCOPE
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; For every user only an administrator may write; anyone else learns it at once, rather than
; from a run that fails half way or, uninstalling, removes nothing and reports success.
!macro REQUIRE_ADMIN
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "$(MSG_NEEDS_ADMIN)" /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
  ${EndIf}
!macroend

; A running filemd5.exe would keep its file (and show stale settings): the user closes it, or
; the run stops with nothing changed. Silent: stops at once.
!macro CLOSE_RUNNING_FUNCTION UN
Function ${UN}CloseRunning
  ${Do}
    FindWindow $R2 "${MAIN_CLASS}"
    ${If} $R2 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MSG_RUNNING)" /SD IDCANCEL IDRETRY retry
    DetailPrint "$(MSG_STOPPED)"
    SetErrorLevel ${EXIT_RUNNING}
    Abort
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_FUNCTION ""
!insertmacro CLOSE_RUNNING_FUNCTION "un."

!macro VERB_ON CLASS
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5" "" "$(Verb)"
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5" "Icon" "$INSTDIR\filemd5.exe,0"
  ; Offered for any number of selected files (without it Explorer hides the verb past 15); each
  ; start hands its names to the one window.
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5" "MultiSelectModel" "Player"
  ; "--": a name that starts with a dash is a name.
  WriteRegStr SHCTX "Software\Classes\${CLASS}\shell\filemd5\command" "" '"$INSTDIR\filemd5.exe" -- "%1"'
!macroend

; The shortcut in a folder under either language's name: the uninstaller may run in another
; language than the install did.
!macro REMOVE_SHORTCUTS FOLDER
  Delete "${FOLDER}\${Title_zh}.lnk"
  Delete "${FOLDER}\${Title_en}.lnk"
!macroend

!macro VERB_OFF CLASS
  DeleteRegKey SHCTX "Software\Classes\${CLASS}\shell\filemd5"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${CLASS}\shell"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${CLASS}"
!macroend

; The extension's earlier ProgID is kept beside it (once: a second install finds its own), so
; that taking the association back restores it; other ProgIDs and values are left alone.
!macro ASSOCIATE EXT DESCRIPTION
  ReadRegStr $R0 SHCTX "Software\Classes\${EXT}" ""
  ${If} $R0 != "filemd5${EXT}"
    ${If} $R0 == ""
      DeleteRegValue SHCTX "Software\Classes\${EXT}" "${BACKUP}"
    ${Else}
      WriteRegStr SHCTX "Software\Classes\${EXT}" "${BACKUP}" $R0
    ${EndIf}
  ${EndIf}
  WriteRegStr SHCTX "Software\Classes\${EXT}" "" "filemd5${EXT}"
  WriteRegStr SHCTX "Software\Classes\${EXT}\OpenWithProgids" "filemd5${EXT}" ""
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}" "" "$(${DESCRIPTION})"
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}\DefaultIcon" "" "$INSTDIR\filemd5.exe,0"
  WriteRegStr SHCTX "Software\Classes\filemd5${EXT}\shell\open\command" "" '"$INSTDIR\filemd5.exe" -- "%1"'
!macroend

!macro UNASSOCIATE EXT DESCRIPTION
  DeleteRegKey SHCTX "Software\Classes\filemd5${EXT}"
  DeleteRegValue SHCTX "Software\Classes\${EXT}\OpenWithProgids" "filemd5${EXT}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXT}\OpenWithProgids"
  ; The extension's default is given back only while it is still ours: a choice the user made
  ; since stays.
  ReadRegStr $R0 SHCTX "Software\Classes\${EXT}" ""
  ${If} $R0 == "filemd5${EXT}"
    ReadRegStr $R1 SHCTX "Software\Classes\${EXT}" "${BACKUP}"
    ${If} $R1 == ""
      DeleteRegValue SHCTX "Software\Classes\${EXT}" ""
    ${Else}
      WriteRegStr SHCTX "Software\Classes\${EXT}" "" $R1
    ${EndIf}
  ${EndIf}
  DeleteRegValue SHCTX "Software\Classes\${EXT}" "${BACKUP}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXT}"
!macroend

Section "$(SEC_PROGRAM)" SecProgram
  SectionIn RO
  Call CloseRunning
  SetOutPath "$INSTDIR"
  File "${BINDIR}\filemd5.exe"
  File "${BINDIR}\md5digest.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Apps and features.
  ${If} $AllUsers == 1
    StrCpy $R1 " /ALLUSERS"
  ${Else}
    StrCpy $R1 ""
  ${EndIf}
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayName" "$(Title)"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "Publisher" "rozidir"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "DisplayIcon" "$INSTDIR\filemd5.exe,0"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "UninstallString" '"$INSTDIR\uninstall.exe"$R1'
  WriteRegStr SHCTX "${KEY_UNINSTALL}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S$R1'
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "NoModify" 1
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "NoRepair" 1
  ; (GetSize writes a raw line of its own into the details: not shown.)
  SetDetailsPrint none
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  SetDetailsPrint lastused
  WriteRegDWORD SHCTX "${KEY_UNINSTALL}" "EstimatedSize" $0
SectionEnd

Section "$(SEC_ASSOC)" SecAssoc
  !insertmacro CHECKSUM_TYPES ASSOCIATE
SectionEnd

Section "$(SEC_VERB)" SecVerb
  !insertmacro VERB_ON "*"
  !insertmacro VERB_ON "Directory"
SectionEnd

Section "$(SEC_SENDTO)" SecSendTo
  SetOutPath "$INSTDIR"  ; the shortcut's working folder
  !insertmacro REMOVE_SHORTCUTS "$SENDTO"  ; another language's, from an earlier install
  CreateShortcut "$SENDTO\$(Title).lnk" "$INSTDIR\filemd5.exe" "" "$INSTDIR\filemd5.exe" 0
SectionEnd

Section "$(SEC_STARTMENU)" SecStartMenu
  SetOutPath "$INSTDIR"
  !insertmacro REMOVE_SHORTCUTS "$SMPROGRAMS"
  CreateShortcut "$SMPROGRAMS\$(Title).lnk" "$INSTDIR\filemd5.exe" "" "$INSTDIR\filemd5.exe" 0
SectionEnd

; A part left out this time is taken away where an earlier install put it.
Section "-" SecLeftOut
  ${IfNot} ${SectionIsSelected} ${SecAssoc}
    !insertmacro CHECKSUM_TYPES UNASSOCIATE
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecVerb}
    !insertmacro VERB_OFF "*"
    !insertmacro VERB_OFF "Directory"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecSendTo}
    !insertmacro REMOVE_SHORTCUTS "$SENDTO"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecStartMenu}
    !insertmacro REMOVE_SHORTCUTS "$SMPROGRAMS"
  ${EndIf}
  ; Explorer reads the changed associations.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DESC_PROGRAM)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAssoc} "$(DESC_ASSOC)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVerb} "$(DESC_VERB)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSendTo} "$(DESC_SENDTO)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartMenu} "$(DESC_STARTMENU)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!macro OPTION_OFF OPTION SECTION
  ClearErrors
  ${GetOptions} $R0 "${OPTION}" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SECTION}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro CHOOSE_LANGUAGE
  !insertmacro CHOOSE_SCOPE
  !insertmacro REQUIRE_ADMIN
  !insertmacro APPLY_SCOPE
  ${If} $AllUsers == 1
    !if ${ARCH} == x64
      StrCpy $INSTDIR "$PROGRAMFILES64\filemd5"
    !else
      StrCpy $INSTDIR "$PROGRAMFILES\filemd5"
    !endif
  ${EndIf}
  !insertmacro OPTION_OFF "/NOASSOC" ${SecAssoc}
  !insertmacro OPTION_OFF "/NOVERB" ${SecVerb}
  !insertmacro OPTION_OFF "/NOSENDTO" ${SecSendTo}
  !insertmacro OPTION_OFF "/NOSTARTMENU" ${SecStartMenu}
FunctionEnd

Function un.onInit
  !insertmacro CHOOSE_LANGUAGE
  !insertmacro CHOOSE_SCOPE
  ; Started from the folder of an install for every user without /ALLUSERS (a double click in
  ; Program Files): that install is the one to remove.
  ${If} $AllUsers == 0
    ReadRegStr $R2 HKLM "${KEY_UNINSTALL}" "InstallLocation"
    ${If} $R2 != ""
    ${AndIf} $R2 == $INSTDIR
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  !insertmacro REQUIRE_ADMIN
  !insertmacro APPLY_SCOPE
FunctionEnd

!macro REMOVE FILE
  ClearErrors
  Delete "${FILE}"
  ${If} ${Errors}
    StrCpy $Left "$Left$\r$\n${FILE}"
  ${EndIf}
!macroend

Section Uninstall
  Call un.CloseRunning
  StrCpy $Left ""
  !insertmacro REMOVE "$INSTDIR\filemd5.exe"
  !insertmacro REMOVE "$INSTDIR\md5digest.exe"
  ${If} $Left != ""
    ; Shortcuts, verbs and the entry in Apps and features stay while a file does: once it is
    ; free, the uninstaller run again finishes the job.
    MessageBox MB_OK|MB_ICONSTOP "$(MSG_LEFT)$Left" /SD IDOK
    DetailPrint "$(MSG_LEFT)$Left"
    SetErrorLevel ${EXIT_LEFT}
    Abort
  ${EndIf}
  !insertmacro REMOVE_SHORTCUTS "$SMPROGRAMS"
  !insertmacro REMOVE_SHORTCUTS "$SENDTO"
  !insertmacro VERB_OFF "*"
  !insertmacro VERB_OFF "Directory"
  !insertmacro CHECKSUM_TYPES UNASSOCIATE
  DeleteRegKey SHCTX "${KEY_UNINSTALL}"
  ; The settings go with the program (the current user's; other users' profiles are theirs).
  DeleteRegKey HKCU "${KEY_SETTINGS}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
