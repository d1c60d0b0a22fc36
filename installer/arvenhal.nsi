; The installer players download: puts the launcher and its resources into a
; game folder of the player's own (per user, no administrator rights), adds a
; Start-menu shortcut, an uninstaller and its "Installed apps" entry, and
; starts the launcher, which then downloads and installs the game itself.
; The uninstaller takes back what this installer placed; the game's files,
; which the launcher brought, stay unless the player asks for them to go, and
; the player's settings (the user data folder %LOCALAPPDATA%\Arvenhal) always
; stay.
;
; Contents: build inputs, general settings, texts (one row per language),
; install, uninstall.
;
; Built by the target `installer` of the win64 tree (installer/installer.cmake),
; which runs makensis with these symbols (paths in the build machine's form):
;   LAUNCHER_EXE   ArvenhalLauncher.exe
;   LAUNCHER_RES   the folder whose content becomes launcher-res\
;   LAUNCHER_ICON  the launcher's .ico, also the installer's
;   OUTFILE        the installer to write
;   LAUNCHER_CFG   optional: a launcher.cfg to place beside the launcher (the
;                  update URL); without it the launcher's built-in one holds
;
; Command lines:
;   ArvenhalSetup.exe [/S] [/LAUNCH] [/D=FOLDER]
;       /S silent; /LAUNCH starts the launcher at the end of a silent
;       install (an interactive one asks on its last page); /D= the game
;       folder, last and unquoted even with spaces.
;   uninstall.exe [/S] [/REMOVEGAME] [_?=FOLDER]
;       /REMOVEGAME also deletes the whole game folder in silent mode (an
;       interactive one offers it as a component); _?= runs in place and
;       returns only when done (otherwise it copies itself to the temporary
;       folder, starts the copy and returns at once).

; --- Build inputs --------------------------------------------------------------------------------------------------

!ifdef LAUNCHER_EXE & LAUNCHER_RES & LAUNCHER_ICON & OUTFILE
!else
    !error "makensis -DLAUNCHER_EXE=... -DLAUNCHER_RES=... -DLAUNCHER_ICON=... -DOUTFILE=... arvenhal.nsi"
!endif

; --- General settings ----------------------------------------------------------------------------------------------

; 64-bit like the launcher: the installer runs wherever the launcher can.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Arvenhal"
; The launcher holds this mutex while it runs (app/startup.h); its files
; cannot be replaced or deleted then.
!define LAUNCHER_MUTEX "Arvenhal.Launcher"
!define SYNCHRONIZE 0x00100000

Name "Arvenhal"
OutFile "${OUTFILE}"
BrandingText "Arvenhal"
; A reinstall goes where the last install went.
InstallDir "$LOCALAPPDATA\Programs\Arvenhal"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${LAUNCHER_ICON}"
!define MUI_UNICON "${LAUNCHER_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; --- Texts ---------------------------------------------------------------------------------------------------------

; One row per language of the launcher: Modern UI's own texts in that
; language, then ours: the uninstaller's two components, the box shown while
; the launcher is open, and the note when a game folder is not the game's
; own and is kept. The first row is the language of players whose Windows
; speaks none of these, French as in the launcher.
!macro Language NAME LAUNCHER GAME_FILES LAUNCHER_OPEN FOLDER_KEPT
    !insertmacro MUI_LANGUAGE "${NAME}"
    LangString LauncherComponent ${LANG_${NAME}} "${LAUNCHER}"
    LangString GameFilesComponent ${LANG_${NAME}} "${GAME_FILES}"
    LangString LauncherOpen ${LANG_${NAME}} "${LAUNCHER_OPEN}"
    LangString GameFolderKept ${LANG_${NAME}} "${FOLDER_KEPT}"
!macroend

!insertmacro Language "French" "Lanceur Arvenhal" "Fichiers du jeu (tout le dossier du jeu)" \
    "Le lanceur Arvenhal est ouvert. Ferme-le, puis choisis « Réessayer »." \
    "Les fichiers du jeu ont été conservés : $INSTDIR n'est pas un dossier propre au jeu."
!insertmacro Language "English" "Arvenhal launcher" "Game files (the whole game folder)" \
    "The Arvenhal launcher is open. Close it, then choose Retry." \
    "The game files were kept: $INSTDIR is not a folder of the game's own."
!insertmacro Language "Turkish" "Arvenhal başlatıcısı" "Oyun dosyaları (oyun klasörünün tamamı)" \
    "Arvenhal başlatıcısı açık. Kapat, ardından “Yeniden Dene” seçeneğini seç." \
    "Oyun dosyaları korundu: $INSTDIR yalnızca oyuna ait bir klasör değil."
!insertmacro Language "German" "Arvenhal-Launcher" "Spieldateien (der ganze Spielordner)" \
    "Der Arvenhal-Launcher ist geöffnet. Schließe ihn und wähle dann „Wiederholen“." \
    "Die Spieldateien wurden behalten: $INSTDIR ist kein eigener Ordner des Spiels."
!insertmacro Language "Romanian" "Lansatorul Arvenhal" "Fișierele jocului (tot folderul jocului)" \
    "Lansatorul Arvenhal este deschis. Închide-l, apoi alege „Reîncercare”." \
    "Fișierele jocului au fost păstrate: $INSTDIR nu este un folder doar al jocului."
!insertmacro Language "Polish" "Launcher Arvenhal" "Pliki gry (cały folder gry)" \
    "Launcher Arvenhal jest otwarty. Zamknij go, a następnie wybierz „Ponów próbę”." \
    "Pliki gry zostały zachowane: $INSTDIR nie jest folderem należącym tylko do gry."
!insertmacro Language "Spanish" "Lanzador de Arvenhal" "Archivos del juego (toda la carpeta del juego)" \
    "El lanzador de Arvenhal está abierto. Ciérralo y luego elige «Reintentar»." \
    "Se han conservado los archivos del juego: $INSTDIR no es una carpeta propia del juego."
!insertmacro Language "Portuguese" "Iniciador do Arvenhal" "Ficheiros do jogo (toda a pasta do jogo)" \
    "O iniciador do Arvenhal está aberto. Fecha-o e depois escolhe «Repetir»." \
    "Os ficheiros do jogo foram mantidos: $INSTDIR não é uma pasta própria do jogo."
!insertmacro Language "Hungarian" "Arvenhal indító" "Játékfájlok (a teljes játékmappa)" \
    "Az Arvenhal indító meg van nyitva. Zárd be, majd válaszd az „Újra” lehetőséget." \
    "A játékfájlok megmaradtak: $INSTDIR nem a játék saját mappája."
!insertmacro Language "Czech" "Spouštěč Arvenhal" "Soubory hry (celá složka hry)" \
    "Spouštěč Arvenhal je otevřený. Zavři ho a pak zvol „Opakovat“." \
    "Soubory hry zůstaly zachovány: $INSTDIR není vlastní složka hry."
!insertmacro Language "Italian" "Launcher di Arvenhal" "File del gioco (l'intera cartella del gioco)" \
    "Il launcher di Arvenhal è aperto. Chiudilo, poi scegli «Riprova»." \
    "I file del gioco sono stati conservati: $INSTDIR non è una cartella propria del gioco."
!insertmacro Language "Russian" "Лаунчер Arvenhal" "Файлы игры (вся папка игры)" \
    "Лаунчер Arvenhal открыт. Закрой его и выбери «Повторить»." \
    "Файлы игры сохранены: $INSTDIR — не отдельная папка игры."
!insertmacro Language "Greek" "Πρόγραμμα εκκίνησης Arvenhal" "Αρχεία του παιχνιδιού (ολόκληρος ο φάκελος του παιχνιδιού)" \
    "Το πρόγραμμα εκκίνησης Arvenhal είναι ανοιχτό. Κλείσε το και μετά επίλεξε «Επανάληψη»." \
    "Τα αρχεία του παιχνιδιού διατηρήθηκαν: ο φάκελος $INSTDIR δεν ανήκει μόνο στο παιχνίδι."

; Waits while the launcher runs, asking the player to close it; $0 is 1 once
; it is closed, 0 when the player gave up (a silent run gives up at once).
!macro LauncherClosedFunction PREFIX
    Function ${PREFIX}LauncherClosed
        retry:
        System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${LAUNCHER_MUTEX}") p .r0'
        ${If} $0 P= 0
            StrCpy $0 1
            Return
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherOpen)" /SD IDCANCEL IDRETRY retry
        StrCpy $0 0
    FunctionEnd
