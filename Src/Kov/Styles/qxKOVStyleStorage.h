// qxKOVStyleStorage - one style store: a folder with the index "styles.ini" and one sub-folder
// per style, named by the style's GUID, holding "style.xml", "source.kov" and its media.
//
// The store loads and saves the index, keeps the styles' templates (loaded on first request),
// finds styles by their identity keys, deletes, renames and re-categorises them, and exports
// and installs style packages (".kovstyle" zip archives). Names read from files never become
// paths by themselves: only "{GUID}" texts name style folders, and nothing outside the store's
// own style folders is deleted or written. Main thread; an owner makes its own stores.
#pragma once
#include "qyFileUtilsEx.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniSection;
class TKovTemplate;
class TShowModel;
class TXMLElement;
class TXMLKOVTemplate;

// The index entry of a style.
struct TStyleInfo {
    UnicodeString Name;
    UnicodeString GUID;
    UnicodeString FileName;  // the style file (may hold macros)
    UnicodeString Subtype;   // the category
    UnicodeString Author;
    UnicodeString Comment;   // several lines
    std::vector<UnicodeString> Tags;
    int32_t Count = 0;       // pictures the style takes
    bool Fixed = false;      // no slide repeats
    UnicodeString Aspect;    // "W:H"
    int32_t HighPriority = 0;
};

// Key bits: which fields make a style's key (joined by ":").
constexpr int32_t kStyleKeyName = 1;
constexpr int32_t kStyleKeySubtype = 2;
constexpr int32_t kStyleKeyAspect = 4;
constexpr int32_t kStyleKeyGUID = 8;
constexpr int32_t kStyleIdentity = kStyleKeyName | kStyleKeySubtype | kStyleKeyAspect;

// Install decisions and the codes of the conflict event.
constexpr int32_t kStyleInstall = 0;
constexpr int32_t kStyleSkip = 1;
constexpr int32_t kStyleReplace = 2;
constexpr int32_t kStyleStop = 3;
constexpr int32_t kStyleTooNew = 4;       // result only
constexpr int32_t kStyleExists = 16;      // question passed to the event
constexpr int32_t kStyleNewerNotice = 17; // notice passed to the event

// The newest style format the program accepts ("minorversion").
extern int32_t SupportedStyleVersion;

UnicodeString StyleKeyFromSection(TIniList* section, int32_t bits);
UnicodeString StyleKeyFromTemplate(TXMLElement* element, int32_t bits);
UnicodeString StyleKeyFromInfo(const TStyleInfo& info, int32_t bits);
// The section must be given (assertion).
TStyleInfo ReadStyleInfo(TIniList* section);
// False when the element's "minorversion" is a number above SupportedStyleVersion.
bool CheckStyleVersion(TXMLElement* element);
// "%store%\Slide Styles\" + the element's GUID + "\".
UnicodeString StyleFolderOf(TXMLElement* element);
// folder + base + ext, or base + "_1", "_2" ... while that exists (macros expanded); the
// result keeps folder's macros.
UnicodeString UniqueFileName(const UnicodeString& folder, const UnicodeString& base,
                             const UnicodeString& ext);
// Empties a slide section but for its duration-keeping mark "KFSD" and its transition object
// "TheEffect".
void KeepTransitionOnly(TIniSection* section);
// Drops from the style's transition set (in memory; its files stay) every transition that is
// neither checked, nor shown by one of its slides, nor "quick", "default" or "defowntime".
void PurgeUnusedTransitions(TKovTemplate* style);
// "%store%\Slide Styles\" and a new GUID no folder has yet (no trailing separator).
UnicodeString NewStyleFolder();
// The folder of the entry's style file, macros expanded, native, with a trailing "/".
UnicodeString StyleInfoFolder(const TStyleInfo& info);
TStyleInfo TemplateToStyleInfo(TKovTemplate* templ);
// A GUID text with braces, as style folders and index sections are named.
bool IsStyleGUIDText(const UnicodeString& text);
// A name that may become one folder name: not empty, not "." or "..", no "/", "\", ":", "|"
// or control characters.
bool IsSafeFolderName(const UnicodeString& text);

// The program-wide default style (held; nil until set).
TKovTemplate* GetDefaultStyle();
void SetDefaultStyle(TKovTemplate* style);

class TKOVStyleStorage : public TRefObject {
public:
    // Loads the index at indexPath (may be empty, macros allowed) when it exists.
    explicit TKOVStyleStorage(const UnicodeString& indexPath);
    void Dispose() override;

