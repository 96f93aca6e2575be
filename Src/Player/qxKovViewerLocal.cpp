// qxKovViewerLocal - the player's own texts: a small language table compiled into the program.
#include "qxKovViewerLocal.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStream.h"
#include "qyStringUtils.h"
#include <string>

namespace kov {

namespace {

// One INI text with a section per language. Each item name is the section and key that Translate
// joins with a colon, so "BTN" and "Ok" find "BTN:Ok". A text left out of a language falls back to
// English, so a new key belongs in [English] first. The byte order mark marks the text as UTF-8
// and has a literal of its own because raw strings do not process escapes. The file must stay
// saved as UTF-8, and no text may contain a closing parenthesis directly followed by a double
// quote, which would end the literal.
constexpr const char kTable[] = "\xEF\xBB\xBF"
R"([English]
MNU:About=About KOV Vantor Player
MNU:Quit=Quit KOV Vantor Player
BTN:Ok=OK
BTN:CLOSE=Close
BTN:DOWNLOAD_PLAYER=Download new KOV Vantor Player
BTN:VISIT_SITE=Visit Website
MSG:INVALID_FILE_OPEN=File Open Error
MSG:INVALID_FILE_FORMAT=Unknown File Format
MSG:INVALID_FILE_VERSION=This show file is out of date and is not supported by KOV Vantor Player.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player is out of date. Download and install the new version.
MSG:About=KOV Vantor Player application plays shows created in KOV Vantor Studio.

[Russian]
MNU:About=О программе KOV Vantor Player
MNU:Quit=Выйти из KOV Vantor Player
BTN:Ok=OK
BTN:CLOSE=Закрыть
BTN:DOWNLOAD_PLAYER=Загрузить новый KOV Vantor Player
BTN:VISIT_SITE=Посетить сайт
MSG:INVALID_FILE_OPEN=Ошибка открытия файла
MSG:INVALID_FILE_FORMAT=Неизвестный формат файла
MSG:INVALID_FILE_VERSION=Этот файл презентации устарел и не поддерживается KOV Vantor Player.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player устарел. Загрузите и установите новую версию.
MSG:About=KOV Vantor Player воспроизводит презентации, созданные в KOV Vantor Studio.

[French]
MNU:About=À propos de KOV Vantor Player
MNU:Quit=Quitter KOV Vantor Player
BTN:Ok=OK
BTN:CLOSE=Fermer
BTN:DOWNLOAD_PLAYER=Télécharger le nouveau KOV Vantor Player
BTN:VISIT_SITE=Visiter le site
MSG:INVALID_FILE_OPEN=Erreur d'ouverture du fichier
MSG:INVALID_FILE_FORMAT=Format de fichier inconnu
MSG:INVALID_FILE_VERSION=Ce fichier de diaporama est trop ancien et n'est pas pris en charge par KOV Vantor Player.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player est trop ancien. Téléchargez et installez la nouvelle version.
MSG:About=KOV Vantor Player lit les diaporamas créés avec KOV Vantor Studio.

[German]
MNU:About=Über KOV Vantor Player
MNU:Quit=KOV Vantor Player beenden
BTN:Ok=OK
BTN:CLOSE=Schließen
BTN:DOWNLOAD_PLAYER=Neuen KOV Vantor Player herunterladen
BTN:VISIT_SITE=Website besuchen
MSG:INVALID_FILE_OPEN=Fehler beim Öffnen der Datei
MSG:INVALID_FILE_FORMAT=Unbekanntes Dateiformat
MSG:INVALID_FILE_VERSION=Diese Show-Datei ist veraltet und wird von KOV Vantor Player nicht unterstützt.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player ist veraltet. Laden Sie die neue Version herunter und installieren Sie sie.
MSG:About=KOV Vantor Player spielt Shows ab, die mit KOV Vantor Studio erstellt wurden.

[Italian]
MNU:About=Informazioni su KOV Vantor Player
MNU:Quit=Esci da KOV Vantor Player
BTN:Ok=OK
BTN:CLOSE=Chiudi
BTN:DOWNLOAD_PLAYER=Scarica il nuovo KOV Vantor Player
BTN:VISIT_SITE=Visita il sito
MSG:INVALID_FILE_OPEN=Errore di apertura del file
MSG:INVALID_FILE_FORMAT=Formato di file sconosciuto
MSG:INVALID_FILE_VERSION=Questo file di presentazione è obsoleto e non è supportato da KOV Vantor Player.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player è obsoleto. Scarica e installa la nuova versione.
MSG:About=KOV Vantor Player riproduce le presentazioni create con KOV Vantor Studio.

[Korean]
MNU:About=KOV Vantor Player 정보
MNU:Quit=KOV Vantor Player 종료
BTN:Ok=확인
BTN:CLOSE=닫기
BTN:DOWNLOAD_PLAYER=새 KOV Vantor Player 다운로드
BTN:VISIT_SITE=웹사이트 방문
MSG:INVALID_FILE_OPEN=파일 열기 오류
MSG:INVALID_FILE_FORMAT=알 수 없는 파일 형식
MSG:INVALID_FILE_VERSION=이 쇼 파일은 오래되어 KOV Vantor Player에서 지원되지 않습니다.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player가 오래되었습니다. 새 버전을 다운로드하여 설치하십시오.
MSG:About=KOV Vantor Player는 KOV Vantor Studio에서 만든 쇼를 재생합니다.

[Nederlands]
MNU:About=Over KOV Vantor Player
MNU:Quit=KOV Vantor Player afsluiten
BTN:Ok=OK
BTN:CLOSE=Sluiten
BTN:DOWNLOAD_PLAYER=Nieuwe KOV Vantor Player downloaden
BTN:VISIT_SITE=Website bezoeken
MSG:INVALID_FILE_OPEN=Fout bij het openen van het bestand
MSG:INVALID_FILE_FORMAT=Onbekend bestandsformaat
MSG:INVALID_FILE_VERSION=Dit showbestand is verouderd en wordt niet ondersteund door KOV Vantor Player.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player is verouderd. Download en installeer de nieuwe versie.
MSG:About=KOV Vantor Player speelt shows af die met KOV Vantor Studio zijn gemaakt.

[Slovenian]
MNU:About=O programu KOV Vantor Player
MNU:Quit=Zapri KOV Vantor Player
BTN:Ok=V redu
BTN:CLOSE=Zapri
BTN:DOWNLOAD_PLAYER=Prenesi novi KOV Vantor Player
BTN:VISIT_SITE=Obišči spletno stran
MSG:INVALID_FILE_OPEN=Napaka pri odpiranju datoteke
MSG:INVALID_FILE_FORMAT=Neznana oblika datoteke
MSG:INVALID_FILE_VERSION=Ta datoteka predstavitve je zastarela in je KOV Vantor Player ne podpira.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player je zastarel. Prenesite in namestite novo različico.
MSG:About=KOV Vantor Player predvaja predstavitve, ustvarjene v KOV Vantor Studio.

[Spanish]
MNU:About=Acerca de KOV Vantor Player
MNU:Quit=Salir de KOV Vantor Player
BTN:Ok=Aceptar
BTN:CLOSE=Cerrar
BTN:DOWNLOAD_PLAYER=Descargar el nuevo KOV Vantor Player
BTN:VISIT_SITE=Visitar el sitio web
MSG:INVALID_FILE_OPEN=Error al abrir el archivo
MSG:INVALID_FILE_FORMAT=Formato de archivo desconocido
MSG:INVALID_FILE_VERSION=Este archivo de presentación es antiguo y KOV Vantor Player no lo admite.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player está desactualizado. Descargue e instale la nueva versión.
MSG:About=KOV Vantor Player reproduce presentaciones creadas con KOV Vantor Studio.

[Slovak]
MNU:About=O programe KOV Vantor Player
MNU:Quit=Ukončiť KOV Vantor Player
BTN:Ok=OK
BTN:CLOSE=Zavrieť
BTN:DOWNLOAD_PLAYER=Stiahnuť nový KOV Vantor Player
BTN:VISIT_SITE=Navštíviť webovú stránku
MSG:INVALID_FILE_OPEN=Chyba pri otváraní súboru
MSG:INVALID_FILE_FORMAT=Neznámy formát súboru
MSG:INVALID_FILE_VERSION=Tento súbor prezentácie je zastaraný a KOV Vantor Player ho nepodporuje.
MSG:INVALID_PLAYER_VERSION=KOV Vantor Player je zastaraný. Stiahnite si a nainštalujte novú verziu.
MSG:About=KOV Vantor Player prehráva prezentácie vytvorené v KOV Vantor Studio.
)";

// Owns the parsed table. Nil before StartViewerLocal and after FinishViewerLocal, which Translate
// takes as the sign to use the caller's default.
TIniFile* GTable = nullptr;
// This and GCurrent point into GTable and are not owned: they must be cleared whenever the table
// goes.
TIniSection* GEnglish = nullptr;
// Nil as well when the table has no section for the current language.
TIniSection* GCurrent = nullptr;

// A nil section counts as a miss, so Translate needs no check of its own for an unknown language.
// On a miss text is left untouched. An item that exists with an empty value is a hit, and so stops
// the search before English.
bool FindText(TIniSection* section, const UnicodeString& name, UnicodeString& text)
{
    if (!section)
        return false;
    TIniItem* item = section->FindItem(name);
    if (!item)
        return false;
    text = TIniItem::GetValue(item);
    return true;
}

}  // namespace