!macroend
!insertmacro LauncherClosedFunction ""
!insertmacro LauncherClosedFunction "un."

; --- Install -------------------------------------------------------------------------------------------------------

Section "-Launcher" LauncherSection
    SetOutPath "$INSTDIR"
    File "/oname=ArvenhalLauncher.exe" "${LAUNCHER_EXE}"
    !ifdef LAUNCHER_CFG
        File "/oname=launcher.cfg" "${LAUNCHER_CFG}"
    !endif
    ; Resources of an older launcher that this one lacks go.
    RMDir /r "$INSTDIR\launcher-res"
    SetOutPath "$INSTDIR\launcher-res"
    File /r "${LAUNCHER_RES}/*"
    SetOutPath "$INSTDIR"  ; the shortcut's working folder

    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Arvenhal.lnk" "$INSTDIR\ArvenhalLauncher.exe"

    ; No DisplayVersion: the launcher and the game update themselves, so the
    ; installer's own build says nothing a player could use.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Arvenhal"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ArvenhalLauncher.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize ${LauncherSection} $0  ; KiB
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
    Call LauncherClosed
    ${If} $0 = 0
        Abort
    ${EndIf}
FunctionEnd

; The folder page never takes a drive's root: the uninstaller may be asked to
; delete the game folder whole (and refuses a root too, un.GameFolderIsOwn).
Function .onVerifyInstDir
    StrLen $0 "$INSTDIR"
    ${If} $0 <= 3
        Abort
    ${EndIf}
