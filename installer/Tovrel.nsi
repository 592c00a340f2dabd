; Installer of Tovrel: per machine under Program Files (x86)\Tovrel, Japanese first, English.
; scripts/package.sh runs it:
;   makensis -INPUTCHARSET UTF8 -DTOVREL_NSH=<build>/release/Tovrel.nsh -DSTAGE=<folder>
;            -DLICENSE_PAGE=<text> -DICON=<ico> -DOUTFILE=<setup.exe> Tovrel.nsi
; TOVREL_NSH is the include that the build writes: version, caption, keys, and the release's
; files, which STAGE holds as the zip's folder does. LICENSE_PAGE is the licence with a byte
; order mark, which the licence page reads right whatever the code page.
;
; Silent use:  setup.exe /S [/STARTUP] [/NORECOMMENDED]      uninstall.exe /S
; /STARTUP ticks "start at sign-in" in silent mode; the box is off by default.
; /NORECOMMENDED unticks "おすすめの設定", which a fresh install ticks and an update does not.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef TOVREL_NSH | STAGE | OUTFILE | ICON | LICENSE_PAGE
  !error "TOVREL_NSH, STAGE, OUTFILE, ICON and LICENSE_PAGE must be defined"
!endif
!include "${TOVREL_NSH}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Tovrel started at sign-in goes straight to the notification area.
!define TRAY_SWITCH "/tray"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"
; Kestping.exe's file; its boxes are titled as Tovrel's, and told apart by their program.
!define KESTPING "Kestping.exe"
; The machine's mark for the recommended settings (settings/RecommendedSettings_win.h): the
; installer runs elevated, perhaps as another administrator, and cannot reach the profile of
; the user who will run Tovrel; a start that finds no profile of its own takes the mark up.
!define MACHINE_KEY "${PROFILE_KEY}"
!define RECOMMENDED_MARK "RecommendedSettings"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT License."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The language box comes before any language is chosen: Japanese first, then English.
!define MUI_LANGDLL_WINDOWTITLE "インストールの言語 / Installer Language"
!define MUI_LANGDLL_INFO "使用する言語を選んでください。$\r$\nPlease select a language."
!define MUI_LANGDLL_ALLLANGUAGES
; The uninstaller speaks the language chosen at install, and a later install offers it first.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
; The description goes below the list, so that the list is as wide as the page and the
; components' names show whole.
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
; Above the licence's text, what it allows in a few plain words: an office decides from this.
!define MUI_LICENSEPAGE_TEXT_TOP "$(LicenceTop)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_PAGE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartTovrel
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_SUBTEXT "$(UnConfirmSubtitle)"
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!define MUI_PAGE_HEADER_TEXT "$(UnFilesTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UnFilesSubtitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(UnDoneTitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(UnDoneSubtitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(UnAbortTitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(UnAbortSubtitle)"
!insertmacro MUI_UNPAGE_INSTFILES

; Japanese first: it is the users' language and the default.
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

; Named here, so that the window is found by its title.
LangString UninstallTitle ${LANG_JAPANESE} "${PRODUCT} ${VERSION} アンインストール"
LangString UninstallTitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} Uninstall"
UninstallCaption "$(UninstallTitle)"

; The uninstaller's own words, in place of the stock ones. Its confirmation page is followed
; by the data page, so that page's button is 次へ, not アンインストール.
LangString ^UninstallBtn ${LANG_JAPANESE} "アンインストール(&U)"
LangString ^UninstallingText ${LANG_JAPANESE} "次のフォルダから ${PRODUCT} ${VERSION} をアンインストールします。動いている ${PRODUCT} は終了します。「次へ」を押して進んでください。"
LangString ^UninstallingText ${LANG_ENGLISH} "${PRODUCT} ${VERSION} will be uninstalled from the following folder; a running ${PRODUCT} is ended. Click Next to continue."
LangString ^UninstallingSubText ${LANG_JAPANESE} "フォルダ:"
LangString ^ClickUninstall ${LANG_JAPANESE} "「アンインストール」を押すと、アンインストールを始めます。"
LangString ^Delete ${LANG_JAPANESE} "削除: "
LangString ^RemoveFolder ${LANG_JAPANESE} "フォルダの削除: "
LangString ^Unregistering ${LANG_JAPANESE} "登録の解除: "
LangString UnConfirmSubtitle ${LANG_JAPANESE} "${PRODUCT} ${VERSION} をこのコンピューターから削除します。"
LangString UnConfirmSubtitle ${LANG_ENGLISH} "Remove ${PRODUCT} ${VERSION} from your computer."
LangString UnFilesTitle ${LANG_JAPANESE} "アンインストール"
LangString UnFilesTitle ${LANG_ENGLISH} "Uninstalling"
LangString UnFilesSubtitle ${LANG_JAPANESE} "${PRODUCT} ${VERSION} をアンインストールしています。しばらくお待ちください。"
LangString UnFilesSubtitle ${LANG_ENGLISH} "Please wait while ${PRODUCT} ${VERSION} is being uninstalled."
LangString UnDoneTitle ${LANG_JAPANESE} "アンインストールの完了"
LangString UnDoneTitle ${LANG_ENGLISH} "Uninstallation Complete"
LangString UnDoneSubtitle ${LANG_JAPANESE} "${PRODUCT} ${VERSION} をアンインストールしました。"
LangString UnDoneSubtitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} was uninstalled."
LangString UnAbortTitle ${LANG_JAPANESE} "アンインストールの中止"
LangString UnAbortTitle ${LANG_ENGLISH} "Uninstallation Aborted"
LangString UnAbortSubtitle ${LANG_JAPANESE} "アンインストールは完了しませんでした。"
LangString UnAbortSubtitle ${LANG_ENGLISH} "Uninstallation was not completed."

