; The setup program of Tapirel XP for 64-bit Windows, in French: installs
; the program's folder (as `cmake --install` lays it out) for every user of
; the machine under Program Files\Tapirel XP, with a Start menu shortcut and
; an entry in Add/Remove Programs; /S installs without a question. Its
; uninstaller removes every file, folder, shortcut and registry entry that
; the setup made, and nothing else.
;
; Built by scripts/package windows, which passes:
;   VERSION      the program's version, three numbers (1.0.0)
;   TITLE        the application title
;   PUBLISHER    who publishes it
;   SOURCE       the installed folder to pack
;   FILES        the generated list of its files to install (File commands)
;   UNFILES      the generated list of the same to remove (Delete, RMDir)
;   SIZE_KB      the folder's size, for Add/Remove Programs
;   ICON         the program's icon (.ico)
;   OUTFILE      the setup program to write

Unicode true
; A 64-bit setup: it runs on 64-bit Windows and writes the 64-bit registry
; view and Program Files (not the 32-bit Program Files (x86)).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${TITLE}"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${TITLE}"
BrandingText "${TITLE} ${VERSION}"

; The setup program's own version record.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${TITLE}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The finish page's "Lancer Tapirel XP" starts the program as the user who
; is logged on, not as the setup program, which runs as administrator: a
; first run with those rights would change the date without asking, and
; start the tools and System Information with them too. The running shell
; (explorer.exe) is asked to open the program, and starts it with its own,
; the user's, rights. With /S there is no finish page: nothing is started.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsTheUser

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Function .onInit
  ; Per machine: the shortcut in every user's Start menu, the 64-bit view.
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function StartAsTheUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\tapirel-xp.exe"'
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Tapirel XP"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\tapirel-xp.exe" "" "$INSTDIR\tapirel-xp.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\tapirel-xp.exe$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the setup put there, file by file: a folder the user chose
  ; (or something the user added to it) is never removed whole.
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
