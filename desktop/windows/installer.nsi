; The Windows installer of Lumora: a per-user install of the bundle (no
; administrator rights), a Start-menu entry, an uninstall entry, and an
; uninstaller that removes only what was installed, so a works folder kept
; beside the executable (作品) stays with its folder.
; makensis -DBUNDLE=<bundle folder> -DOUTFILE=<setup.exe> -DICON=<icon.ico> -DVERSION=<x.y.z>
; 64-bit, as Lumora.exe is (and the only kind wine64 runs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP_ID "app.lumora.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

Name "Lumora"
Caption "Lumora ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Lumora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Lumora"
VIAddVersionKey /LANG=2052 "FileDescription" "Lumora Windows 客户端"
VIAddVersionKey /LANG=2052 "CompanyName" "Lumora"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Lumora"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Lumora"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${BUNDLE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Lumora.lnk" "$INSTDIR\Lumora.exe" "" "$INSTDIR\Lumora.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lumora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Lumora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "Lumora Windows 客户端"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lumora.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the installed files; folders go only when nothing else is left in them.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Lumora.lnk"
  Delete "$INSTDIR\Lumora.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\engine\engine.py"
  Delete "$INSTDIR\engine\install-engine.ps1"
  Delete "$INSTDIR\engine\lumora-scene-convert.exe"
  Delete "$INSTDIR\engine\lumora_engine\*.py"
  RMDir /r "$INSTDIR\engine\lumora_engine\__pycache__"
  RMDir "$INSTDIR\engine\lumora_engine"
  RMDir "$INSTDIR\engine"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
