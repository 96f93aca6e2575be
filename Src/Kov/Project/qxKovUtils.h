// qxKovUtils - the walker that finds the file keys of a project's object blocks.
//
// A project names its media only in keys of object blocks; TKovFileScanner knows which keys of
// which object types name files and reports each one to a callback, which may replace the name.
// Everything that lists, maps or relocates a project's files walks through it. Not a check that
// files exist: that is the callback's business. One thread at a time; the blocks walked are
// borrowed for the walk.
#pragma once
#include "SysObj.h"
#include <functional>

namespace kov {

class TIniList;
class TIniObject;
class TIniItem;
class TKovFileScanner;

// Called once per file key: the block holding the key (a clip block for a linked video or
// audio object), the name (in and out), changed (out, false on entry), whether the object is
// read from disk at play time, and whether the linking object carries an "ImageIndex".
using TFileKeyEvent = std::function<void(TKovFileScanner* sender, TIniObject* obj,
                                         UnicodeString& name, bool& changed, bool loadFromDisk,
                                         bool hasImageIndex)>;

class TKovFileScanner : public TRefObject {
public:
    TFileKeyEvent OnFile;

    // Reports every file key of the object blocks below container (depth first, each block
    // before its children). clipStore is the project's "Tracks" section or none;
    // useLoadFromDisk: "LoadFromDisk" of video and audio objects is read (else false).
    void ScanObjects(TIniList* container, TIniList* clipStore, bool useLoadFromDisk);
    // Calls OnFile for key of obj; a changed name is stored, and an object named after the old
    // file's title takes the new one's.
    virtual void ProcessFileKey(TIniObject* obj, TIniItem* key, bool loadFromDisk,
                                bool hasImageIndex);

private:
    void ScanLevel(TIniList* container, TIniList* clipStore, bool useLoadFromDisk, int32_t depth);
};

// The last path component without its extension (either separator).
UnicodeString ExtractFileTitle(const UnicodeString& path);

}  // namespace kov
