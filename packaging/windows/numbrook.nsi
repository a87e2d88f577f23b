; Numbrook's installer for 64-bit Windows, built by scripts/windows/package.sh with makensis:
;   VERSION  the game's version, x.y.z
;   STAGE    the staged folder, the same as the portable zip's (program, content, licenses)
;   FILES    the list package.sh generated from it: what to install and, later, to remove
;   OUTFILE  the installer to write
;   ICON     the game's .ico, when the build has one (NSIS's own icon otherwise)
;   COPYRIGHT the copyright line of the game's licence
;
; Silent use, for administrators (see README.txt):
;   setup.exe /S [/DESKTOP] [/D=folder]      no desktop shortcut unless /DESKTOP
;   uninstall.exe /S [/REMOVESAVES]          saves stay unless /REMOVESAVES, which removes those
;                                            of the account the uninstaller runs as
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; Per-machine: Program Files, and the Start menu of all users.
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Numbrook"
; Where the game keeps each user's saves: the company and file names it gives the framework.
!define SAVES "$APPDATA\Brackenmoth\Main"

Name "Numbrook"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Numbrook"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Numbrook ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Numbrook"
VIAddVersionKey "CompanyName" "Brackenmoth"
VIAddVersionKey "FileDescription" "Numbrook ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

; The game's own licence (LICENSE.txt) asks for nothing to be accepted: the page shows the notices
; of what it contains.
!define MUI_PAGE_HEADER_TEXT "Third-party software"
!define MUI_PAGE_HEADER_SUBTEXT "Numbrook contains software and fonts made by others."
!define MUI_LICENSEPAGE_TEXT_TOP "Their notices and licences are installed with the game, in its licenses folder."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licenses\README.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run now" box: the installer runs as an administrator, and so would the game it started,
; saving into that account's folder rather than the player's.
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Saved games"
!define MUI_PAGE_HEADER_SUBTEXT "Numbrook's saves stay unless you tick them here."
; The uninstaller runs elevated, as the account whose password Windows asked for: where that is
; another account than the player's (an administrator's, typed in over the player's shoulder),
; $APPDATA is that account's folder. The page names the folder it would remove and says so.
!define MUI_COMPONENTSPAGE_TEXT_TOP "The saves of the account this runs as are in $APPDATA\Brackenmoth\Main and stay unless you tick the box. If Windows asked for another account's password, that folder is not yours: yours stays."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "Numbrook" SecProgram
  SectionIn RO
  SetShellVarContext all
  !insertmacro NUMBROOK_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Shortcuts start in the install folder, the working folder the shortcut takes from SetOutPath.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Numbrook.lnk" "$INSTDIR\numbrook.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Numbrook"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brackenmoth"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\numbrook.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" SecDesktop
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Numbrook.lnk" "$INSTDIR\numbrook.exe"
SectionEnd

Function .onInit
  SetRegView 64
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/DESKTOP" $1
    ${If} ${Errors}
      !insertmacro UnselectSection ${SecDesktop}
    ${EndIf}
  ${EndIf}
FunctionEnd

; The saves go first: the program's folder going is the uninstaller's last step, what a caller
; waiting for the uninstaller to finish can watch for.
Section /o "un.Delete the saved games in that folder" UnSecSaves
  SetShellVarContext current
  RMDir /r "${SAVES}"
  ; The company's folder only when no other game of it keeps anything there.
  RMDir "$APPDATA\Brackenmoth"
SectionEnd

Section "un.Numbrook" UnSecProgram
  SectionIn RO
  SetShellVarContext all
  Delete "$SMPROGRAMS\Numbrook.lnk"
  Delete "$DESKTOP\Numbrook.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro NUMBROOK_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetRegView 64
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESAVES" $1
    ${IfNot} ${Errors}
      !insertmacro SelectSection ${UnSecSaves}
    ${EndIf}
  ${EndIf}
FunctionEnd