LangString LicenceTop ${LANG_JAPANESE} "MIT ライセンスです。会社でも無料で使用、複製、改変、再配布できます。配布するときは著作権表示と許諾の文を含めてください。無保証です。"
LangString LicenceTop ${LANG_ENGLISH} "MIT License: free to use, copy, modify and redistribute, also in a company; keep the notice below in copies. No warranty."
LangString SecMainName ${LANG_JAPANESE} "${PRODUCT} 本体"
LangString SecMainName ${LANG_ENGLISH} "${PRODUCT}"
LangString SecMainText ${LANG_JAPANESE} "${PROGRAM_LIST_JA}、取扱説明書"
LangString SecMainText ${LANG_ENGLISH} "${PROGRAM_LIST_EN} and the user's guide"
LangString SecStartupName ${LANG_JAPANESE} "サインイン時に ${PRODUCT} を起動する"
LangString SecStartupName ${LANG_ENGLISH} "Start ${PRODUCT} when I sign in"
LangString SecStartupText ${LANG_JAPANESE} "このユーザーがサインインすると ${PRODUCT} が起動し、画面を出さずに通知領域で監視を始めます。"
LangString SecStartupText ${LANG_ENGLISH} "${PRODUCT} starts when this user signs in and watches from the notification area, its window hidden."
LangString SecRecommendedName ${LANG_JAPANESE} "おすすめの設定"
LangString SecRecommendedName ${LANG_ENGLISH} "Recommended settings"
LangString SecRecommendedText ${LANG_JAPANESE} "はじめて Tovrel を起動するユーザーは、無人の監視（メッセージを待たずに監視を続け、間隔を変えても終了しない）、復旧の通知、読みやすいメール、変化したときだけの通知（60 分ごとに 3 回まで再通知）で始めます。"
LangString SecRecommendedText ${LANG_ENGLISH} "A user's first start of ${PRODUCT} begins with unattended watching (no box holds the checks, a new interval does not end it), recovery notices, readable mails and notices on a change only (reminded every 60 minutes, 3 times)."
LangString FinishRun ${LANG_JAPANESE} "${PRODUCT} を起動する"
LangString FinishRun ${LANG_ENGLISH} "Start ${PRODUCT}"
LangString ProgramLink ${LANG_JAPANESE} "${PRODUCT}"
LangString ProgramLink ${LANG_ENGLISH} "${PRODUCT}"
LangString GuideLink ${LANG_JAPANESE} "${PRODUCT} 取扱説明書"
LangString GuideLink ${LANG_ENGLISH} "${PRODUCT} User's Guide"
LangString GuidePage ${LANG_JAPANESE} "${GUIDE_JA}"
LangString GuidePage ${LANG_ENGLISH} "${GUIDE_EN}"
LangString UninstallLink ${LANG_JAPANESE} "${PRODUCT} のアンインストール"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString StillRunning ${LANG_JAPANESE} "${PRODUCT} が終了しません。${PRODUCT} のメッセージを閉じてから、やり直してください。"
LangString StillRunning ${LANG_ENGLISH} "${PRODUCT} does not end. Close ${PRODUCT}'s messages, then try again."
LangString KestpingRunning ${LANG_JAPANESE} "${KESTPING} が終了しません。${KESTPING} が終わってから、やり直してください。何も削除していません。"
LangString KestpingRunning ${LANG_ENGLISH} "${KESTPING} does not end. Try again once ${KESTPING} has ended. Nothing was removed."
LangString DataTitle ${LANG_JAPANESE} "ユーザーデータ"
LangString DataTitle ${LANG_ENGLISH} "User data"
LangString DataSubtitle ${LANG_JAPANESE} "監視リスト、ログ、設定を残すかどうかを選びます。"
LangString DataSubtitle ${LANG_ENGLISH} "Choose whether the target list, the logs and the settings stay."
LangString DataText ${LANG_JAPANESE} "監視リスト (URL.TXT) とログは $APPDATA\${DATA_FOLDER} に、設定はレジストリに残ります。もう一度インストールすると、そのまま使えます。"
LangString DataText ${LANG_ENGLISH} "The target list (URL.TXT) and the logs stay in $APPDATA\${DATA_FOLDER}, the settings in the registry. Installed again, ${PRODUCT} finds them as they were."
LangString DataBox ${LANG_JAPANESE} "監視リスト、ログ、設定も削除する"
LangString DataBox ${LANG_ENGLISH} "Also remove the target list, the logs and the settings"

