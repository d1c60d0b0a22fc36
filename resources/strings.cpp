// Arvenhal launcher: constant UI string tables.
//
// Every text the launcher window shows, compiled in for the thirteen UI
// languages. Row order is the language order used everywhere else:
//   0 en, 1 tr, 2 de, 3 ro, 4 pl, 5 es, 6 pt, 7 hu, 8 cs, 9 it, 10 ru, 11 fr, 12 el
//
// kMainStrings[language][slot]: the 54 main texts (status line, buttons,
//   menus, error texts, launch overlay, units). The French row is the
//   fallback for a missing entry.
// kSettingsStrings[language * kSettingsStringCount + slot]: the 67 texts of
//   the game settings panel.
//
// Keep in every language:
//   - the leading/trailing spaces of main slots 3, 5, 6, 8, 9, 11 and 28:
//     these texts are glued to numbers or to other texts;
//   - main slot 38 is the decimal separator (a single "." or ",");
//   - main slot 48 holds exactly two %d (current window, total); no other
//     text may contain a percent sign;
//   - main slots 35-37 are the size units GB / MB / KB, slots 50-53 the
//     speed and time units ("/s", "s", "min", "h" in Latin script);
//   - main slot 3 holds the plural forms of "files" after a count,
//     separated by "|", in the order of the language's plural rule (see
//     PluralForm); a text without "|" serves every count;
//   - settings slot 58 is "DISCORD"; settings slot 55 starts in lower case.
//
// The source is UTF-8; every text stays inside the Basic Multilingual Plane,
// so one wchar_t is one character on Windows (UTF-16) and Linux (UTF-32).

#include "core/localization.h"

// clang-format off

