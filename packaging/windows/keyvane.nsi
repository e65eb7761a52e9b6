; The Windows installer: a per-user installation of keyvane.exe into
; %LOCALAPPDATA%\Programs\Keyvane, a Start-menu shortcut and an entry in Apps & Features.
;
;   makensis /DPROGRAM=path\to\keyvane.exe /DLOADER=path\to\WebView2Loader.dll
;            /DLOADER_LICENSE=path\to\LICENSE.txt [/DVERSION=0.1.1] [/DOUTFILE=setup.exe] keyvane.nsi
;
; keyvane.exe loads the WebView2 loader from its own folder; the loader's licence (the
; WebView2 SDK's) is installed beside it as WebView2-LICENSE.txt.
;
; Switches of the installer (the updater starts it with /P /R /UPDATE /ARGS ...):
;   /P       passive: progress only, no questions
;   /S       silent: nothing shown
;   /R       start the program again after installing
;   /UPDATE  install over a running copy: wait until it has ended, then replace it
;   /ARGS    everything after it is the restarted program's command line, verbatim
; Only what stands before /ARGS is read as switches.

Unicode true
Target amd64-unicode

!ifndef PROGRAM
  !error "Name the program to pack: makensis /DPROGRAM=path\to\keyvane.exe"
!endif
!ifndef LOADER
  !error "Name the WebView2 loader to pack: makensis /DLOADER=path\to\WebView2Loader.dll"
!endif
!ifndef LOADER_LICENSE
  !error "Name the WebView2 SDK's licence: makensis /DLOADER_LICENSE=path\to\LICENSE.txt"
!endif
!ifndef VERSION
  !define VERSION "0.1.1"
!endif
!ifndef OUTFILE
  !define OUTFILE "Keyvane_${VERSION}_x64-setup.exe"
!endif
!define PRODUCT "Keyvane"
!define PUBLISHER "The Keyvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyvane"
; How long /UPDATE waits for the running copy to end: tries, half a second apart.
!define UPDATE_TRIES 60

!include LogicLib.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var Passive
Var Restart
Var Update
Var ProgramArgs

Page directory SkipWhenPassive
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; $R0: the installer's parameters. Out: $R1 what stands before the first /ARGS token, $R2
; what follows it (one separating space dropped), "" when there is no /ARGS.
Function SplitAtArgs
  StrLen $R3 $R0
  StrCpy $R4 0
  StrCpy $R1 $R0
  StrCpy $R2 ""
  ${DoWhile} $R4 < $R3
    StrCpy $R5 $R0 5 $R4
    ${If} $R5 == "/ARGS"
      IntOp $R6 $R4 - 1
      StrCpy $R7 " "
      ${If} $R4 > 0
        StrCpy $R7 $R0 1 $R6
      ${EndIf}
      IntOp $R6 $R4 + 5
      StrCpy $R8 $R0 1 $R6
      ${If} $R8 == ""
        StrCpy $R8 " "
      ${EndIf}
      ${If} $R7 == " "
      ${AndIf} $R8 == " "
        StrCpy $R1 $R0 $R4
        IntOp $R6 $R6 + 1
        StrCpy $R2 $R0 "" $R6
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

; Whether the switch $R5 stands alone among the switches $R1 (case-insensitive): $R6 1 or 0.
Function HasSwitch
  StrCpy $R7 " $R1 "
  StrCpy $R8 " $R5 "
  StrLen $R9 $R8
  StrLen $R3 $R7
  StrCpy $R4 0
  StrCpy $R6 0
  ${DoWhile} $R4 < $R3
    StrCpy $R2 $R7 $R9 $R4
    ${If} $R2 == $R8
      StrCpy $R6 1
      ${Break}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

!macro ReadSwitch SWITCH VAR
  StrCpy $R5 "${SWITCH}"
  Call HasSwitch
  StrCpy ${VAR} $R6
!macroend

; $R0: the parameters as the process was given them. The installer's own copy of the command
; line ($CMDLINE, GetParameters) has lost a trailing /D=..., which may be a program argument.
Function ReadParameters
  System::Call 'kernel32::GetCommandLineW() w .R0'
  StrCpy $R1 $R0 1
  StrLen $R3 $R0
  ${If} $R1 == '"'
    StrCpy $R4 1
    ${DoWhile} $R4 < $R3
      StrCpy $R1 $R0 1 $R4
      IntOp $R4 $R4 + 1
      ${IfThen} $R1 == '"' ${|} ${Break} ${|}
    ${Loop}
  ${Else}
    StrCpy $R4 0
    ${DoWhile} $R4 < $R3
      StrCpy $R1 $R0 1 $R4
      ${IfThen} $R1 == " " ${|} ${Break} ${|}
      IntOp $R4 $R4 + 1
    ${Loop}
  ${EndIf}
  ${DoWhile} $R4 < $R3
    StrCpy $R1 $R0 1 $R4
    ${IfThen} $R1 != " " ${|} ${Break} ${|}
    IntOp $R4 $R4 + 1
  ${Loop}
  StrCpy $R0 $R0 "" $R4
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call ReadParameters
  Call SplitAtArgs
  StrCpy $ProgramArgs $R2
  !insertmacro ReadSwitch "/P" $Passive
  !insertmacro ReadSwitch "/R" $Restart
  !insertmacro ReadSwitch "/UPDATE" $Update
  ; The installer's own /S reading looks at the whole command line: a program argument
  ; after /ARGS never makes it silent.
  !insertmacro ReadSwitch "/S" $R0
  ${If} $R0 == 1
    SetSilent silent
  ${Else}
    SetSilent normal
  ${EndIf}
  ; Nor does a program argument /D=... choose the folder.
  StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; A running keyvane.exe cannot be opened for writing; the copy that started this installer
; ends right after starting it.
Function WaitForTheRunningCopy
  StrCpy $R0 0
  ${DoWhile} $R0 < ${UPDATE_TRIES}
    ${IfNot} ${FileExists} "$INSTDIR\keyvane.exe"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $R1 "$INSTDIR\keyvane.exe" a
    ${IfNot} ${Errors}
      FileClose $R1
      Return
    ${EndIf}
    DetailPrint "Waiting for ${PRODUCT} to close..."
    Sleep 500
    IntOp $R0 $R0 + 1
  ${Loop}
  MessageBox MB_ICONSTOP "${PRODUCT} is still running. Close it and start the installer again." /SD IDOK
  Abort "${PRODUCT} is still running."
FunctionEnd

Section "Keyvane" Main
  SectionIn RO
  ${If} $Update == 1
    Call WaitForTheRunningCopy
  ${EndIf}
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=keyvane.exe" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  File "/oname=WebView2-LICENSE.txt" "${LOADER_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\keyvane.exe" "" "$INSTDIR\keyvane.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keyvane.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Apps & Features reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    ; The rest of the command line was quoted by Windows rules for the program: handed on
    ; as it came, it reads back as the same arguments.
    Exec '"$INSTDIR\keyvane.exe" $ProgramArgs'
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\keyvane.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only what the installer put there: a folder holding anything else stays.
  RMDir "$INSTDIR"
SectionEnd