Var RemoveData
Var DataCheckBox
Var NextWidened

; "アンインストール(&U)" in full-width letters is wider than the stock button: the button
; grows to the left by half its width, and 戻る moves along.
Function un.WidenNextButton
  ${If} $NextWidened = 1
    Return
  ${EndIf}
  StrCpy $NextWidened 1
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  System::Call '*(i, i, i, i) p .r7'
  ${ForEach} $1 1 3 + 2  ; 次へ (1), then 戻る (3)
    GetDlgItem $2 $HWNDPARENT $1
    System::Call 'user32::GetWindowRect(p r2, p r7)'
    System::Call 'user32::MapWindowPoints(p 0, p $HWNDPARENT, p r7, i 2)'
    System::Call '*$7(i .r3, i .r4, i .r5, i .r6)'
    IntOp $5 $5 - $3  ; width
    IntOp $6 $6 - $4  ; height
    ${If} $1 = 1
      IntOp $0 $5 / 2  ; the growth, for both buttons
      IntOp $3 $3 - $0
      IntOp $5 $5 + $0
    ${Else}
      IntOp $3 $3 - $0
    ${EndIf}
    System::Call 'user32::SetWindowPos(p r2, p 0, i r3, i r4, i r5, i r6, i 0x14)'  ; SWP_NOZORDER|SWP_NOACTIVATE
  ${Next}
  System::Free $7
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Asks every running Tovrel, of this release or an earlier one, to end through its window, as
; its 終了 button does, so that it stores the log switch, and waits up to 20 s for each to end.
; Leaves $0 at 0 when none is left running, 1 when one does not end: a box or dialog that its
; window opened holds it, and asking again would not help.
!macro DEFINE_CLOSE_TOVREL un
Function ${un}FindTovrel  ; $1: the first main window of any Tovrel, or 0
  Push $2
  Push $3
  Push $4
  StrLen $4 "${MAIN_CAPTION_PREFIX}"
  StrCpy $1 0
  ${Do}
    FindWindow $1 "#32770" "" 0 $1
    ${If} $1 = 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowTextW(p r1, w .r2, i ${NSIS_MAX_STRLEN}) i'
    StrCpy $3 $2 $4
    ${If} $3 == "${MAIN_CAPTION_PREFIX}"
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

Function ${un}CloseTovrel
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0  ; the window asked last
  ${Do}
    Call ${un}FindTovrel
    ${If} $1 = 0
      StrCpy $0 0
      ${Break}
    ${EndIf}
    ${If} $1 = $4
      StrCpy $0 1
      ${Break}
    ${EndIf}
    StrCpy $4 $1
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'
    System::Call 'user32::PostMessageW(p r1, i ${WM_COMMAND}, p ${EXIT_BUTTON}, p 0)'
    ${If} $3 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 20000) i .r2'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${Else}
      ; No handle to wait on: the window's going, polled for as long.
      ${For} $2 1 100
        System::Call 'user32::IsWindow(p r1) i .r3'
        ${IfThen} $3 = 0 ${|} ${Break} ${|}
        Sleep 200
      ${Next}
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

