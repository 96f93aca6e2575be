// KovCustomDialogs - custom dialogs in and out of a scratch project.
#include "KovCustomDialogs.h"
#include "KovDocShowKeys.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qyTypes.h"

namespace kov {

// Adds to whatever slides dialogs already has and returns one name per added slide, in the same
// order. Reading stops at a gap: with sections 1, 2 and 4 present, two slides are added.
std::vector<UnicodeString> ReadCustomDialogs(TKovProject* project, TKovProject* dialogs)
{
    std::vector<UnicodeString> names;
    for (int32_t i = 0; i < kMaxCustomDialogs; ++i) {
        TIniSection* section =
            TIniFile::FindSection(project->Document(), GetDialogKeyPrefix(i, false));
        if (!section)
            break;
        TSlide* slide = dialogs->Slides->AddNew(false);
        slide->GetSection()->Assign(section);
        // Read after Assign, so the name is the one stored in the project's section.
        names.push_back(slide->GetSlideID());
    }
    return names;
}

// Overwrites or creates the sections and names for the present slides first, then removes
// leftovers. Going from five dialogs to two rewrites 1 and 2 and drops 3 to 5.
void WriteCustomDialogs(TKovProject* project, TKovProject* dialogs)
{
    TIniFile* doc = project->Document();
    const int32_t count = dialogs->Slides->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TIniSection* target = doc->ForceSection(GetDialogKeyPrefix(i, false));
        target->Assign(dialogs->Slides->GetItem(i)->GetSection());
    }
    TIniSection* main = doc->ForceSection(u"Main");
    WriteDoc(main, DocKey::DialogCount, count);
    for (int32_t i = 0; i < count; ++i)
        TIniList::WriteString(main, GetDialogKeyPrefix(i, true),
                              dialogs->Slides->GetItem(i)->GetSlideID());
    // What lies beyond the count goes, up to the first gap.
    for (int32_t i = count; i < kMaxCustomDialogs; ++i) {
        TIniItem* key = TIniList::FindKey(main, GetDialogKeyPrefix(i, true));
        if (!key)
            break;
        // The key is taken out of its section before it is freed, while its index is still valid.
        main->Extract(key->Index());
        Free(key);
    }
    // Names and sections are cleared in separate loops, so a gap among the names does not stop the
    // removal of sections.
    for (int32_t i = count; i < kMaxCustomDialogs; ++i) {
        TIniSection* section = TIniFile::FindSection(doc, GetDialogKeyPrefix(i, false));
        if (!section)
            break;
        doc->Extract(section->Index());
        Free(section);
    }
}

}  // namespace kov
