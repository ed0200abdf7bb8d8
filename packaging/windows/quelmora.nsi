; The Windows setup program. scripts/build-windows stages the files and runs
;   makensis -DVERSION=x.y.z -DSTAGE=<folder> -DOUTFILE=<setup.exe> quelmora.nsi
; where <folder> holds quelmora.exe with its DLLs, plugins, translations and the
; OCR's language data (tessdata\spa.traineddata, which the program looks for
; beside itself), and files.nsh / unfiles.nsh list them (written by the same
; script), so that the uninstaller removes exactly what was installed and
; nothing of the user's.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!define APP "Quelmora"
!define PUBLISHER "Zemtaro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelmora"
!define NOTICE ".update_just_applied"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quelmora.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "${PUBLISHER}"

Var Previous  ; the version installed before, empty for a first installation

Function .onInit
  SetRegView 64
  ReadRegStr $Previous HKLM "${UNINSTALL_KEY}" "DisplayVersion"
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Quelmora" main
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}/files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\quelmora.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\quelmora.exe" "" "$INSTDIR\quelmora.exe" 0

  ; Installed over an earlier version: the program greets the user with the
  ; update at its next start, from the notice in its per-user data folder
  ; (QUELMORA_DATA when set, as the program itself reads it).
  ${If} $Previous != ""
    SetShellVarContext current
    ReadEnvStr $0 QUELMORA_DATA
    ${If} $0 == ""
      StrCpy $0 "$APPDATA\${APP}"
    ${EndIf}
    CreateDirectory "$0"
    FileOpen $1 "$0\${NOTICE}" w
    ${If} $1 != ""
      FileWrite $1 "${VERSION}"
      FileClose $1
    ${EndIf}
    SetShellVarContext all
  ${EndIf}
SectionEnd

Section "Uninstall"
  !include "${STAGE}/unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The user's catalogue, vault, records and settings are left alone.
SectionEnd