; Kestping.exe, started by Tovrel for a PING target, may outlive it while its box waits for
; the user. Its boxes are closed (OK, as the user would), and it is given up to 20 s to end.
; In use is what Windows says of a running program's file: it cannot be opened for writing.
; Leaves $0 at 0 when Kestping.exe is free, 1 when it still runs.
!macro DEFINE_CLOSE_KESTPING un
Function ${un}CloseKestpingBoxes  ; every box of a Kestping.exe gets its OK
  Push $0
  Push $1
  Push $2
  Push $3
  StrLen $3 "\${KESTPING}"
  IntOp $3 0 - $3
  StrCpy $1 0
  ${Do}
    FindWindow $1 "#32770" "${PRODUCT}" 0 $1
    ${IfThen} $1 = 0 ${|} ${Break} ${|}
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r2) p .r2'  ; PROCESS_QUERY_LIMITED_INFORMATION
    ${If} $2 P<> 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r0, *i ${NSIS_MAX_STRLEN}) i'
      System::Call 'kernel32::CloseHandle(p r2)'
      StrCpy $0 $0 "" $3
      ${If} $0 == "\${KESTPING}"  ; compared in any letter case
        System::Call 'user32::PostMessageW(p r1, i ${WM_COMMAND}, p 1, p 0)'  ; IDOK
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function ${un}CloseKestping
  Push $1
  Push $2
  ${For} $2 1 100  ; 100 × 200 ms
    Call ${un}CloseKestpingBoxes
    ${IfNot} ${FileExists} "$INSTDIR\${KESTPING}"
      StrCpy $0 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${KESTPING}", i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r1'
    ${If} $1 P<> -1
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $0 0
      ${Break}
    ${EndIf}
    StrCpy $0 1
    Sleep 200
  ${Next}
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_KESTPING ""
!insertmacro DEFINE_CLOSE_KESTPING "un."

; The Start menu's entries, in the language of the install. Earlier releases had one entry at
; the top of the Start menu; an install in another language left names of its own.
!macro REMOVE_START_MENU
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "${START_MENU}\*.lnk"
  RMDir "${START_MENU}"
!macroend


Section "!$(SecMainName)" SecMain
  SectionIn RO
  SetShellVarContext all
  Call CloseTovrel
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  Call CloseKestping
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(KestpingRunning)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  ; Tovrel's helpers of an earlier release ended with it.
  !insertmacro REMOVE_LEFTOVERS
  !insertmacro INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The library registers its type library itself.
  RegDLL "$INSTDIR\${LIBRARY}"

  !insertmacro REMOVE_START_MENU
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\$(ProgramLink).lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  CreateShortcut "${START_MENU}\$(GuideLink).lnk" "$INSTDIR\$(GuidePage)"
  CreateShortcut "${START_MENU}\$(UninstallLink).lnk" "$INSTDIR\uninstall.exe" "" "$INSTDIR\uninstall.exe" 0

  ; The pages store the language only when they are shown; silent installs need it too.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" "$LANGUAGE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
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
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${PROGRAM}" ${TRAY_SWITCH}'
SectionEnd

; Ticked on a fresh install (so /S chooses it), unticked on an update (.onInit): a user who
; already has a profile keeps it whatever the mark says.
Section "$(SecRecommendedName)" SecRecommended
  SetRegView 32
  WriteRegDWORD HKLM "${MACHINE_KEY}" "${RECOMMENDED_MARK}" 1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "$(SecMainText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartup} "$(SecStartupText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRecommended} "$(SecRecommendedText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The installer runs elevated: Tovrel is started through the shell, as the signed-in user
; whose settings and notification area it belongs to, not as an elevated program.
Function StartTovrel
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${PROGRAM}"'
FunctionEnd

Function .onInit
  SetShellVarContext all
  ; Japanese unless an earlier install chose otherwise; the box offers it first.
  StrCpy $LANGUAGE ${LANG_JAPANESE}
  !insertmacro MUI_LANGDLL_DISPLAY
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/STARTUP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecStartup}
  ${EndIf}
  ; An update leaves the settings as they are: the component starts unticked.
  ClearErrors
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecRecommended}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NORECOMMENDED" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecRecommended}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  StrCpy $RemoveData 0
  StrCpy $NextWidened 0
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "$(DataTitle)" "$(DataSubtitle)"
  Call un.WidenNextButton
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

  Call un.CloseKestping
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(KestpingRunning)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  UnRegDLL "$INSTDIR\${LIBRARY}"

  ; Tovrel's probe helpers ended with it, and Kestping.exe above.
  !insertmacro REMOVE_FILES
  !insertmacro REMOVE_LEFTOVERS
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  !insertmacro REMOVE_START_MENU
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ; The mark goes with the program; a user's own settings stay, as below.
  SetRegView 32
  DeleteRegValue HKLM "${MACHINE_KEY}" "${RECOMMENDED_MARK}"
  DeleteRegKey /ifempty HKLM "${MACHINE_KEY}"
  DeleteRegKey /ifempty HKLM "${MAKER_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; Silent mode never gets here with the box ticked: the user's data stays.
  ${If} $RemoveData = 1
    RMDir /r "$APPDATA\${DATA_FOLDER}"
    DeleteRegKey HKCU "${PROFILE_KEY}"
    DeleteRegKey /ifempty HKCU "${MAKER_KEY}"
  ${EndIf}
SectionEnd