const wchar_t* const kMainStrings[kLanguageCount][kMainStringCount] = {

    // ==================================================================
    // 0  English (en)
    // ==================================================================
    {
        L"Forge your legend in Arvenhal",                            // 0
        L"Checking for updates…",                                    // 1
        L"Checking files",                                           // 2
        L" file| files",                                                   // 3
        L"Downloading updates",                                      // 4
        L"Speed ",                                                   // 5
        L"Left ",                                                    // 6
        L"The game is up to date",                                   // 7
        L"Version ",                                                 // 8
        L"Update failed: ",                                          // 9
        L"You can still play.",                                      // 10
        L"Error: ",                                                  // 11
        L"Check your connection and try again.",                     // 12
        L"New launcher: restarting…",                                // 13
        L"Retry ›",                                                  // 14
        L"PLAY",                                                     // 15
        L"Visit the website",                                        // 16
        L"Join the Discord",                                         // 17
        L"Server online",                                            // 18
        L"Server offline",                                           // 19
        L"Unable to start the game. Use “Check and repair files”.",  // 20
        L"Check and repair files",                                   // 21
        L"Open the game folder",                                     // 22
        L"Language",                                                 // 23
        L"launcher",                                                 // 24
        L"invalid address",                                          // 25
        L"connection lost",                                          // 26
        L"cannot write",                                             // 27
        L"response ",                                                // 28
        L"update server unreachable",                                // 29
        L"cannot write to the game folder",                          // 30
        L"damaged file received, try again",                         // 31
        L"file in use: close the game and try again",                // 32
        L"unsigned file list: update refused",                       // 33
        L"file list older than the installed version: refused",      // 34
        L"GB",                                                       // 35
        L"MB",                                                       // 36
        L"KB",                                                       // 37
        L".",                                                        // 38
        L"LAUNCHING...",                                             // 39
        L"Starting the game",                                        // 40
        L"Starting…",                                                // 41
        L"Preparing the graphics engine…",                           // 42
        L"Loading game data…",                                       // 43
        L"Opening…",                                                 // 44
        L"Protected by Easy Anti-Cheat",                             // 45
        L"Starting Easy Anti-Cheat protection…",                     // 46
        L"Windows",                                                  // 47
        L"Window %d / %d",                                           // 48
        L"Only one account per PC gets the loot.",                   // 49
        L"/s",                                                       // 50
        L"s",                                                        // 51
        L"min",                                                      // 52
        L"h",                                                        // 53
    },

    // ==================================================================
    // 1  Turkish (tr)
    // ==================================================================
    {
        L"Efsaneni Arvenhal'da yaz",                                    // 0
        L"Güncellemeler denetleniyor…",                                 // 1
        L"Dosyalar denetleniyor",                                       // 2
        L" dosya",                                                      // 3
        L"Güncellemeler indiriliyor",                                   // 4
        L"Hız ",                                                        // 5
        L"Kalan ",                                                      // 6
        L"Oyun güncel",                                                 // 7
        L"Sürüm ",                                                      // 8
        L"Güncelleme başarısız: ",                                      // 9
        L"Yine de oynayabilirsin.",                                     // 10
        L"Hata: ",                                                      // 11
        L"Bağlantını kontrol et ve tekrar dene.",                       // 12
        L"Yeni başlatıcı: yeniden başlatılıyor…",                       // 13
        L"Tekrar dene ›",                                               // 14
        L"OYNA",                                                        // 15
        L"Web sitesini ziyaret et",                                     // 16
        L"Discord'a katıl",                                             // 17
        L"Sunucu çevrimiçi",                                            // 18
        L"Sunucu çevrimdışı",                                           // 19
        L"Oyun başlatılamadı. “Dosyaları denetle ve onar” seçeneğini kullan.", // 20
        L"Dosyaları denetle ve onar",                                   // 21
        L"Oyun klasörünü aç",                                           // 22
        L"Dil",                                                         // 23
        L"başlatıcı",                                                   // 24
        L"geçersiz adres",                                              // 25
        L"bağlantı koptu",                                              // 26
        L"yazılamıyor",                                                 // 27
        L"yanıt ",                                                      // 28
        L"güncelleme sunucusuna ulaşılamıyor",                          // 29
        L"oyun klasörüne yazılamıyor",                                  // 30
        L"alınan dosya bozuk, tekrar dene",                             // 31
        L"dosya kullanımda: oyunu kapat ve tekrar dene",                // 32
        L"imzasız dosya listesi: güncelleme reddedildi",                // 33
        L"dosya listesi kurulu sürümden eski: reddedildi",              // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"BAŞLIYOR...",                                                 // 39
        L"Oyun başlatılıyor",                                           // 40
        L"Başlatılıyor…",                                               // 41
        L"Grafik motoru hazırlanıyor…",                                 // 42
        L"Oyun verileri yükleniyor…",                                   // 43
        L"Açılıyor…",                                                   // 44
        L"Easy Anti-Cheat ile korunuyor",                               // 45
        L"Easy Anti-Cheat koruması başlatılıyor…",                      // 46
        L"Pencereler",                                                  // 47
        L"Pencere %d / %d",                                             // 48
        L"PC başına yalnızca bir hesap ganimet alır.",                  // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 2  German (de)
    // ==================================================================
    {
        L"Schmiede deine Legende in Arvenhal",                          // 0
        L"Suche nach Updates…",                                         // 1
        L"Dateien werden geprüft",                                      // 2
        L" Datei| Dateien",                                                    // 3
        L"Updates werden heruntergeladen",                              // 4
        L"Geschwindigkeit ",                                            // 5
        L"Noch ",                                                       // 6
        L"Das Spiel ist aktuell",                                       // 7
        L"Version ",                                                    // 8
        L"Update fehlgeschlagen: ",                                     // 9
        L"Du kannst trotzdem spielen.",                                 // 10
        L"Fehler: ",                                                    // 11
        L"Prüfe deine Verbindung und versuche es erneut.",              // 12
        L"Neuer Launcher: Neustart…",                                   // 13
        L"Wiederholen ›",                                          // 14
        L"SPIELEN",                                                     // 15
        L"Website besuchen",                                            // 16
        L"Discord beitreten",                                           // 17
        L"Server online",                                               // 18
        L"Server offline",                                              // 19
        L"Das Spiel konnte nicht gestartet werden. Nutze „Dateien prüfen und reparieren“.", // 20
        L"Dateien prüfen und reparieren",                               // 21
        L"Spielordner öffnen",                                          // 22
        L"Sprache",                                                     // 23
        L"Launcher",                                                    // 24
        L"ungültige Adresse",                                           // 25
        L"Verbindung unterbrochen",                                     // 26
        L"Schreiben nicht möglich",                                     // 27
        L"Antwort ",                                                    // 28
        L"Update-Server nicht erreichbar",                              // 29
        L"Schreiben in den Spielordner nicht möglich",                  // 30
        L"beschädigte Datei empfangen, versuche es erneut",             // 31
        L"Datei belegt: Spiel schließen und erneut versuchen", // 32
        L"unsignierte Dateiliste: Update abgelehnt",                    // 33
        L"Dateiliste älter als die installierte Version: abgelehnt",    // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"STARTET...",                                                  // 39
        L"Spiel wird gestartet",                                        // 40
        L"Wird gestartet…",                                             // 41
        L"Grafik-Engine wird vorbereitet…",                             // 42
        L"Spieldaten werden geladen…",                                  // 43
        L"Wird geöffnet…",                                              // 44
        L"Geschützt durch Easy Anti-Cheat",                             // 45
        L"Easy-Anti-Cheat-Schutz wird gestartet…",                      // 46
        L"Fenster",                                                     // 47
        L"Fenster %d / %d",                                             // 48
        L"Nur ein Konto pro PC erhält die Beute.",                      // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 3  Romanian (ro)
    // ==================================================================
    {
        L"Făurește-ți legenda în Arvenhal",                             // 0
        L"Se caută actualizări…",                                       // 1
        L"Se verifică fișierele",                                       // 2
        L" fișier| fișiere| de fișiere",                                                    // 3
        L"Se descarcă actualizările",                                   // 4
        L"Viteză ",                                                     // 5
        L"Rămas ",                                                      // 6
        L"Jocul este actualizat",                                       // 7
        L"Versiunea ",                                                  // 8
        L"Actualizare eșuată: ",                                        // 9
        L"Poți juca în continuare.",                                    // 10
        L"Eroare: ",                                                    // 11
        L"Verifică-ți conexiunea și încearcă din nou.",                 // 12
        L"Lansator nou: se repornește…",                                // 13
        L"Reîncearcă ›",                                                // 14
        L"JOACĂ",                                                       // 15
        L"Vizitează site-ul",                                           // 16
        L"Intră pe Discord",                                            // 17
        L"Server online",                                               // 18
        L"Server offline",                                              // 19
        L"Jocul nu a putut fi pornit. Folosește „Verifică și repară fișierele”.", // 20
        L"Verifică și repară fișierele",                                // 21
        L"Deschide folderul jocului",                                   // 22
        L"Limbă",                                                       // 23
        L"lansator",                                                    // 24
        L"adresă invalidă",                                             // 25
        L"conexiune întreruptă",                                        // 26
        L"scriere imposibilă",                                          // 27
        L"răspuns ",                                                    // 28
        L"server de actualizări inaccesibil",                           // 29
        L"nu se poate scrie în folderul jocului",                       // 30
        L"fișier primit deteriorat, încearcă din nou",                  // 31
        L"fișier în uz: închide jocul și încearcă din nou",             // 32
        L"listă de fișiere nesemnată: actualizare refuzată",            // 33
        L"listă mai veche decât versiunea instalată: refuzată", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"LANSARE...",                                                  // 39
        L"Se pornește jocul",                                           // 40
        L"Pornire…",                                                    // 41
        L"Se pregătește motorul grafic…",                               // 42
        L"Se încarcă datele jocului…",                                  // 43
        L"Se deschide…",                                                // 44
        L"Protejat de Easy Anti-Cheat",                                 // 45
        L"Se pornește protecția Easy Anti-Cheat…",                      // 46
        L"Ferestre",                                                    // 47
        L"Fereastra %d / %d",                                           // 48
        L"Un singur cont pe PC primește prada.",                        // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 4  Polish (pl)
    // ==================================================================
    {
        L"Wykuj swoją legendę w Arvenhalu",                              // 0
        L"Sprawdzanie aktualizacji…",                                   // 1
        L"Sprawdzanie plików",                                          // 2
        L" plik| pliki| plików",                                                     // 3
        L"Pobieranie aktualizacji",                                     // 4
        L"Prędkość ",                                                   // 5
        L"Pozostało ",                                                  // 6
        L"Gra jest aktualna",                                           // 7
        L"Wersja ",                                                     // 8
        L"Błąd aktualizacji: ",                             // 9
        L"Nadal możesz grać.",                                          // 10
        L"Błąd: ",                                                      // 11
        L"Sprawdź połączenie i spróbuj ponownie.",                      // 12
        L"Nowy launcher: ponowne uruchamianie…",                        // 13
        L"Ponów ›",                                                     // 14
        L"GRAJ",                                                        // 15
        L"Odwiedź stronę",                                              // 16
        L"Dołącz do Discorda",                                          // 17
        L"Serwer online",                                               // 18
        L"Serwer offline",                                              // 19
        L"Nie udało się uruchomić gry. Użyj opcji „Sprawdź i napraw pliki”.", // 20
        L"Sprawdź i napraw pliki",                                      // 21
        L"Otwórz folder gry",                                           // 22
        L"Język",                                                       // 23
        L"launcher",                                                    // 24
        L"nieprawidłowy adres",                                         // 25
        L"utracono połączenie",                                         // 26
        L"nie można zapisać",                                           // 27
        L"odpowiedź ",                                                  // 28
        L"serwer aktualizacji jest nieosiągalny",                       // 29
        L"nie można zapisać w folderze gry",                            // 30
        L"odebrano uszkodzony plik, spróbuj ponownie",                  // 31
        L"plik w użyciu: zamknij grę i spróbuj ponownie",               // 32
        L"niepodpisana lista plików: aktualizacja odrzucona",           // 33
        L"lista plików starsza niż zainstalowana wersja: odrzucona",    // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"STARTUJE...",                                                 // 39
        L"Uruchamianie gry",                                            // 40
        L"Uruchamianie…",                                               // 41
        L"Przygotowywanie silnika graficznego…",                        // 42
        L"Wczytywanie danych gry…",                                     // 43
        L"Otwieranie…",                                                 // 44
        L"Chronione przez Easy Anti-Cheat",                             // 45
        L"Uruchamianie ochrony Easy Anti-Cheat…",                       // 46
        L"Okna",                                                        // 47
        L"Okno %d / %d",                                                // 48
        L"Tylko jedno konto na PC otrzymuje łup.",                      // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 5  Spanish (es)
    // ==================================================================
    {
        L"Forja tu leyenda en Arvenhal",                                // 0
        L"Buscando actualizaciones…",                                   // 1
        L"Comprobando archivos",                                        // 2
        L" archivo| archivos",                                                   // 3
        L"Descargando actualizaciones",                                 // 4
        L"Velocidad ",                                                  // 5
        L"Quedan ",                                                     // 6
        L"El juego está actualizado",                                   // 7
        L"Versión ",                                                    // 8
        L"Error al actualizar: ",                                       // 9
        L"Aún puedes jugar.",                                           // 10
        L"Error: ",                                                     // 11
        L"Comprueba tu conexión e inténtalo de nuevo.",                 // 12
        L"Nuevo lanzador: reiniciando…",                                // 13
        L"Reintentar ›",                                                // 14
        L"JUGAR",                                                       // 15
        L"Visita la web",                                               // 16
        L"Únete al Discord",                                            // 17
        L"Servidor en línea",                                           // 18
        L"Servidor fuera de línea",                                     // 19
        L"No se pudo iniciar el juego. Usa «Comprobar y reparar archivos».", // 20
        L"Comprobar y reparar archivos",                                // 21
        L"Abrir la carpeta del juego",                                  // 22
        L"Idioma",                                                      // 23
        L"lanzador",                                                    // 24
        L"dirección no válida",                                         // 25
        L"conexión perdida",                                            // 26
        L"no se puede escribir",                                        // 27
        L"respuesta ",                                                  // 28
        L"servidor de actualizaciones inaccesible",                     // 29
        L"no se puede escribir en la carpeta del juego",                // 30
        L"archivo recibido dañado, inténtalo de nuevo",                 // 31
        L"archivo en uso: cierra el juego e inténtalo de nuevo",        // 32
        L"lista de archivos sin firmar: actualización rechazada",       // 33
        L"lista más antigua que la versión instalada: rechazada", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"INICIANDO...",                                                // 39
        L"Iniciando el juego",                                          // 40
        L"Iniciando…",                                                  // 41
        L"Preparando el motor gráfico…",                                // 42
        L"Cargando datos del juego…",                                   // 43
        L"Abriendo…",                                                   // 44
        L"Protegido por Easy Anti-Cheat",                               // 45
        L"Iniciando la protección Easy Anti-Cheat…",                    // 46
        L"Ventanas",                                                    // 47
        L"Ventana %d / %d",                                             // 48
        L"Solo una cuenta por PC recibe el botín.",                     // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 6  Portuguese (pt)
    // ==================================================================
    {
        L"Forja a tua lenda em Arvenhal",                               // 0
        L"A procurar atualizações…",                                    // 1
        L"A verificar ficheiros",                                       // 2
        L" ficheiro| ficheiros",                                                  // 3
        L"A transferir atualizações",                                   // 4
        L"Velocidade ",                                                 // 5
        L"Faltam ",                                                     // 6
        L"O jogo está atualizado",                                      // 7
        L"Versão ",                                                     // 8
        L"Falha na atualização: ",                                      // 9
        L"Podes jogar na mesma.",                                       // 10
        L"Erro: ",                                                      // 11
        L"Verifica a tua ligação e tenta novamente.",                   // 12
        L"Novo iniciador: a reiniciar…",                                // 13
        L"Repetir ›",                                          // 14
        L"JOGAR",                                                       // 15
        L"Visita o site",                                               // 16
        L"Junta-te ao Discord",                                         // 17
        L"Servidor online",                                             // 18
        L"Servidor offline",                                            // 19
        L"Não foi possível iniciar o jogo. Usa «Verificar e reparar ficheiros».", // 20
        L"Verificar e reparar ficheiros",                               // 21
        L"Abrir a pasta do jogo",                                       // 22
        L"Idioma",                                                      // 23
        L"iniciador",                                                   // 24
        L"endereço inválido",                                           // 25
        L"ligação perdida",                                             // 26
        L"não é possível escrever",                                     // 27
        L"resposta ",                                                   // 28
        L"servidor de atualizações inacessível",                        // 29
        L"não é possível escrever na pasta do jogo",                    // 30
        L"ficheiro recebido danificado, tenta novamente",               // 31
        L"ficheiro em uso: fecha o jogo e tenta novamente",             // 32
        L"lista de ficheiros não assinada: atualização recusada",       // 33
        L"lista mais antiga do que a versão instalada: recusada", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"A INICIAR...",                                                // 39
        L"A iniciar o jogo",                                            // 40
        L"A iniciar…",                                                  // 41
        L"A preparar o motor gráfico…",                                 // 42
        L"A carregar os dados do jogo…",                                // 43
        L"A abrir…",                                                    // 44
        L"Protegido pelo Easy Anti-Cheat",                              // 45
        L"A iniciar a proteção Easy Anti-Cheat…",                       // 46
        L"Janelas",                                                     // 47
        L"Janela %d / %d",                                              // 48
        L"Só uma conta por PC recebe o saque.",                         // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 7  Hungarian (hu)
    // ==================================================================
    {
        L"Kovácsold meg a legendádat Arvenhalban",                        // 0
        L"Frissítések keresése…",                                       // 1
        L"Fájlok ellenőrzése",                                          // 2
        L" fájl",                                                       // 3
        L"Frissítések letöltése",                                       // 4
        L"Sebesség ",                                                   // 5
        L"Hátralévő ",                                                  // 6
        L"A játék naprakész",                                           // 7
        L"Verzió ",                                                     // 8
        L"A frissítés sikertelen: ",                                    // 9
        L"Így is játszhatsz.",                                          // 10
        L"Hiba: ",                                                      // 11
        L"Ellenőrizd a kapcsolatot, és próbáld újra.",                  // 12
        L"Új indító: újraindítás…",                                     // 13
        L"Újra ›",                                                      // 14
        L"JÁTÉK",                                                       // 15
        L"Látogasd meg a weboldalt",                                    // 16
        L"Csatlakozz a Discordhoz",                                     // 17
        L"Szerver elérhető",                                            // 18
        L"Szerver nem elérhető",                                        // 19
        L"A játék nem indítható. Használd a „Fájlok ellenőrzése és javítása” lehetőséget.", // 20
        L"Fájlok ellenőrzése és javítása",                              // 21
        L"Játékmappa megnyitása",                                       // 22
        L"Nyelv",                                                       // 23
        L"indító",                                                      // 24
        L"érvénytelen cím",                                             // 25
        L"megszakadt a kapcsolat",                                      // 26
        L"nem lehet írni",                                              // 27
        L"válasz ",                                                     // 28
        L"a frissítési szerver nem érhető el",                          // 29
        L"nem lehet írni a játék mappájába",                            // 30
        L"sérült fájl érkezett, próbáld újra",                          // 31
        L"a fájl használatban van: zárd be a játékot, és próbáld újra", // 32
        L"aláíratlan fájllista: frissítés elutasítva",                  // 33
        L"a fájllista régebbi a telepített verziónál: elutasítva",      // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"INDÍTÁS...",                                                  // 39
        L"A játék indítása",                                            // 40
        L"Indítás…",                                                    // 41
        L"Grafikus motor előkészítése…",                                // 42
        L"Játékadatok betöltése…",                                      // 43
        L"Megnyitás…",                                                  // 44
        L"Easy Anti-Cheat által védve",                                 // 45
        L"Easy Anti-Cheat védelem indítása…",                           // 46
        L"Ablakok",                                                     // 47
        L"Ablak %d / %d",                                               // 48
        L"Gépenként csak egy fiók kap zsákmányt.",                      // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 8  Czech (cs)
    // ==================================================================
    {
        L"Ukuj svou legendu v Arvenhalu",                               // 0
        L"Hledání aktualizací…",                                        // 1
        L"Kontrola souborů",                                            // 2
        L" soubor| soubory| souborů",                                                    // 3
        L"Stahování aktualizací",                                       // 4
        L"Rychlost ",                                                   // 5
        L"Zbývá ",                                                      // 6
        L"Hra je aktuální",                                             // 7
        L"Verze ",                                                      // 8
        L"Aktualizace selhala: ",                                       // 9
        L"Přesto můžeš hrát.",                                          // 10
        L"Chyba: ",                                                     // 11
        L"Zkontroluj připojení a zkus to znovu.",                       // 12
        L"Nový spouštěč: restartování…",                                // 13
        L"Zkusit znovu ›",                                              // 14
        L"HRÁT",                                                        // 15
        L"Navštiv web",                                                 // 16
        L"Připoj se na Discord",                                        // 17
        L"Server online",                                               // 18
        L"Server offline",                                              // 19
        L"Hru se nepodařilo spustit. Použij „Zkontrolovat a opravit soubory“.", // 20
        L"Zkontrolovat a opravit soubory",                              // 21
        L"Otevřít složku hry",                                          // 22
        L"Jazyk",                                                       // 23
        L"spouštěč",                                                    // 24
        L"neplatná adresa",                                             // 25
        L"spojení přerušeno",                                           // 26
        L"nelze zapisovat",                                             // 27
        L"odpověď ",                                                    // 28
        L"aktualizační server je nedostupný",                           // 29
        L"nelze zapisovat do složky hry",                               // 30
        L"přijatý soubor je poškozený, zkus to znovu",                  // 31
        L"soubor se používá: zavři hru a zkus to znovu",                // 32
        L"nepodepsaný seznam souborů: aktualizace odmítnuta",           // 33
        L"seznam je starší než nainstalovaná verze: odmítnuto", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"SPOUŠTĚNÍ...",                                                // 39
        L"Spouštění hry",                                               // 40
        L"Spouštění…",                                                  // 41
        L"Příprava grafického jádra…",                                  // 42
        L"Načítání herních dat…",                                       // 43
        L"Otevírání…",                                                  // 44
        L"Chráněno systémem Easy Anti-Cheat",                           // 45
        L"Spouštění ochrany Easy Anti-Cheat…",                          // 46
        L"Okna",                                                        // 47
        L"Okno %d / %d",                                                // 48
        L"Kořist získá jen jeden účet na PC.",                          // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 9  Italian (it)
    // ==================================================================
    {
        L"Forgia la tua leggenda ad Arvenhal",                          // 0
        L"Ricerca aggiornamenti…",                                      // 1
        L"Verifica dei file",                                           // 2
        L" file",                                                       // 3
        L"Download degli aggiornamenti",                                // 4
        L"Velocità ",                                                   // 5
        L"Mancano ",                                                    // 6
        L"Il gioco è aggiornato",                                       // 7
        L"Versione ",                                                   // 8
        L"Aggiornamento fallito: ",                                // 9
        L"Puoi comunque giocare.",                                      // 10
        L"Errore: ",                                                    // 11
        L"Controlla la connessione e riprova.",                         // 12
        L"Nuovo launcher: riavvio in corso…",                           // 13
        L"Riprova ›",                                                   // 14
        L"GIOCA",                                                       // 15
        L"Visita il sito",                                              // 16
        L"Unisciti al Discord",                                         // 17
        L"Server online",                                               // 18
        L"Server offline",                                              // 19
        L"Impossibile avviare il gioco. Usa «Verifica e ripara i file».", // 20
        L"Verifica e ripara i file",                                    // 21
        L"Apri la cartella del gioco",                                  // 22
        L"Lingua",                                                      // 23
        L"launcher",                                                    // 24
        L"indirizzo non valido",                                        // 25
        L"connessione persa",                                           // 26
        L"impossibile scrivere",                                        // 27
        L"risposta ",                                                   // 28
        L"server di aggiornamento irraggiungibile",                   // 29
        L"impossibile scrivere nella cartella del gioco",               // 30
        L"file ricevuto danneggiato, riprova",                          // 31
        L"file in uso: chiudi il gioco e riprova",                      // 32
        L"elenco file non firmato: aggiornamento rifiutato",            // 33
        L"elenco file più vecchio della versione installata: rifiutato", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"AVVIO...",                                                    // 39
        L"Avvio del gioco",                                             // 40
        L"Avvio…",                                                      // 41
        L"Preparazione del motore grafico…",                            // 42
        L"Caricamento dei dati di gioco…",                              // 43
        L"Apertura…",                                                   // 44
        L"Protetto da Easy Anti-Cheat",                                 // 45
        L"Avvio della protezione Easy Anti-Cheat…",                     // 46
        L"Finestre",                                                    // 47
        L"Finestra %d / %d",                                            // 48
        L"Solo un account per PC riceve il bottino.",                   // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 10  Russian (ru)
    // ==================================================================
    {
        L"Выкуй свою легенду в мире Arvenhal",                          // 0
        L"Проверка обновлений…",                                        // 1
        L"Проверка файлов",                                             // 2
        L" файл| файла| файлов",                                                     // 3
        L"Загрузка обновлений",                                         // 4
        L"Скорость ",                                                   // 5
        L"Осталось ",                                                   // 6
        L"Игра в актуальном состоянии",                                              // 7
        L"Версия ",                                                     // 8
        L"Ошибка обновления: ",                                         // 9
        L"Ты всё равно можешь играть.",                                 // 10
        L"Ошибка: ",                                                    // 11
        L"Проверь подключение и попробуй снова.",                       // 12
        L"Новый лаунчер: перезапуск…",                                  // 13
        L"Повторить ›",                                                 // 14
        L"ИГРАТЬ",                                                      // 15
        L"Посетить сайт",                                               // 16
        L"Вступить в Discord",                                          // 17
        L"Сервер в сети",                                               // 18
        L"Сервер не в сети",                                            // 19
        L"Не удалось запустить игру. Используй «Проверить и восстановить файлы».", // 20
        L"Проверить и восстановить файлы",                              // 21
        L"Открыть папку игры",                                          // 22
        L"Язык",                                                        // 23
        L"лаунчер",                                                     // 24
        L"неверный адрес",                                              // 25
        L"соединение прервано",                                         // 26
        L"не удаётся записать",                                         // 27
        L"ответ ",                                                      // 28
        L"сервер обновлений недоступен",                                // 29
        L"не удаётся записать в папку игры",                            // 30
        L"получен повреждённый файл, попробуй снова",                   // 31
        L"файл занят: закрой игру и попробуй снова",                    // 32
        L"список файлов без подписи: обновление отклонено",             // 33
        L"список старше установленной версии: отклонено",        // 34
        L"ГБ",                                                          // 35
        L"МБ",                                                          // 36
        L"КБ",                                                          // 37
        L",",                                                           // 38
        L"ЗАПУСК...",                                                   // 39
        L"Запуск игры",                                                 // 40
        L"Запуск…",                                                     // 41
        L"Подготовка графического движка…",                             // 42
        L"Загрузка данных игры…",                                       // 43
        L"Открытие…",                                                   // 44
        L"Защищено Easy Anti-Cheat",                                    // 45
        L"Запуск защиты Easy Anti-Cheat…",                              // 46
        L"Окна",                                                        // 47
        L"Окно %d / %d",                                                // 48
        L"Добычу получает только один аккаунт на ПК.",                  // 49
        L"/с",                                                          // 50
        L"с",                                                           // 51
        L"мин",                                                         // 52
        L"ч",                                                           // 53
    },

    // ==================================================================
    // 11  French (fr)
    // ==================================================================
    {
        L"Forge ta légende à Arvenhal",                                 // 0
        L"Recherche de mises à jour…",                                  // 1
        L"Vérification des fichiers",                                   // 2
        L" fichier| fichiers",                                                   // 3
        L"Téléchargement des mises à jour",                             // 4
        L"Vitesse ",                                                    // 5
        L"Reste ",                                                      // 6
        L"Le jeu est à jour",                                           // 7
        L"Version ",                                                    // 8
        L"Échec de la mise à jour : ",                                  // 9
        L"Tu peux quand même jouer.",                                   // 10
        L"Erreur : ",                                                   // 11
        L"Vérifie ta connexion et réessaie.",                           // 12
        L"Nouveau lanceur : redémarrage…",                              // 13
        L"Réessayer ›",                                                 // 14
        L"JOUER",                                                       // 15
        L"Visiter le site",                                             // 16
        L"Rejoindre le Discord",                                        // 17
        L"Serveur en ligne",                                            // 18
        L"Serveur hors ligne",                                          // 19
        L"Impossible de lancer le jeu. Utilise « Vérifier et réparer les fichiers ».", // 20
        L"Vérifier et réparer les fichiers",                            // 21
        L"Ouvrir le dossier du jeu",                                    // 22
        L"Langue",                                                      // 23
        L"lanceur",                                                     // 24
        L"adresse invalide",                                            // 25
        L"connexion coupée",                                            // 26
        L"écriture impossible",                                         // 27
        L"réponse ",                                                    // 28
        L"serveur de mise à jour injoignable",                          // 29
        L"impossible d'écrire dans le dossier du jeu",                  // 30
        L"fichier reçu abîmé, réessaie",                                // 31
        L"fichier utilisé : ferme le jeu puis réessaie",                // 32
        L"liste des fichiers non signée : mise à jour refusée",         // 33
        L"liste plus ancienne que la version installée : refusée", // 34
        L"Go",                                                          // 35
        L"Mo",                                                          // 36
        L"Ko",                                                          // 37
        L",",                                                           // 38
        L"LANCEMENT...",                                                // 39
        L"Lancement du jeu",                                            // 40
        L"Démarrage…",                                                  // 41
        L"Préparation du moteur graphique…",                            // 42
        L"Chargement des données du jeu…",                              // 43
        L"Ouverture…",                                                  // 44
        L"Protégé par Easy Anti-Cheat",                                 // 45
        L"Démarrage de la protection Easy Anti-Cheat…",                 // 46
        L"Fenêtres",                                                    // 47
        L"Fenêtre %d / %d",                                             // 48
        L"Un seul compte par PC reçoit le butin.",                      // 49
        L"/s",                                                          // 50
        L"s",                                                           // 51
        L"min",                                                         // 52
        L"h",                                                           // 53
    },

    // ==================================================================
    // 12  Greek (el)
    // ==================================================================
    {
        L"Σφυρηλάτησε τον θρύλο σου στο Arvenhal",                      // 0
        L"Έλεγχος για ενημερώσεις…",                                    // 1
        L"Έλεγχος αρχείων",                                             // 2
        L" αρχείο| αρχεία",                                                     // 3
        L"Λήψη ενημερώσεων",                                            // 4
        L"Ταχύτητα ",                                                   // 5
        L"Απομένει ",                                                   // 6
        L"Το παιχνίδι είναι ενημερωμένο",                               // 7
        L"Έκδοση ",                                                     // 8
        L"Αποτυχία ενημέρωσης: ",                                       // 9
        L"Μπορείς πάντως να παίξεις.",                                  // 10
        L"Σφάλμα: ",                                                    // 11
        L"Έλεγξε τη σύνδεσή σου και δοκίμασε ξανά.",                    // 12
        L"Νέο πρόγραμμα εκκίνησης: επανεκκίνηση…",                      // 13
        L"Ξανά ›",                                             // 14
        L"ΠΑΙΞΕ",                                                       // 15
        L"Επισκέψου τον ιστότοπο",                                      // 16
        L"Μπες στο Discord",                                            // 17
        L"Διακομιστής ενεργός",                                         // 18
        L"Διακομιστής ανενεργός",                                       // 19
        L"Το παιχνίδι δεν ξεκίνησε. Χρησιμοποίησε το «Έλεγχος και επιδιόρθωση αρχείων».", // 20
        L"Έλεγχος και επιδιόρθωση αρχείων",                             // 21
        L"Άνοιγμα φακέλου παιχνιδιού",                                  // 22
        L"Γλώσσα",                                                      // 23
        L"πρόγραμμα εκκίνησης",                                         // 24
        L"μη έγκυρη διεύθυνση",                                         // 25
        L"η σύνδεση διακόπηκε",                                         // 26
        L"αδυναμία εγγραφής",                                           // 27
        L"απόκριση ",                                                   // 28
        L"διακομιστής απρόσιτος",             // 29
        L"αδυναμία εγγραφής στον φάκελο",                // 30
        L"χαλασμένο αρχείο, δοκίμασε ξανά",                  // 31
        L"αρχείο σε χρήση: κλείσε το παιχνίδι", // 32
        L"λίστα χωρίς υπογραφή: απορρίφθηκε",     // 33
        L"παλαιότερη λίστα: απορρίφθηκε", // 34
        L"GB",                                                          // 35
        L"MB",                                                          // 36
        L"KB",                                                          // 37
        L",",                                                           // 38
        L"ΕΚΚΙΝΗΣΗ...",                                                 // 39
        L"Εκκίνηση του παιχνιδιού",                                     // 40
        L"Εκκίνηση…",                                                   // 41
        L"Προετοιμασία της μηχανής γραφικών…",                          // 42
        L"Φόρτωση δεδομένων παιχνιδιού…",                               // 43
        L"Άνοιγμα…",                                                    // 44
        L"Προστατεύεται από το Easy Anti-Cheat",                        // 45
        L"Εκκίνηση της προστασίας Easy Anti-Cheat…",                    // 46
        L"Παράθυρα",                                                    // 47
        L"Παράθυρο %d / %d",                                            // 48
        L"Μόνο ένας λογαριασμός ανά PC παίρνει τα λάφυρα.",             // 49
        L"/δευτ.",                                                      // 50
        L"δευτ.",                                                       // 51
        L"λεπ.",                                                        // 52
        L"ώρ.",                                                         // 53
    },
};

// The rows have no inner braces, so only the count of texts separates the languages: German slot
// 53, "Abbrechen", is element 2 * 67 + 53 = 187. Dropping one text, or the comma after it
// (adjacent literals merge), still compiles, but shifts every later text down by one and leaves
// the last element null; one text too many fails to compile. Add or remove a slot in all languages
// together with kSettingsStringCount. Equal English words keep separate slots because translations
// agree with different nouns: "Low" is French "Bas" in slot 22 but "Basses" in 28, and "On" is
// "Activé" in 39 but "Activée" in 42.
const wchar_t* const kSettingsStrings[kLanguageCount * kSettingsStringCount] = {

    // ==================================================================
    // 0  English (en)
    // ==================================================================
    L"Settings",                                   // 0
    L"Display",                                    // 1
    L"Graphics",                                   // 2
    L"Sound",                                      // 3
    L"Screen",                                     // 4
    L"Mode",                                       // 5
    L"Windowed",                                   // 6
    L"Borderless",                                 // 7
    L"Fullscreen",                                 // 8
    L"Resolution",                                 // 9
    L"Smoothness",                                 // 10
    L"V-sync",                                     // 11
    L"Yes",                                        // 12
    L"No",                                         // 13
    L"Max FPS",                                    // 14
    L"View",                                       // 15
    L"Field of view",                              // 16
    L"Normal",                                     // 17
    L"Wide",                                       // 18
    L"Very wide",                                  // 19
    L"Preset",                                     // 20
    L"Quality",                                    // 21
    L"Low",                                        // 22
    L"Medium",                                     // 23
    L"High",                                       // 24
    L"Custom",                                     // 25
    L"Shadows",                                    // 26
    L"None",                                       // 27
    L"Low",                                        // 28
    L"Medium",                                     // 29
    L"High",                                       // 30
    L"Anti-aliasing",                              // 31
    L"View distance",                              // 32
    L"Near",                                       // 33
    L"Medium",                                     // 34
    L"Far",                                        // 35
    L"Effects",                                    // 36
    L"Fog",                                        // 37
    L"Post-processing",                            // 38
    L"On",                                         // 39
    L"Off",                                        // 40
    L"Animated water",                             // 41
    L"On",                                         // 42
    L"Off",                                        // 43
    L"Wind in trees",                              // 44
    L"Portals",                                    // 45
    L"Modern",                                     // 46
    L"Original",                                   // 47
    L"Hover outline",                              // 48
    L"Volume",                                     // 49
    L"Music",                                      // 50
    L"Sound effects",                              // 51
    L"Default",                                    // 52
    L"Cancel",                                     // 53
    L"Apply",                                      // 54
    L"will apply the next time the game starts.",  // 55
    L"Advanced effects",                           // 56
    L"Colour grading",                             // 57
    L"DISCORD",                                    // 58
    L"Show my activity",                           // 59
    L"Voice",                                      // 60
    L"Mode",                                       // 61
    L"Push to talk",                               // 62
    L"Continuous voice",                           // 63
    L"Voice volume",                               // 64
    L"Game settings",                              // 65
    L"Automatic",                                  // 66

    // ==================================================================
    // 1  Turkish (tr)
    // ==================================================================
    L"Ayarlar",                                     // 0
    L"Görüntü",                                     // 1
    L"Grafik",                                      // 2
    L"Ses",                                         // 3
    L"Ekran",                                       // 4
    L"Mod",                                         // 5
    L"Pencereli",                                   // 6
    L"Kenarlıksız",                                 // 7
    L"Tam ekran",                                   // 8
    L"Çözünürlük",                                  // 9
    L"Akıcılık",                                    // 10
    L"Dikey eşitleme",                              // 11
    L"Evet",                                        // 12
    L"Hayır",                                       // 13
    L"Maks. FPS",                                   // 14
    L"Görüş",                                       // 15
    L"Görüş alanı",                                 // 16
    L"Normal",                                      // 17
    L"Geniş",                                       // 18
    L"Çok geniş",                                   // 19
    L"Ön ayar",                                     // 20
    L"Kalite",                                      // 21
    L"Düşük",                                       // 22
    L"Orta",                                        // 23
    L"Yüksek",                                      // 24
    L"Özel",                                        // 25
    L"Gölgeler",                                    // 26
    L"Yok",                                         // 27
    L"Düşük",                                       // 28
    L"Orta",                                        // 29
    L"Yüksek",                                      // 30
    L"Kenar yumuşatma",                             // 31
    L"Görüş mesafesi",                              // 32
    L"Yakın",                                       // 33
    L"Orta",                                        // 34
    L"Uzak",                                        // 35
    L"Efektler",                                    // 36
    L"Sis",                                         // 37
    L"Son işleme",                                  // 38
    L"Açık",                                        // 39
    L"Kapalı",                                      // 40
    L"Hareketli su",                                // 41
    L"Açık",                                        // 42
    L"Kapalı",                                      // 43
    L"Ağaçlarda rüzgâr",                            // 44
    L"Portallar",                                   // 45
    L"Modern",                                      // 46
    L"Orijinal",                                    // 47
    L"Üzerine gelince dış hat",                     // 48
    L"Ses düzeyi",                                  // 49
    L"Müzik",                                       // 50
    L"Ses efektleri",                               // 51
    L"Varsayılan",                                  // 52
    L"İptal",                                       // 53
    L"Uygula",                                      // 54
    L"oyunun bir sonraki açılışında uygulanacak.",  // 55
    L"Gelişmiş efektler",                           // 56
    L"Renk düzenleme",                              // 57
    L"DISCORD",                                     // 58
    L"Etkinliğimi göster",                          // 59
    L"Sesli sohbet",                                // 60
    L"Mod",                                         // 61
    L"Bas-konuş",                                   // 62
    L"Açık mikrofon",                               // 63
    L"Sesli sohbet düzeyi",                         // 64
    L"Oyun ayarları",                               // 65
    L"Otomatik",                                    // 66

    // ==================================================================
    // 2  German (de)
    // ==================================================================
    L"Einstellungen",                              // 0
    L"Anzeige",                                    // 1
    L"Grafik",                                     // 2
    L"Ton",                                        // 3
    L"Bildschirm",                                 // 4
    L"Modus",                                      // 5
    L"Fenster",                                    // 6
    L"Rahmenlos",                                  // 7
    L"Vollbild",                                   // 8
    L"Auflösung",                                  // 9
    L"Bildrate",                                   // 10
    L"V-Sync",                                     // 11
    L"Ja",                                         // 12
    L"Nein",                                       // 13
    L"Max. FPS",                                   // 14
    L"Sicht",                                      // 15
    L"Sichtfeld",                                  // 16
    L"Normal",                                     // 17
    L"Weit",                                       // 18
    L"Sehr weit",                                  // 19
    L"Voreinstellung",                             // 20
    L"Qualität",                                   // 21
    L"Niedrig",                                    // 22
    L"Mittel",                                     // 23
    L"Hoch",                                       // 24
    L"Benutzerdefiniert",                          // 25
    L"Schatten",                                   // 26
    L"Keine",                                      // 27
    L"Niedrig",                                    // 28
    L"Mittel",                                     // 29
    L"Hoch",                                       // 30
    L"Kantenglättung",                             // 31
    L"Sichtweite",                                 // 32
    L"Nah",                                        // 33
    L"Mittel",                                     // 34
    L"Weit",                                       // 35
    L"Effekte",                                    // 36
    L"Nebel",                                      // 37
    L"Post-Processing",                            // 38
    L"An",                                         // 39
    L"Aus",                                        // 40
    L"Animiertes Wasser",                          // 41
    L"An",                                         // 42
    L"Aus",                                        // 43
    L"Wind in den Bäumen",                         // 44
    L"Portale",                                    // 45
    L"Modern",                                     // 46
    L"Original",                                   // 47
    L"Umriss bei Mouseover",                       // 48
    L"Lautstärke",                                 // 49
    L"Musik",                                      // 50
    L"Soundeffekte",                               // 51
    L"Standard",                                   // 52
    L"Abbrechen",                                  // 53
    L"Übernehmen",                                 // 54
    L"wird beim nächsten Spielstart übernommen.",  // 55
    L"Erweiterte Effekte",                         // 56
    L"Farbkorrektur",                              // 57
    L"DISCORD",                                    // 58
    L"Meine Aktivität anzeigen",                   // 59
    L"Sprachchat",                                 // 60
    L"Modus",                                      // 61
    L"Push-to-Talk",                               // 62
    L"Offenes Mikrofon",                           // 63
    L"Sprachlautstärke",                           // 64
    L"Spieleinstellungen",                         // 65
    L"Automatisch",                                // 66

    // ==================================================================
    // 3  Romanian (ro)
    // ==================================================================
    L"Setări",                                         // 0
    L"Afișaj",                                         // 1
    L"Grafică",                                        // 2
    L"Sunet",                                          // 3
    L"Ecran",                                          // 4
    L"Mod",                                            // 5
    L"În fereastră",                                   // 6
    L"Fără margini",                                   // 7
    L"Ecran complet",                                  // 8
    L"Rezoluție",                                      // 9
    L"Fluiditate",                                     // 10
    L"Sincronizare verticală",                         // 11
    L"Da",                                             // 12
    L"Nu",                                             // 13
    L"FPS maxim",                                      // 14
    L"Vizualizare",                                    // 15
    L"Câmp vizual",                                    // 16
    L"Normal",                                         // 17
    L"Larg",                                           // 18
    L"Foarte larg",                                    // 19
    L"Presetare",                                      // 20
    L"Calitate",                                       // 21
    L"Scăzută",                                        // 22
    L"Medie",                                          // 23
    L"Ridicată",                                       // 24
    L"Personalizată",                                  // 25
    L"Umbre",                                          // 26
    L"Fără",                                           // 27
    L"Scăzute",                                        // 28
    L"Medii",                                          // 29
    L"Ridicate",                                       // 30
    L"Netezire margini",                               // 31
    L"Distanță de vizualizare",                        // 32
    L"Apropiată",                                        // 33
    L"Medie",                                          // 34
    L"Îndepărtată",                                        // 35
    L"Efecte",                                         // 36
    L"Ceață",                                          // 37
    L"Post-procesare",                                 // 38
    L"Activat",                                        // 39
    L"Dezactivat",                                     // 40
    L"Apă animată",                                    // 41
    L"Activată",                                       // 42
    L"Dezactivată",                                    // 43
    L"Vânt în copaci",                                 // 44
    L"Portaluri",                                      // 45
    L"Moderne",                                        // 46
    L"Originale",                                      // 47
    L"Contur la survolare",                            // 48
    L"Volum",                                          // 49
    L"Muzică",                                         // 50
    L"Efecte sonore",                                  // 51
    L"Implicit",                                       // 52
    L"Anulează",                                       // 53
    L"Aplică",                                         // 54
    L"se va aplica la următoarea pornire a jocului.",  // 55
    L"Efecte avansate",                                // 56
    L"Corecție de culoare",                            // 57
    L"DISCORD",                                        // 58
    L"Arată activitatea mea",                          // 59
    L"Voce",                                           // 60
    L"Mod",                                            // 61
    L"Apasă și vorbește",                              // 62
    L"Voce continuă",                                  // 63
    L"Volum voce",                                     // 64
    L"Setările jocului",                               // 65
    L"Automat",                                        // 66

    // ==================================================================
    // 4  Polish (pl)
    // ==================================================================
    L"Ustawienia",                                 // 0
    L"Obraz",                                      // 1
    L"Grafika",                                    // 2
    L"Dźwięk",                                     // 3
    L"Ekran",                                      // 4
    L"Tryb",                                       // 5
    L"W oknie",                                    // 6
    L"Bez ramki",                                  // 7
    L"Pełny ekran",                                // 8
    L"Rozdzielczość",                              // 9
    L"Płynność",                                   // 10
    L"Synchronizacja pionowa",                     // 11
    L"Tak",                                        // 12
    L"Nie",                                        // 13
    L"Maks. FPS",                                  // 14
    L"Widok",                                      // 15
    L"Pole widzenia",                              // 16
    L"Normalne",                                   // 17
    L"Szerokie",                                   // 18
    L"Bardzo szerokie",                            // 19
    L"Profil",                                     // 20
    L"Jakość",                                     // 21
    L"Niski",                                      // 22
    L"Średni",                                     // 23
    L"Wysoki",                                     // 24
    L"Własny",                                     // 25
    L"Cienie",                                     // 26
    L"Brak",                                       // 27
    L"Niskie",                                     // 28
    L"Średnie",                                    // 29
    L"Wysokie",                                    // 30
    L"Wygładzanie krawędzi",                       // 31
    L"Zasięg widzenia",                            // 32
    L"Bliski",                                     // 33
    L"Średni",                                     // 34
    L"Daleki",                                     // 35
    L"Efekty",                                     // 36
    L"Mgła",                                       // 37
    L"Przetwarzanie końcowe",                      // 38
    L"Wł.",                                        // 39
    L"Wył.",                                       // 40
    L"Animowana woda",                             // 41
    L"Wł.",                                        // 42
    L"Wył.",                                       // 43
    L"Wiatr w drzewach",                           // 44
    L"Portale",                                    // 45
    L"Nowoczesne",                                 // 46
    L"Oryginalne",                                 // 47
    L"Obrys po najechaniu",                        // 48
    L"Głośność",                                   // 49
    L"Muzyka",                                     // 50
    L"Efekty dźwiękowe",                           // 51
    L"Domyślne",                                   // 52
    L"Anuluj",                                     // 53
    L"Zastosuj",                                   // 54
    L"zadziała przy następnym uruchomieniu gry.",  // 55
    L"Zaawansowane efekty",                        // 56
    L"Korekcja kolorów",                           // 57
    L"DISCORD",                                    // 58
    L"Pokazuj moją aktywność",                     // 59
    L"Głos",                                       // 60
    L"Tryb",                                       // 61
    L"Naciśnij, aby mówić",                        // 62
    L"Ciągłe nadawanie",                           // 63
    L"Głośność głosu",                             // 64
    L"Ustawienia gry",                             // 65
    L"Automatycznie",                              // 66

    // ==================================================================
    // 5  Spanish (es)
    // ==================================================================
    L"Ajustes",                                      // 0
    L"Imagen",                                       // 1
    L"Gráficos",                                     // 2
    L"Sonido",                                       // 3
    L"Pantalla",                                     // 4
    L"Modo",                                         // 5
    L"Ventana",                                      // 6
    L"Sin bordes",                                   // 7
    L"Pantalla completa",                            // 8
    L"Resolución",                                   // 9
    L"Fluidez",                                      // 10
    L"Sincronización vertical",                      // 11
    L"Sí",                                           // 12
    L"No",                                           // 13
    L"FPS máx.",                                     // 14
    L"Vista",                                        // 15
    L"Campo de visión",                              // 16
    L"Normal",                                       // 17
    L"Amplio",                                       // 18
    L"Muy amplio",                                   // 19
    L"Preajuste",                                    // 20
    L"Calidad",                                      // 21
    L"Bajo",                                         // 22
    L"Medio",                                        // 23
    L"Alto",                                         // 24
    L"Personalizado",                                // 25
    L"Sombras",                                      // 26
    L"Ninguna",                                      // 27
    L"Bajas",                                        // 28
    L"Medias",                                       // 29
    L"Altas",                                        // 30
    L"Suavizado de bordes",                          // 31
    L"Distancia de visión",                          // 32
    L"Cerca",                                        // 33
    L"Media",                                        // 34
    L"Lejos",                                        // 35
    L"Efectos",                                      // 36
    L"Niebla",                                       // 37
    L"Posprocesado",                                 // 38
    L"Activado",                                     // 39
    L"Desactivado",                                  // 40
    L"Agua animada",                                 // 41
    L"Activada",                                     // 42
    L"Desactivada",                                  // 43
    L"Viento en los árboles",                        // 44
    L"Portales",                                     // 45
    L"Modernos",                                     // 46
    L"Originales",                                   // 47
    L"Contorno al pasar el ratón",                   // 48
    L"Volumen",                                      // 49
    L"Música",                                       // 50
    L"Efectos de sonido",                            // 51
    L"Predeterminado",                               // 52
    L"Cancelar",                                     // 53
    L"Aplicar",                                      // 54
    L"se aplicará en el próximo inicio del juego.",  // 55
    L"Efectos avanzados",                            // 56
    L"Corrección de color",                          // 57
    L"DISCORD",                                      // 58
    L"Mostrar mi actividad",                         // 59
    L"Voz",                                          // 60
    L"Modo",                                         // 61
    L"Pulsar para hablar",                           // 62
    L"Voz continua",                                 // 63
    L"Volumen de voz",                               // 64
    L"Ajustes del juego",                            // 65
    L"Automático",                                   // 66

    // ==================================================================
    // 6  Portuguese (pt)
    // ==================================================================
    L"Definições",                                  // 0
    L"Imagem",                                      // 1
    L"Gráficos",                                    // 2
    L"Som",                                         // 3
    L"Ecrã",                                        // 4
    L"Modo",                                        // 5
    L"Janela",                                      // 6
    L"Sem margens",                                 // 7
    L"Ecrã inteiro",                                // 8
    L"Resolução",                                   // 9
    L"Fluidez",                                     // 10
    L"Sincronização vertical",                      // 11
    L"Sim",                                         // 12
    L"Não",                                         // 13
    L"FPS máx.",                                    // 14
    L"Vista",                                       // 15
    L"Campo de visão",                              // 16
    L"Normal",                                      // 17
    L"Amplo",                                       // 18
    L"Muito amplo",                                 // 19
    L"Perfil",                                // 20
    L"Qualidade",                                   // 21
    L"Baixa",                                       // 22
    L"Média",                                       // 23
    L"Alta",                                        // 24
    L"Personalizada",                               // 25
    L"Sombras",                                     // 26
    L"Nenhuma",                                     // 27
    L"Baixas",                                      // 28
    L"Médias",                                      // 29
    L"Altas",                                       // 30
    L"Suavização de arestas",                       // 31
    L"Distância de visão",                          // 32
    L"Perto",                                       // 33
    L"Média",                                       // 34
    L"Longe",                                       // 35
    L"Efeitos",                                     // 36
    L"Nevoeiro",                                    // 37
    L"Pós-processamento",                           // 38
    L"Ligado",                                      // 39
    L"Desligado",                                   // 40
    L"Água animada",                                // 41
    L"Ligada",                                      // 42
    L"Desligada",                                   // 43
    L"Vento nas árvores",                           // 44
    L"Portais",                                     // 45
    L"Modernos",                                    // 46
    L"Originais",                                   // 47
    L"Contorno ao passar o rato",                   // 48
    L"Volume",                                      // 49
    L"Música",                                      // 50
    L"Efeitos sonoros",                             // 51
    L"Predefinido",                                 // 52
    L"Cancelar",                                    // 53
    L"Aplicar",                                     // 54
    L"será aplicado no próximo arranque do jogo.",  // 55
    L"Efeitos avançados",                           // 56
    L"Correção de cor",                             // 57
    L"DISCORD",                                     // 58
    L"Mostrar a minha atividade",                   // 59
    L"Voz",                                         // 60
    L"Modo",                                        // 61
    L"Premir para falar",                           // 62
    L"Voz contínua",                                // 63
    L"Volume da voz",                               // 64
    L"Definições do jogo",                          // 65
    L"Automático",                                  // 66

    // ==================================================================
    // 7  Hungarian (hu)
    // ==================================================================
    L"Beállítások",                                // 0
    L"Megjelenítés",                               // 1
    L"Grafika",                                    // 2
    L"Hang",                                       // 3
    L"Képernyő",                                   // 4
    L"Mód",                                        // 5
    L"Ablakos",                                    // 6
    L"Keret nélküli",                              // 7
    L"Teljes képernyő",                            // 8
    L"Felbontás",                                  // 9
    L"Gördülékenység",                             // 10
    L"Függőleges szinkron",                        // 11
    L"Igen",                                       // 12
    L"Nem",                                        // 13
    L"Max. FPS",                                   // 14
    L"Nézet",                                      // 15
    L"Látószög",                                   // 16
    L"Normál",                                     // 17
    L"Széles",                                     // 18
    L"Nagyon széles",                              // 19
    L"Előbeállítás",                               // 20
    L"Minőség",                                    // 21
    L"Alacsony",                                   // 22
    L"Közepes",                                    // 23
    L"Magas",                                      // 24
    L"Egyéni",                                     // 25
    L"Árnyékok",                                   // 26
    L"Nincs",                                      // 27
    L"Alacsony",                                   // 28
    L"Közepes",                                    // 29
    L"Magas",                                      // 30
    L"Élsimítás",                                  // 31
    L"Látótávolság",                               // 32
    L"Közeli",                                     // 33
    L"Közepes",                                    // 34
    L"Távoli",                                     // 35
    L"Effektek",                                   // 36
    L"Köd",                                        // 37
    L"Utófeldolgozás",                             // 38
    L"Be",                                         // 39
    L"Ki",                                         // 40
    L"Animált víz",                                // 41
    L"Be",                                         // 42
    L"Ki",                                         // 43
    L"Szél a fákban",                              // 44
    L"Portálok",                                   // 45
    L"Modern",                                     // 46
    L"Eredeti",                                    // 47
    L"Körvonal rámutatáskor",                      // 48
    L"Hangerő",                                    // 49
    L"Zene",                                       // 50
    L"Hangeffektek",                               // 51
    L"Alapértelmezett",                            // 52
    L"Mégse",                                      // 53
    L"Alkalmaz",                                   // 54
    L"a játék következő indításakor lép életbe.",  // 55
    L"Haladó effektek",                            // 56
    L"Színkorrekció",                              // 57
    L"DISCORD",                                    // 58
    L"Tevékenység mutatása",                // 59
    L"Hangcsevegés",                               // 60
    L"Mód",                                        // 61
    L"Gombnyomásra beszéd",                        // 62
    L"Folyamatos beszéd",                          // 63
    L"Beszéd hangereje",                           // 64
    L"Játékbeállítások",                           // 65
    L"Automatikus",                                // 66

    // ==================================================================
    // 8  Czech (cs)
    // ==================================================================
    L"Nastavení",                            // 0
    L"Zobrazení",                            // 1
    L"Grafika",                              // 2
    L"Zvuk",                                 // 3
    L"Obrazovka",                            // 4
    L"Režim",                                // 5
    L"V okně",                               // 6
    L"Bez okrajů",                           // 7
    L"Celá obrazovka",                       // 8
    L"Rozlišení",                            // 9
    L"Plynulost",                            // 10
    L"Vertikální synchronizace",             // 11
    L"Ano",                                  // 12
    L"Ne",                                   // 13
    L"Max. FPS",                             // 14
    L"Pohled",                               // 15
    L"Zorné pole",                           // 16
    L"Normální",                             // 17
    L"Široké",                               // 18
    L"Velmi široké",                         // 19
    L"Předvolba",                            // 20
    L"Kvalita",                              // 21
    L"Nízká",                                // 22
    L"Střední",                              // 23
    L"Vysoká",                               // 24
    L"Vlastní",                              // 25
    L"Stíny",                                // 26
    L"Žádné",                                // 27
    L"Nízké",                                // 28
    L"Střední",                              // 29
    L"Vysoké",                               // 30
    L"Vyhlazování hran",                     // 31
    L"Dohled",                               // 32
    L"Blízký",                               // 33
    L"Střední",                              // 34
    L"Daleký",                               // 35
    L"Efekty",                               // 36
    L"Mlha",                                 // 37
    L"Postprocessing",                       // 38
    L"Zap.",                                 // 39
    L"Vyp.",                                 // 40
    L"Animovaná voda",                       // 41
    L"Zap.",                                 // 42
    L"Vyp.",                                 // 43
    L"Vítr ve stromech",                     // 44
    L"Portály",                              // 45
    L"Moderní",                              // 46
    L"Původní",                              // 47
    L"Obrys při najetí myší",                // 48
    L"Hlasitost",                            // 49
    L"Hudba",                                // 50
    L"Zvukové efekty",                       // 51
    L"Výchozí",                              // 52
    L"Zrušit",                               // 53
    L"Použít",                               // 54
    L"se použije při dalším spuštění hry.",  // 55
    L"Pokročilé efekty",                     // 56
    L"Barevné korekce",                      // 57
    L"DISCORD",                              // 58
    L"Zobrazovat mou aktivitu",              // 59
    L"Hlas",                                 // 60
    L"Režim",                                // 61
    L"Stiskni a mluv",                       // 62
    L"Nepřetržitý hlas",                     // 63
    L"Hlasitost hlasu",                      // 64
    L"Nastavení hry",                        // 65
    L"Automaticky",                          // 66

    // ==================================================================
    // 9  Italian (it)
    // ==================================================================
    L"Impostazioni",                                 // 0
    L"Video",                                        // 1
    L"Grafica",                                      // 2
    L"Audio",                                        // 3
    L"Schermo",                                      // 4
    L"Modalità",                                     // 5
    L"Finestra",                                     // 6
    L"Senza bordi",                                  // 7
    L"Schermo intero",                               // 8
    L"Risoluzione",                                  // 9
    L"Fluidità",                                     // 10
    L"Sincronizzazione verticale",                   // 11
    L"Sì",                                           // 12
    L"No",                                           // 13
    L"FPS max",                                      // 14
    L"Visuale",                                      // 15
    L"Campo visivo",                                 // 16
    L"Normale",                                      // 17
    L"Ampio",                                        // 18
    L"Molto ampio",                                  // 19
    L"Preimpostazione",                              // 20
    L"Qualità",                                      // 21
    L"Bassa",                                        // 22
    L"Media",                                        // 23
    L"Alta",                                         // 24
    L"Personalizzata",                               // 25
    L"Ombre",                                        // 26
    L"Nessuna",                                      // 27
    L"Basse",                                        // 28
    L"Medie",                                        // 29
    L"Alte",                                         // 30
    L"Antialiasing",                                 // 31
    L"Distanza visiva",                              // 32
    L"Vicina",                                       // 33
    L"Media",                                        // 34
    L"Lontana",                                      // 35
    L"Effetti",                                      // 36
    L"Nebbia",                                       // 37
    L"Post-elaborazione",                            // 38
    L"Attivato",                                       // 39
    L"Disattivato",                                    // 40
    L"Acqua animata",                                // 41
    L"Attivata",                                       // 42
    L"Disattivata",                                    // 43
    L"Vento tra gli alberi",                         // 44
    L"Portali",                                      // 45
    L"Moderni",                                      // 46
    L"Originali",                                    // 47
    L"Contorno sotto il mouse",              // 48
    L"Volume",                                       // 49
    L"Musica",                                       // 50
    L"Effetti sonori",                               // 51
    L"Predefinito",                                  // 52
    L"Annulla",                                      // 53
    L"Applica",                                      // 54
    L"sarà applicata al prossimo avvio del gioco.",  // 55
    L"Effetti avanzati",                             // 56
    L"Correzione colore",                            // 57
    L"DISCORD",                                      // 58
    L"Mostra la mia attività",                       // 59
    L"Voce",                                         // 60
    L"Modalità",                                     // 61
    L"Premi per parlare",                            // 62
    L"Voce continua",                                // 63
    L"Volume voce",                                  // 64
    L"Impostazioni di gioco",                        // 65
    L"Automatico",                                   // 66

    // ==================================================================
    // 10  Russian (ru)
    // ==================================================================
    L"Настройки",                               // 0
    L"Изображение",                             // 1
    L"Графика",                                 // 2
    L"Звук",                                    // 3
    L"Экран",                                   // 4
    L"Режим",                                   // 5
    L"В окне",                                  // 6
    L"Без рамки",                               // 7
    L"Полный экран",                            // 8
    L"Разрешение",                              // 9
    L"Плавность",                               // 10
    L"Вертикальная синхронизация",              // 11
    L"Да",                                      // 12
    L"Нет",                                     // 13
    L"Макс. FPS",                               // 14
    L"Обзор",                                   // 15
    L"Поле зрения",                             // 16
    L"Обычное",                                 // 17
    L"Широкое",                                 // 18
    L"Очень широкое",                           // 19
    L"Профиль",                                 // 20
    L"Качество",                                // 21
    L"Низкий",                                  // 22
    L"Средний",                                 // 23
    L"Высокий",                                 // 24
    L"Свой",                                    // 25
    L"Тени",                                    // 26
    L"Нет",                                     // 27
    L"Низкие",                                  // 28
    L"Средние",                                 // 29
    L"Высокие",                                 // 30
    L"Сглаживание",                             // 31
    L"Дальность прорисовки",                    // 32
    L"Близкая",                                 // 33
    L"Средняя",                                 // 34
    L"Дальняя",                                 // 35
    L"Эффекты",                                 // 36
    L"Туман",                                   // 37
    L"Постобработка",                           // 38
    L"Вкл.",                                    // 39
    L"Выкл.",                                   // 40
    L"Анимированная вода",                      // 41
    L"Вкл.",                                    // 42
    L"Выкл.",                                   // 43
    L"Ветер в кронах",                          // 44
    L"Порталы",                                 // 45
    L"Современные",                             // 46
    L"Оригинальные",                            // 47
    L"Контур при наведении",                    // 48
    L"Громкость",                               // 49
    L"Музыка",                                  // 50
    L"Звуковые эффекты",                        // 51
    L"По умолчанию",                            // 52
    L"Отмена",                                  // 53
    L"Применить",                               // 54
    L"применится при следующем запуске игры.",  // 55
    L"Расширенные эффекты",                     // 56
    L"Цветокоррекция",                          // 57
    L"DISCORD",                                 // 58
    L"Показывать активность",               // 59
    L"Голос",                                   // 60
    L"Режим",                                   // 61
    L"Нажми и говори",                          // 62
    L"Открытый микрофон",                       // 63
    L"Громкость голоса",                        // 64
    L"Настройки игры",                          // 65
    L"Автоматически",                           // 66

    // ==================================================================
    // 11  French (fr)
    // ==================================================================
    L"Paramètres",                                  // 0
    L"Affichage",                                   // 1
    L"Graphismes",                                  // 2
    L"Son",                                         // 3
    L"Écran",                                       // 4
    L"Mode",                                        // 5
    L"Fenêtré",                                     // 6
    L"Sans bordure",                                // 7
    L"Plein écran",                                 // 8
    L"Résolution",                                  // 9
    L"Fluidité",                                    // 10
    L"Synchronisation verticale",                   // 11
    L"Oui",                                         // 12
    L"Non",                                         // 13
    L"FPS max",                                     // 14
    L"Vue",                                         // 15
    L"Champ de vision",                             // 16
    L"Normal",                                      // 17
    L"Large",                                       // 18
    L"Très large",                                  // 19
    L"Préréglage",                                  // 20
    L"Qualité",                                     // 21
    L"Bas",                                         // 22
    L"Moyen",                                       // 23
    L"Élevé",                                       // 24
    L"Personnalisé",                                // 25
    L"Ombres",                                      // 26
    L"Aucune",                                      // 27
    L"Basses",                                      // 28
    L"Moyennes",                                    // 29
    L"Élevées",                                     // 30
    L"Anticrénelage",                               // 31
    L"Distance de vue",                             // 32
    L"Proche",                                      // 33
    L"Moyenne",                                     // 34
    L"Lointaine",                                   // 35
    L"Effets",                                      // 36
    L"Brouillard",                                  // 37
    L"Post-traitement",                             // 38
    L"Activé",                                      // 39
    L"Désactivé",                                   // 40
    L"Eau animée",                                  // 41
    L"Activée",                                     // 42
    L"Désactivée",                                  // 43
    L"Vent dans les arbres",                        // 44
    L"Portails",                                    // 45
    L"Modernes",                                    // 46
    L"D'origine",                                   // 47
    L"Contour au survol",                           // 48
    L"Volume",                                      // 49
    L"Musique",                                     // 50
    L"Effets sonores",                              // 51
    L"Par défaut",                                  // 52
    L"Annuler",                                     // 53
    L"Appliquer",                                   // 54
    L"s'appliquera au prochain lancement du jeu.",  // 55
    L"Effets avancés",                              // 56
    L"Étalonnage des couleurs",                     // 57
    L"DISCORD",                                     // 58
    L"Afficher mon activité",                       // 59
    L"Voix",                                        // 60
    L"Mode",                                        // 61
    L"Appuyer pour parler",                         // 62
    L"Voix continue",                               // 63
    L"Volume de la voix",                           // 64
    L"Paramètres du jeu",                           // 65
    L"Automatique",                                 // 66

    // ==================================================================
    // 12  Greek (el)
    // ==================================================================
    L"Ρυθμίσεις",                                           // 0
    L"Εικόνα",                                              // 1
    L"Γραφικά",                                             // 2
    L"Ήχος",                                                // 3
    L"Οθόνη",                                               // 4
    L"Λειτουργία",                                          // 5
    L"Σε παράθυρο",                                         // 6
    L"Χωρίς περίγραμμα",                                    // 7
    L"Πλήρης οθόνη",                                        // 8
    L"Ανάλυση",                                             // 9
    L"Ομαλότητα",                                           // 10
    L"Κατακόρυφος συγχρονισμός",                            // 11
    L"Ναι",                                                 // 12
    L"Όχι",                                                 // 13
    L"Μέγ. FPS",                                            // 14
    L"Προβολή",                                             // 15
    L"Οπτικό πεδίο",                                        // 16
    L"Κανονικό",                                            // 17
    L"Ευρύ",                                                // 18
    L"Πολύ ευρύ",                                           // 19
    L"Προφίλ",                                              // 20
    L"Ποιότητα",                                            // 21
    L"Χαμηλό",                                              // 22
    L"Μεσαίο",                                              // 23
    L"Υψηλό",                                               // 24
    L"Προσαρμοσμένο",                                       // 25
    L"Σκιές",                                               // 26
    L"Καμία",                                               // 27
    L"Χαμηλές",                                             // 28
    L"Μεσαίες",                                             // 29
    L"Υψηλές",                                              // 30
    L"Εξομάλυνση ακμών",                                    // 31
    L"Απόσταση θέασης",                                     // 32
    L"Κοντινή",                                             // 33
    L"Μεσαία",                                              // 34
    L"Μακρινή",                                             // 35
    L"Εφέ",                                                 // 36
    L"Ομίχλη",                                              // 37
    L"Μετεπεξεργασία",                                      // 38
    L"Ενεργό",                                              // 39
    L"Ανενεργό",                                            // 40
    L"Κινούμενο νερό",                                      // 41
    L"Ενεργό",                                              // 42
    L"Ανενεργό",                                            // 43
    L"Άνεμος στα δέντρα",                                   // 44
    L"Πύλες",                                               // 45
    L"Σύγχρονες",                                           // 46
    L"Αρχικές",                                             // 47
    L"Περίγραμμα στόχου",                       // 48
    L"Ένταση",                                              // 49
    L"Μουσική",                                             // 50
    L"Ηχητικά εφέ",                                         // 51
    L"Προεπιλογή",                                          // 52
    L"Άκυρο",                                               // 53
    L"Εφαρμογή",                                            // 54
    L"θα εφαρμοστεί στην επόμενη εκκίνηση του παιχνιδιού.", // 55
    L"Προηγμένα εφέ",                                       // 56
    L"Χρωματική διόρθωση",                                  // 57
    L"DISCORD",                                             // 58
    L"Δραστηριότητα",                     // 59
    L"Φωνή",                                                // 60
    L"Λειτουργία",                                          // 61
    L"Πάτα για ομιλία",                                     // 62
    L"Συνεχής φωνή",                                        // 63
    L"Ένταση φωνής",                                        // 64
    L"Ρυθμίσεις παιχνιδιού",                                // 65
    L"Αυτόματα",                                            // 66
};

// clang-format on
