// qxTemplates - the abstract model of a slide style.
//
// A style (TKovTemplate) has descriptive getters, an ordered list of slide templates, editable
// properties (TBaseProp) and substitution keys (TBaseKey) naming the project values a build
// replaces. How a style is stored is not this module's business: qxXMLTemplates reads the one
// form there is. Keys and properties are made on first request and freed with their template.
// Main thread (a build worker may own a template while it builds).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TIniItem;
class TIniList;
class TStringList;
struct TPictureInfo;
class TSlideTemplate;

class TBaseProp : public TRefObject {
public:
    virtual UnicodeString GetGUID() = 0;
    virtual UnicodeString GetSubtype() = 0;
    virtual UnicodeString GetCaption() = 0;
    virtual UnicodeString GetFields() = 0;
    virtual UnicodeString GetMeasure() { return {}; }
    virtual UnicodeString ReadAttribute(const UnicodeString& name) = 0;
};

class TBaseKey : public TRefObject {
public:
    virtual int32_t GetOffset() = 0;
    virtual UnicodeString GetFields() = 0;
    virtual int32_t GetSubfield() { return -1; }
    virtual UnicodeString GetGUID() = 0;
    virtual UnicodeString GetName() = 0;  // the path of the item the key binds
    // The item the key is bound to (borrowed from the style's project); nil when unbound.
    TIniItem* GetTarget() const { return Target; }
    void SetTarget(TIniItem* item) { Target = item; }

protected:
    TIniItem* Target = nullptr;
};

class TBaseTemplate : public TRefObject {
public:
    void Dispose() override;
    // Both lists are made on first request; a template whose CreateKeys gives nothing is asked
    // again on the next request.
    int32_t GetKeyCount();
    TBaseKey* GetKey(int32_t index);  // nil outside the list
    int32_t GetPropCount();
    TBaseProp* GetProp(int32_t index);
    // The first key whose GUID equals guid without regard to case; nil when none.
    virtual TBaseKey* FindKey(const UnicodeString& guid);

protected:
    // Each returns false when it makes no list.
    virtual bool CreateProps(std::vector<TRef<TBaseProp>>& props) = 0;
    virtual bool CreateKeys(std::vector<TRef<TBaseKey>>& keys) = 0;

    std::vector<TRef<TBaseKey>> Keys;
    std::vector<TRef<TBaseProp>> Props;
    bool KeysMade = false;
    bool PropsMade = false;
};

class TRootTemplate : public TBaseTemplate {
public:
    void Dispose() override;
    virtual UnicodeString GetName() = 0;
    virtual UnicodeString GetAuthor() = 0;
    virtual UnicodeString GetGUID() = 0;
    virtual UnicodeString GetSubtype() = 0;
    TStringList* GetStrings();  // made on first call
    virtual UnicodeString GetAspect() = 0;
    virtual UnicodeString GetComment() = 0;
    virtual bool IsAutoTime() { return false; }

private:
    TStringList* Strings = nullptr;
};

class TKovTemplate : public TRootTemplate {
public:
    explicit TKovTemplate(const UnicodeString& fileName) { SetFileName(fileName); }
    UnicodeString FileName;  // stored with "\" separators
    void SetFileName(const UnicodeString& fileName);

    TBaseKey* FindKey(const UnicodeString& guid) override;  // searches the slides
    virtual bool IsFixed() = 0;
    virtual int32_t GetSlideCount() = 0;
    virtual int32_t GetImageCount() = 0;
    virtual TSlideTemplate* GetNextSlide(TSlideTemplate* slide) = 0;
    virtual int32_t GetFixedImageCount() = 0;
    virtual int32_t GetRepeatImageCount() = 0;
    // The slide template for position (0-based) of a show of total slides; nil when none.
    virtual TSlideTemplate* GetSlideFor(int32_t position, int32_t total) = 0;
    virtual TSlideTemplate* GetSlide(int32_t index) = 0;
    // The style's source project (borrowed from the template); nil when it cannot be read.
    virtual TIniFile* GetProject() = 0;
};

class TSlideTemplate : public TBaseTemplate {
public:
    TSlideTemplate(TKovTemplate* owner, int32_t index) : Owner(owner), Index(index) {}
    TKovTemplate* Owner;  // not owned
    int32_t Index;

    virtual int32_t GetSlideTime() = 0;   // ms
    virtual int32_t GetEffectTime() = 0;  // transition into the slide, ms
    // The transition into the next slide of the owner; 0 for the last.
    virtual int32_t GetNextEffectTime();
    virtual bool IsRepeat() = 0;
    // Copies the section variant that best suits the picture into target; false when none does.
    virtual bool SelectSection(const TPictureInfo& picture, TIniList* target) = 0;
    virtual int32_t GetImageCount() = 0;
    virtual bool HasComment() = 0;
    // The slide's comment lines (the caller owns the list).
    virtual TStringList* GetCommentLines() = 0;
};

// The first property of template whose GUID equals guid without regard to case; nil when none.
TBaseProp* FindPropByGUID(TBaseTemplate* templ, const UnicodeString& guid);

}  // namespace kov
