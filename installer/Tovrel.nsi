; Installer of Tovrel: per machine under Program Files (x86)\Tovrel, Japanese and English pages.
; scripts/package.sh runs it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.13 -DVERSION4=1.13.0.0 -DSTAGE=<folder>
;            -DLICENSE_PAGE=<text> -DICON=<ico> -DOUTFILE=<setup.exe> Tovrel.nsi
; STAGE holds what the zip holds: Tovrel.exe, TovrelProbe.exe, Kestping.exe, Pellquin.dll, the
; guides as text and LICENSE.txt. LICENSE_PAGE is the licence with a byte order mark, which
; the licence page reads right whatever the code page.
;
; Silent use:  setup.exe /S [/STARTUP]      uninstall.exe /S
; /STARTUP ticks "start at sign-in" in silent mode; the box is off by default.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION | VERSION4 | STAGE | OUTFILE | ICON | LICENSE_PAGE
  !error "VERSION, VERSION4, STAGE, OUTFILE, ICON and LICENSE_PAGE must be defined"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define PRODUCT "Tovrel"
!define PUBLISHER "Quenfold"
!define MAIN_CAPTION "Tovrel Ver${VERSION}"
!define EXIT_BUTTON 1010
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define PROFILE_KEY "Software\Quenfold\Tovrel"
!define MAKER_KEY "Software\Quenfold"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\Tovrel"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) Quenfold. All rights reserved."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
; The uninstaller speaks the language chosen at install.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; Japanese first: it is the users' language and the default.
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

; Named here, so that the window is found by its title.
LangString UninstallTitle ${LANG_JAPANESE} "${PRODUCT} ${VERSION} アンインストール"
LangString UninstallTitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} Uninstall"
UninstallCaption "$(UninstallTitle)"

LangString SecMainName ${LANG_JAPANESE} "Tovrel 本体"
LangString SecMainName ${LANG_ENGLISH} "Tovrel"
LangString SecMainText ${LANG_JAPANESE} "Tovrel.exe、TovrelProbe.exe、Kestping.exe、Pellquin.dll、説明書"
LangString SecMainText ${LANG_ENGLISH} "Tovrel.exe, TovrelProbe.exe, Kestping.exe, Pellquin.dll and the guide"
LangString SecStartupName ${LANG_JAPANESE} "サインイン時に Tovrel を起動する"
LangString SecStartupName ${LANG_ENGLISH} "Start Tovrel when I sign in"
LangString SecStartupText ${LANG_JAPANESE} "このユーザーがサインインすると Tovrel が起動し、通知領域で監視を始めます。"
LangString SecStartupText ${LANG_ENGLISH} "Tovrel starts when this user signs in and watches from the notification area."
LangString StillRunning ${LANG_JAPANESE} "Tovrel が終了しません。Tovrel のメッセージを閉じてから、やり直してください。"
LangString StillRunning ${LANG_ENGLISH} "Tovrel does not end. Close Tovrel's messages, then try again."
LangString DataTitle ${LANG_JAPANESE} "ユーザーデータ"
LangString DataTitle ${LANG_ENGLISH} "User data"
LangString DataSubtitle ${LANG_JAPANESE} "監視リスト、ログ、設定を残すかどうかを選びます。"
LangString DataSubtitle ${LANG_ENGLISH} "Choose whether the target list, the logs and the settings stay."
LangString DataText ${LANG_JAPANESE} "監視リスト (URL.TXT) とログは $APPDATA\Tovrel に、設定はレジストリに残ります。もう一度インストールすると、そのまま使えます。"
LangString DataText ${LANG_ENGLISH} "The target list (URL.TXT) and the logs stay in $APPDATA\Tovrel, the settings in the registry. Installed again, Tovrel finds them as they were."
LangString DataBox ${LANG_JAPANESE} "監視リスト、ログ、設定も削除する"
LangString DataBox ${LANG_ENGLISH} "Also remove the target list, the logs and the settings"

Var RemoveData
Var DataCheckBox

; Asks every running Tovrel to end through its window, as its 終了 button does, so that it
; stores the log switch, and waits up to 20 s for each to end. Leaves $0 at 0 when none is
; left running, 1 when one does not end (a message box of its own holds it).
!macro DEFINE_CLOSE_TOVREL un
Function ${un}CloseTovrel
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  ${Do}
    FindWindow $1 "#32770" "${MAIN_CAPTION}"
    ${If} $1 = 0
      StrCpy $0 0
      ${Break}
    ${EndIf}
    IntOp $4 $4 + 1
    ${If} $4 > 16
      StrCpy $0 1
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'
    System::Call 'user32::PostMessageW(p r1, i ${WM_COMMAND}, p ${EXIT_BUTTON}, p 0)'
    ${If} $3 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 20000) i .r2'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${Else}
      Sleep 1000
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_TOVREL ""
!insertmacro DEFINE_CLOSE_TOVREL "un."


Section "!$(SecMainName)" SecMain
  SectionIn RO
  SetShellVarContext all
  Call CloseTovrel
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}\Tovrel.exe"
  File "${STAGE}\TovrelProbe.exe"
  File "${STAGE}\Kestping.exe"
  File "${STAGE}\Pellquin.dll"
  File "${STAGE}\guide-ja.txt"
  File "${STAGE}\guide-en.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The library registers its type library itself.
  RegDLL "$INSTDIR\Pellquin.dll"

  CreateShortcut "$SMPROGRAMS\Tovrel.lnk" "$INSTDIR\Tovrel.exe" "" "$INSTDIR\Tovrel.exe" 0

  ; The pages store the language only when they are shown; silent installs need it too.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" "$LANGUAGE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tovrel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(SecStartupName)" SecStartup
  ; The user who installs; Tovrel keeps its settings per user too.
  WriteRegStr HKCU "${RUN_KEY}" "Tovrel" '"$INSTDIR\Tovrel.exe"'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "$(SecMainText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartup} "$(SecStartupText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetShellVarContext all
  !insertmacro MUI_LANGDLL_DISPLAY
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/STARTUP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecStartup}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  StrCpy $RemoveData 0
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "$(DataTitle)" "$(DataSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "$(DataText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "$(DataBox)"
  Pop $DataCheckBox
  ${If} $RemoveData = 1
    ${NSD_Check} $DataCheckBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DataCheckBox $RemoveData
  ${If} $RemoveData <> ${BST_CHECKED}
    StrCpy $RemoveData 0
  ${Else}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.CloseTovrel
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  UnRegDLL "$INSTDIR\Pellquin.dll"

  Delete "$INSTDIR\Tovrel.exe"
  ; Tovrel's probe helpers end with it (they live in a job that closes with Tovrel).
  Delete /REBOOTOK "$INSTDIR\TovrelProbe.exe"
  Delete "$INSTDIR\Pellquin.dll"
  ; A Kestping.exe still showing its message waits for the user; it goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\Kestping.exe"
  Delete "$INSTDIR\guide-ja.txt"
  Delete "$INSTDIR\guide-en.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  Delete "$SMPROGRAMS\Tovrel.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Tovrel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; Silent mode never gets here with the box ticked: the user's data stays.
  ${If} $RemoveData = 1
    RMDir /r "$APPDATA\Tovrel"
    DeleteRegKey HKCU "${PROFILE_KEY}"
    DeleteRegKey /ifempty HKCU "${MAKER_KEY}"
  ${EndIf}
SectionEnd
