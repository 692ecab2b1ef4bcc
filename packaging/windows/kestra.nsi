; The Windows installer of Kestra, made by scripts/package-windows (which defines VERSION, STAGE,
; OUTFILE and writes files.nsh, the lists of the installed files).
; It puts the two programs and the game's data in one folder (the game's working folder: the
; Start menu entry starts the launcher there), the music in the Windows folder's wav folder,
; where the game looks for it, a Start menu entry, and an uninstaller that removes exactly those.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestra"
!define DIRECTX_NOTE "Kestra draws with Direct3D 9 and needs Microsoft's DirectX 9.0c runtime (d3dx9_43.dll), which this installer does not contain. If it is not installed yet, install the DirectX End-User Runtime from Microsoft's web site."

Name "Kestra"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Kestra"
LicenseData "${STAGE}\game\LICENSE.txt"
DirText "Kestra will be installed in this folder; its music goes to the wav folder of the Windows folder.$\r$\n$\r$\n${DIRECTX_NOTE}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Kestra"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kestra installer"
VIAddVersionKey "LegalCopyright" "MIT License, The Kestra developers"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!include "${STAGE}\files.nsh"

Section "Kestra"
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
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
