// qxKovFileSources - the file sources of a player's show: disk files through the show's file
// map and picture rotations, and the entries of a packed show through the same map.
//
// Map chains are followed at most kMaxFileMapDepth deep: a show may map names in a circle.
// OpenStream runs on any thread under the source's lock; the map and rotations are read once,
// before any reader starts, and only read afterwards. Everything read from a show is untrusted.
#pragma once
#include "qxKovFileAccessor2.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniSection;
class TKovUnpack;

// How many mapped names lead on to another before the open gives up.
inline constexpr int32_t kMaxFileMapDepth = 16;

class TMappedFileSource : public TRealFileSource {
public:
    TRef<TStream> OpenStream(const UnicodeString& name,
                             const UnicodeString& projectFolder) override;
    // Reads the "FileMap" lines (;"name"="path"); nil does nothing.
    void LoadFileMap(TIniSection* section);
    // Reads the "RotationState" lines (;"name"=code with code 1, 3, 6 or 8); nil does nothing.
    // Installs the orientation hook when any was read.
    void LoadRotationState(TIniSection* section);
    // The orientation turn of a picture (its width and height swapped for quarter turns);
    // nil for none.
    TPostLoadProc GetRotation(TImageParams& info);
    // A show that lists its rotations (a published one) turns its pictures by that list alone,
    // by the names it uses; any other turns a picture on disk by the file's own orientation.
    TPostLoadProc GetLoadRotation(TImageParams& params, const UnicodeString& filePath) override;

    // Keys are upper-cased names.
    std::unordered_map<UnicodeString, std::vector<UnicodeString>> FileMap;
    std::unordered_map<UnicodeString, int32_t> Rotations;
    // Where relative names are looked for when the project folder has no such file (a plain
    // project's published folder); empty: nowhere else.
    UnicodeString FallbackFolder;

protected:
    // The first mapped path of name, or false.
    bool MappedPath(const UnicodeString& name, UnicodeString& path) const;
    virtual TRef<TStream> OpenAtDepth(const UnicodeString& name,
                                      const UnicodeString& projectFolder, int32_t depth);
};

class TPackedFileSource : public TMappedFileSource {
public:
    explicit TPackedFileSource(TKovUnpack* unpack);  // holds a reference
    void Dispose() override;
    TKovUnpack* Unpack() const { return FUnpack.Get(); }

protected:
    TRef<TStream> OpenAtDepth(const UnicodeString& name, const UnicodeString& projectFolder,
                              int32_t depth) override;

private:
    TRef<TKovUnpack> FUnpack;
};

// The split of one file-map line: false when it holds no name and path.
bool SplitFileMapLine(const UnicodeString& line, UnicodeString& name, UnicodeString& path);
// The split of one rotation line: false unless it is ;"name"=code with a usable code.
bool SplitRotationLine(const UnicodeString& line, UnicodeString& name, int32_t& code);

}  // namespace kov
