// qxFileDialogUtils - the text and folder rules of the file dialogs: filter texts, name patterns,
// folder listings and the paths the user types.
//
// No controls here: the dialog form asks these functions and shows what they answer. Pattern
// matching never backtracks across a "*", so a hostile pattern costs at most the name's length
// times the pattern's. Listing reads the folder with the OS's own calls (names as standard
// UTF-8 at the boundary). Any thread; every result is the caller's.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

// One pair of a filter text: "Pictures|*.jpg;*.png".
struct TFilterPair {
    UnicodeString Description;
    std::vector<UnicodeString> Patterns;  // ";"-separated parts, trimmed, none empty
};

// Longest pattern kept; longer parts are cut (a name is 255 bytes at most anyway).
constexpr int32_t kMaxPatternLength = 1024;
// Most pairs read from one filter text.
constexpr int32_t kMaxFilterPairs = 256;

// The pairs of a "|"-separated filter text; an odd trailing description is a pair without
// patterns. An empty text gives no pairs.
std::vector<TFilterPair> ParseDialogFilter(const UnicodeString& filter);

// Whether name matches pattern without regard to case: "*" any run, "?" one character; "*.*"
// and "*" match every name (also names without a dot).
bool MatchFilePattern(const UnicodeString& pattern, const UnicodeString& name);
// Any of patterns; no patterns match every name.
bool MatchAnyPattern(const std::vector<UnicodeString>& patterns, const UnicodeString& name);
// Whether text holds "*" or "?".
bool HasWildcards(const UnicodeString& text);

// One row of a folder listing.
struct TFileEntry {
    UnicodeString Name;     // as shown: bytes that are not UTF-8 read as U+FFFD
    int64_t Size = 0;
    bool Folder = false;    // a folder, or a link to one
    bool BadName = false;   // the name on disk is not UTF-8: it cannot be chosen
    bool Link = false;
};

struct TListOptions {
    bool FoldersOnly = false;
    bool ShowHidden = false;  // names starting with "."
    std::vector<UnicodeString> Patterns;  // for files; empty: every file
};

// The listing of folder: folders first, then files, each group sorted without regard to case.
// "." and ".." are left out; a link is listed as what it points to, a broken link or a link loop
// as a file that cannot be opened. Returns false (errorText: the reason) when the folder cannot
// be read; entries is then left empty.
bool ListFolder(const UnicodeString& folder, const TListOptions& options,
                std::vector<TFileEntry>& entries, UnicodeString& errorText);

// The comparison the listing sorts by (without regard to case, then exactly).
bool FileNameLess(const UnicodeString& a, const UnicodeString& b);

// A typed name resolved against the folder the dialog shows: "~" and "~/..." are the home
// folder, a relative path joins folder, "." and ".." are taken out. False (errorText set) for
// "~user" forms and empty text. The result has no trailing "/" (except the root).
bool ResolveTypedPath(const UnicodeString& folder, const UnicodeString& typed,
                      UnicodeString& path, UnicodeString& errorText);

// The names of a typed text: several names in double quotes ("a" "b"), else the whole text
// trimmed (one name).
std::vector<UnicodeString> SplitTypedNames(const UnicodeString& text);

// The name with ext (".ext" or "ext") added when it has no extension; ext empty: unchanged.
UnicodeString AddDefaultExt(const UnicodeString& name, const UnicodeString& ext);

// What exists at path (no case-blind look-up: the dialog shows the exact names).
enum class TPathKind { Missing, File, Folder, Other };
TPathKind PathKindOf(const UnicodeString& path);

}  // namespace kov
