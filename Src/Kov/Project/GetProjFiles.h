// GetProjFiles - every file a project needs, and the renaming of its file references.
//
// TGetProjFiles walks a project document (slides with their own sounds, custom dialogs,
// soundtrack, backgrounds, icon, logo, navigation bar and, on request, the custom transitions'
// files) and lists the files it names, as stored (folder macros unexpanded), with those
// missing on disk. Given a mapping document with a "Files" section, every reference met is
// renamed in place. Not a copier: nothing is read or written besides existence checks. One thread at a time; the
// documents are borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniSection;
class TFilesMapping;
class TShowModel;

class TGetProjFiles : public TRefObject {
public:
    std::vector<UnicodeString> AllFiles;      // collection order, duplicates included
    std::vector<UnicodeString> UniqueFiles;   // first occurrence kept (exact comparison)
    std::vector<UnicodeString> MissingFiles;  // stored names whose files do not exist
    // What the show says each of UniqueFiles is (kMediaPicture... of KovObjectUtilsLite.h, the
    // kinds of all its mentions together; 0: a file of no media kind).
    std::vector<uint8_t> UniqueKinds;
    bool ForBuild = false;

    // Build mode: clips read from disk at play time are left out, animated GIF pictures are
    // listed as "name.gif|framesatlas". Logs the switch on.
    void SetFilesForBuild(bool value);
    TGetProjFiles();
    ~TGetProjFiles() override;
    // Fills the lists for project. all: also the files of the custom transitions in use, the
    // navigation bar's pictures and the button themes' files. mapping: a document whose "Files" section renames references (or nil).
    // A hostile slide count costs no more than the document's sections; a document without a
    // count (a style's piece) has its first slide looked at.
    void CollectFiles(bool all, TIniFile* project, TIniFile* mapping);
    // The same for an opened show: its slides are those of the model's times (its count is not
    // read again).
    void CollectFiles(bool all, const TShowModel* show, TIniFile* mapping);
    void AddFile(const UnicodeString& name, uint8_t kind = 0);

private:
    void Collect(bool all, TIniFile* project, int32_t slideCount, TIniFile* mapping);
    void ScanSlideFiles(TIniSection* section, TIniSection* main, TIniSection* tracks);
    void AddScanned(TIniList* container, TIniSection* tracks, bool gifAtlas, bool useLoadFromDisk);
    std::vector<uint8_t> FAllKinds;  // AllFiles' kinds
    void MapFileKey(TIniList* list, const UnicodeString& key);
    TFilesMapping* Mapping();  // nil without a "Files" section
    std::vector<UnicodeString> ScanContainer(TIniList* container, TIniSection* tracks,
                                             bool gifAtlas, bool useLoadFromDisk,
                                             std::vector<uint8_t>& kinds);
    TIniSection* FFilesSection = nullptr;
    std::unique_ptr<TFilesMapping> FMapping;  // FFilesSection's, made on first use
};

// Splits "name|suffix" at the first "|": name, and the suffix with its "|" (empty when none).
void SplitFileSuffix(const UnicodeString& entry, UnicodeString& name, UnicodeString& suffix);

}  // namespace kov