// The size comes from the array, less its terminating zero, which must not reach the INI reader as
// text. The view points at static data and stays valid for the whole run.
std::string_view ViewerLanguageTable()
{
    return {kTable, sizeof(kTable) - 1};
}

// Looks in the current language, then in English, then falls back on what the caller gave. With
// Spanish chosen, "BTN" and "Ok" give "Aceptar"; a key such as "BTN:Foo", which no section holds,
// gives def.
UnicodeString TTrans::Translate(const UnicodeString& section, const UnicodeString& key,
                                const UnicodeString& def)
{
    if (!GTable)
        return def;  // before the table loads and after its end: the built-in texts
    // Without a section the key alone is the item name, with no leading colon.
    const UnicodeString name = section.empty() ? key : section + u":" + key;
    UnicodeString text;
    // The order of the two calls is the order of preference: English is searched only when the
    // current language misses.
    if (FindText(GCurrent, name, text) || FindText(GEnglish, name, text))
        return text;
    // A menu text missing from both sections shows its key instead of def. This holds only once
    // the table is loaded; before that the early return above gives def for menus too.
    if (CompareStr(section, u"MNU", true) == 0)
        return key;
    return def;
}

// May be called again, for instance after the language changed: the old table is freed first, so
// nothing leaks and GCurrent is chosen anew. The language is read here and not in Translate, so a
// change shows only after another call.
void StartViewerLocal()
{
    FinishViewerLocal();
    GTable = new TIniFile();
    const std::string_view table = ViewerLanguageTable();
    auto stream = New<TMemoryStream>();
    stream->WriteAnsiString(std::string(table));
    // Writing left the position at the end of the stream; without going back to the start the
    // loader would find nothing to read.
    stream->SetPosition(0);
    GTable->LoadFromStream(stream.Get());
    GEnglish = GTable->ForceSection(u"English");
    // The base name: "English (USA)" gives "English".
    GCurrent = TIniFile::FindSection(GTable, GetLanguageBaseName());
}

// Does nothing when no table is loaded, so it can be called twice, or before the first start as
// StartViewerLocal does.
void FinishViewerLocal()
{
    if (!GTable)
        return;
    // The section pointers go first because freeing the table leaves them dangling.
    GCurrent = GEnglish = nullptr;
    // GTable is already nil while the table is being freed, so a Translate call made during that
    // time returns its default instead of reading a half-destroyed table.
    Free(std::exchange(GTable, nullptr));
}

}  // namespace kov