FunctionEnd

Function StartLauncher
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\ArvenhalLauncher.exe"'
FunctionEnd

Function .onInstSuccess
    ${If} ${Silent}
        ${GetParameters} $0
        ClearErrors
        ${GetOptions} $0 "/LAUNCH" $1
        ${IfNot} ${Errors}
            Call StartLauncher
        ${EndIf}
    ${EndIf}
FunctionEnd

; --- Uninstall -----------------------------------------------------------------------------------------------------

; What the installer placed. launcher.state, launcher.list and
; launcher.serial describe the game's files and stay with them.
Section "un.$(LauncherComponent)" UninstallLauncherSection
    SectionIn RO
    Delete "$INSTDIR\ArvenhalLauncher.exe"
    ; A self-update's verified download, its copy on the way to the
    ; launcher's name, and the launcher that earlier versions moved aside.
    Delete "$INSTDIR\ArvenhalLauncher.exe.new"
    Delete "$INSTDIR\ArvenhalLauncher.exe.tmp"
    Delete "$INSTDIR\ArvenhalLauncher.exe.old"
    !ifdef LAUNCHER_CFG
        Delete "$INSTDIR\launcher.cfg"
    !endif
    RMDir /r "$INSTDIR\launcher-res"
    Delete "$SMPROGRAMS\Arvenhal.lnk"
    Delete "$INSTDIR\uninstall.exe"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(GameFilesComponent)" UninstallGameSection
    Call un.GameFolderIsOwn
    ${If} $0 = 1
        SetOutPath "$TEMP"  ; a folder in use as the working folder cannot go
        RMDir /r "$INSTDIR"
    ${Else}
        DetailPrint "$(GameFolderKept)"
        MessageBox MB_OK|MB_ICONINFORMATION "$(GameFolderKept)" /SD IDOK
    ${EndIf}
SectionEnd

Section "-un.EmptyFolder"
    SetOutPath "$TEMP"
    RMDir "$INSTDIR"  ; only when nothing is left in it
SectionEnd

; $0 = 0 when ${FOLDER} is $INSTDIR or lies inside it ($1 is the length of "$INSTDIR\").
!macro KeepWhenWithin FOLDER
    StrCpy $2 "${FOLDER}\" $1
    ${If} $2 == "$INSTDIR\"
        StrCpy $0 0
    ${EndIf}
!macroend

; $0 = 1 when the game folder may go whole: it is not a drive's root and
; holds neither the player's settings nor a folder of Windows or of the
; player's own (a game installed into Documents leaves Documents be).
Function un.GameFolderIsOwn
    StrCpy $0 1
    StrLen $1 "$INSTDIR\"
    ${If} $1 <= 4  ; "C:\" and its backslash
        StrCpy $0 0
    ${EndIf}
    !insertmacro KeepWhenWithin "$LOCALAPPDATA\Arvenhal"
    !insertmacro KeepWhenWithin "$LOCALAPPDATA\Programs"
    !insertmacro KeepWhenWithin "$TEMP"
    !insertmacro KeepWhenWithin "$APPDATA"
    !insertmacro KeepWhenWithin "$DOCUMENTS"
    !insertmacro KeepWhenWithin "$DESKTOP"
    !insertmacro KeepWhenWithin "$WINDIR"
    !insertmacro KeepWhenWithin "$PROGRAMFILES64"
    !insertmacro KeepWhenWithin "$PROGRAMFILES32"
FunctionEnd

Function un.onInit
    Call un.LauncherClosed
    ${If} $0 = 0
        Abort
    ${EndIf}
    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/REMOVEGAME" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${UninstallGameSection}
    ${EndIf}
FunctionEnd
