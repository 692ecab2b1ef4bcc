; The Windows installer of Kestra, made by scripts/package-windows (which defines VERSION,
; COPYRIGHT, STAGE and OUTFILE, and writes files.nsh, the lists of the installed files, and the
; game's icon kestra.ico into STAGE).
; It puts the two programs and the game's data in one folder (the game's working folder: the
; Start menu entry and the finish page start the launcher there), the music in the Windows
; folder's wav folder, where the game looks for it, a Start menu entry, an entry in the list of
; installed programs, and an uninstaller that removes exactly those.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestra"
!define PUBLISHER "The Kestra developers"
!define DIRECTX_NOTE "Kestra draws with Direct3D 9 and needs Microsoft's DirectX 9.0c runtime (d3dx9_43.dll), which this installer does not contain. If it is not installed yet, install the DirectX End-User Runtime from Microsoft's web site."

Name "Kestra"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Kestra"
ShowInstDetails show
ShowUninstDetails show
BrandingText "Kestra ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Kestra"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kestra installer"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${STAGE}\kestra.ico"
!define MUI_UNICON "${STAGE}\kestra.ico"
!define MUI_ABORTWARNING

; The DirectX note on a page of its own, where it reads whole, before anything is installed.
!define MUI_WELCOMEPAGE_TEXT "Setup will install Kestra ${VERSION}, a small 3D vertical shooting game, on this computer.$\r$\n$\r$\n${DIRECTX_NOTE}$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\game\LICENSE.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Kestra will be installed in this folder; its music goes to the wav folder of the Windows folder."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Kestra"
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the read-me"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!include "${STAGE}\files.nsh"

; The launcher starts the game in its own working folder, which must be the game's folder:
; Exec starts a program in the output path.
Function StartLauncher
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\kestra-launcher.exe"'
FunctionEnd

Section "Kestra" SectionKestra
  SetShellVarContext all
  !insertmacro InstallGameFiles
  SetOutPath "$WINDIR\wav"
  File "${STAGE}\kestra_1.wav"
  ; The shortcut starts in the game's folder (the output path when it is made).
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Kestra"
  CreateShortCut "$SMPROGRAMS\Kestra\Kestra.lnk" "$INSTDIR\kestra-launcher.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kestra"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestra-launcher.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of this section's files in KiB, which the list of installed programs shows.
  SectionGetSize ${SectionKestra} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; A 32-bit installer sees the 32-bit system folder, where the 32-bit game looks for the DLL.
  IfFileExists "$SYSDIR\d3dx9_43.dll" +2
    MessageBox MB_OK|MB_ICONINFORMATION "${DIRECTX_NOTE}" /SD IDOK
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kestra\Kestra.lnk"
  RMDir "$SMPROGRAMS\Kestra"
  Delete "$WINDIR\wav\kestra_1.wav"
  RMDir "$WINDIR\wav"  ; only when nothing else is in it
  !insertmacro RemoveGameFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when the player left nothing of their own there
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
