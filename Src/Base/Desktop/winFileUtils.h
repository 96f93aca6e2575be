// winFileUtils - where the icon of a folder or file type is, and a folder's display name.
//
// The answers are icon locations: a file name, a comma and an icon index (or a negated
// resource id); loading the icon is the icon utilities' work, not this module's. A folder
// names its own icon and display name in a "desktop.ini" file (folders copied from Windows
// carry them); file types name theirs in the registry (winRegistry2), and where the registry
// knows nothing the desktop's own lookup may answer (the base seam's FileTypeIcon). Nothing
// here raises: every failure is an empty answer. Any thread; the file-type answers are cached
// for the whole run.
#pragma once
#include "SysObj.h"

namespace kov {

class TIniFile;

// The drive letter of the system folder: there are no drive letters here, so "C" unless the
// system folder is named with one.
char16_t GetWindowsDriveLetter();
// The folder's "desktop.ini" when the folder is marked to be customised (read-only or system;
// here a folder whose owner may not write it) and the file loads; else nil. The caller owns
// the result.
TRef<TIniFile> LoadFolderDesktopIni(const UnicodeString& folder);
// The folder's "desktop.ini" when it exists and loads; else nil. The caller owns the result.
TRef<TIniFile> LoadDesktopIni(const UnicodeString& folder);
// The icon location the document names in ".ShellClassInfo" ("IconResource", else "IconFile"
// with "IconIndex", else the "CLSID"'s default icon); empty when none. ini is borrowed.
UnicodeString GetDesktopIniIcon(TIniFile* ini);
// The display name the document gives in ".ShellClassInfo" "LocalizedResourceName"; empty
// for none and for a "@module,-id" reference (there are no string resources in modules here).
UnicodeString GetLocalizedFolderName(TIniFile* ini);
// The default value of the registry key "HKEY_CLASSES_ROOT\CLSID\<clsid>\DefaultIcon"; empty
// when missing.
UnicodeString GetCLSIDDefaultIcon(const UnicodeString& clsid);
// The icon location of a file type, given as an extension (".txt") or a file name: the
// registry's class of the extension and its "DefaultIcon", under HKEY_CLASSES_ROOT, else under
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes; a bare file name in it is taken to be in
// "%SystemRoot%\system32\". When the registry names none, the base seam's FileTypeIcon is
// asked.
// Answers longer than one character are kept for the run under the case-folded text, so any
// spelling finds them.
UnicodeString GetFileTypeIcon(const UnicodeString& extension);
// Forgets the file-type icons found so far (the desktop's answers changed).
void ClearFileTypeIconCache();

}  // namespace kov