    TRef<TIniFile> Index;
    TFileParams IndexParams;   // of the index when last loaded or saved
    UnicodeString IndexPath;   // as given, "\" separators
    UnicodeString DefaultStyle;
    UnicodeString ButtonsFolder, VersionText;  // copied from the program object by owners
    bool ReadOnly = true;      // for owners; the store never reads it
    // Asked before a style of the same identity is overwritten (the existing style's name).
    std::function<bool(TKOVStyleStorage& storage, const UnicodeString& name)> OnConfirmOverwrite;
    // Asked while a package installs: code, position in the package (from 0), style count and
    // a name; answers a decision (see above).
    std::function<int32_t(TKOVStyleStorage& storage, int32_t code, int32_t position,
                          int32_t count, const UnicodeString& name)>
        OnInstallConflict;
    // What the last load, install or package refused, one line each (also logged).
    std::vector<UnicodeString> Messages;

    // Reloads the index when the file's size or time changed; true when it was reloaded.
    bool Refresh();
    // True when at least one style was taken.
    bool LoadIndex(const UnicodeString& path);
    // Prunes and writes the index. Raises when the file cannot be written.
    void SaveIndex();
    int32_t GetCount() const { return int32_t(Templates.size()); }
    // Empty fields when the style's section is missing.
    void GetStyleInfo(int32_t index, TStyleInfo& info);
    // The same without a copy: valid until the index changes; nil outside 0 .. count - 1.
    const TStyleInfo* StyleInfoAt(int32_t index);
    // The first section (file order) whose key equals key without regard to case.
    bool FindStyle(const UnicodeString& key, TStyleInfo& info, int32_t bits);
    bool StyleExists(const UnicodeString& key, int32_t bits);
    // Loaded on first request; borrowed from the store (valid until the entry changes).
    TKovTemplate* GetTemplate(const UnicodeString& key, int32_t bits);
    UnicodeString GetIndexName() const;
    // Adds the subtypes of the listed entries not yet in list (compared without case).
    int32_t CollectSubtypes(std::vector<UnicodeString>& list);
    // (Re)writes the style's section and its template; the store takes over the caller's
    // reference to element. The index is not saved.
    void WriteEntry(TXMLElement* element, const UnicodeString& xmlPath);
    bool DeleteStyle(const UnicodeString& key, int32_t bits, bool whole);
    bool SetSubtype(const UnicodeString& key, int32_t bits, const UnicodeString& subtype);
    bool RenameStyle(const UnicodeString& key, const UnicodeString& name);
    // 0 when no style has the identity or the owner allows overwriting it, else 16.
    int32_t ConfirmOverwrite(const UnicodeString& key);
    // Saves project's document (left as it is) as a style described by element, its slides
    // those of project's times: placeholders renumbered 1, 2, 3 ... per slide and shown as
    // empty pictures of their size, pictures of placeholders shown elsewhere made references,
    // every file copied once (lower-case names) into the style's folder with "source.kov" and
    // "style.xml", then the entry written (the index is not saved). 0 saved (the store takes
    // element); 16 an existing style of the identity may not be overwritten, 32 a description
    // without "body" (a message in Messages); nothing is written then and element stays the
    // caller's.
    int32_t SaveStyle(TXMLElement* element, const TShowModel* project);

    // Packages. keys: "|"-separated.
    bool ExportStyles(const UnicodeString& keys, int32_t bits, const UnicodeString& packagePath);
    // keys receives the installed styles' keys joined by ",".
    void ImportPackage(UnicodeString& keys, const UnicodeString& packagePath);
    int32_t InstallStyle(int32_t position, int32_t count, const UnicodeString& styleFile,
                         UnicodeString& key);
    bool CopyFolder(const UnicodeString& source, const UnicodeString& target);

    // The folder of the index file, native, with a trailing "/"; empty without a path.
    UnicodeString GetStoreFolder() const;

private:
    struct TEntry {
        UnicodeString GUID;
        TRef<TXMLKOVTemplate> Template;
    };
    std::vector<TEntry> Templates;
    // GUID (ASCII upper case) -> position in Templates; rebuilt after Templates changes.
    mutable std::unordered_map<UnicodeString, int32_t> GUIDPositions;
    mutable bool PositionsStale = true;
    // The entries' index fields by position in Templates, read again after the index changed
    // (the lists read every entry on each refill and filter pass).
    std::vector<TStyleInfo> Infos;
    bool InfosStale = true;

    void Prune();
    TIniSection* FindStyleSection(const UnicodeString& key, int32_t bits);
    int32_t IndexOfGUID(const UnicodeString& guid) const;
    void Refuse(const UnicodeString& message);
    void UseReaderTexts();
    // The style's folder in this store: the stored form and the native one.
    void StyleFolderIn(const UnicodeString& guid, UnicodeString& stored, UnicodeString& native);
    bool ChangeField(const UnicodeString& key, int32_t bits, const char16_t* field,
                     const UnicodeString& value);
};

}  // namespace kov
