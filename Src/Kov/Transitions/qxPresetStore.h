// qxPresetStore - named presets (a display name and a block of data) kept in two INI files.
//
// One file in the user's folder, which the user changes, and one in the program's shared
// folder, which comes with the program; the store reads both and writes only a file whose
// presets changed. Each section is a preset group; each preset an object block named by its
// id (a braced GUID) holding "name" and "data". Lists sort by name in natural order. Not the
// text animation itself, which only reads presets from here. One thread at a time.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TIniObject;
class TIniSection;

// The two folders of the preset stores, empty until the text-animation options set them at
// start-up; path macros in them are expanded when a file name is made.
extern UnicodeString UserPresetFolder;
extern UnicodeString SharedPresetFolder;

inline constexpr int32_t kPresetFieldName = 0;
inline constexpr int32_t kPresetFieldData = 1;

class TPresetStore : public TRefObject {
public:
    // Index 0 is the user file, 1 the shared file; each is read when it exists.
    TPresetStore(const UnicodeString& file0, const UnicodeString& file1);

    UnicodeString FileNames[2];
    TIniFile* Docs[2] = {};  // owned
    bool Modified[2] = {};

    // Writes the changed documents (errors are swallowed: a store's end cannot report them).
    void Dispose() override;
    // Writes document index when it was changed, making its folder; true on success or when
    // there was nothing to write. A failure leaves Modified set for a later try.
    bool Save(int32_t index);
    // The group's section in document index (made when create); nil when missing.
    TIniSection* GetSection(int32_t index, const UnicodeString& group, bool create);
    TIniSection* FindSection(int32_t index, const UnicodeString& group);
    // Field of preset id: the shared file's when it has the preset, else the user file's;
    // empty when neither has it.
    TByteString ReadPresetField(const UnicodeString& group, const UnicodeString& id,
                                int32_t field);
    UnicodeString ReadPresetText(const UnicodeString& group, const UnicodeString& id,
                                 int32_t field);
    // Field of the preset named name (exactly) in group: the user file's when it has one,
    // else the shared file's; empty when neither has it.
    UnicodeString GetPresetField(const UnicodeString& group, const UnicodeString& name,
                                 int32_t field);
    // The id of the preset named name (exactly) in document index: a new preset when there is
    // none; an existing one gets a new id. Either way the document is marked changed, so the
    // id survives a restart. Empty for a bad index.
    UnicodeString AddPreset(int32_t index, const UnicodeString& group, const UnicodeString& name);
    bool RenamePreset(int32_t index, const UnicodeString& group, const UnicodeString& id,
                      const UnicodeString& name);
    // Value must be one line. False, nothing made, when the preset does not exist.
    bool SetPresetField(int32_t index, const UnicodeString& group, const UnicodeString& id,
                        int32_t field, const UnicodeString& value);
    bool DeletePreset(int32_t index, const UnicodeString& group, const UnicodeString& id);

    // One group section (nil-safe: 0, -1, nil or empty for a nil section).
    static int32_t GetPresetCount(TIniSection* section);
    static TIniObject* GetPreset(TIniSection* section, int32_t index);
    static UnicodeString GetPresetId(TIniSection* section, int32_t index);
    static UnicodeString GetPresetName(TIniSection* section, int32_t index);
    static int32_t IndexOfPresetId(TIniSection* section, const UnicodeString& id);
    static int32_t IndexOfPresetName(TIniSection* section, const UnicodeString& name);

private:
    TIniFile* Doc(int32_t index) const;
};

// The store named name: (user folder)/name.ini as index 0, (shared folder)/name.ini as 1.
TRef<TPresetStore> CreatePresetStore(const UnicodeString& name);

// The store of the text animation's presets and its group of glyph styles.
inline constexpr const char16_t* kTextAnimationPresets = u"TextAnimation";
inline constexpr const char16_t* kGlyphStylePresetGroup = u"TextGlyphStyle";

// The presets of one group in natural order of their names (ties: file order). Borrows the
// section, which must outlive the sorter and not change meanwhile.
class TPresetListSorter : public TRefObject {
public:
    explicit TPresetListSorter(TIniSection* section);
    TIniSection* Section;
    std::vector<int32_t> Order;
    int32_t Count = 0;

    void Sort();
    UnicodeString GetName(int32_t i);  // empty when i is not below Count
    UnicodeString GetId(int32_t i);
};

}  // namespace kov
