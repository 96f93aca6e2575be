// qxXMLTemplates - "style.xml": the XML form of a slide style, read into the style model.
//
// A style file's "template" element says what the style is called and how the slides of its
// source project ("source.kov" beside it) are used: which sections make each slide template,
// which repeat, which aspect each section variant suits, which project values a build
// substitutes and which properties the user edits. The objects read the element tree on
// demand; the slide list, image counts and repeat bounds are computed, with the source project
// loaded, on the first question about slides. Main thread (or the worker that owns the style).
#pragma once
#include "KovShowModel.h"
#include "qxTemplates.h"

namespace kov {

class TKOVEffectManager;
class TXMLElement;
class TXMLSlideTemplate;

class TXMLKOVTemplate : public TKovTemplate {
public:
    // With owns the style takes over the caller's reference to element.
    TXMLKOVTemplate(TXMLElement* element, const UnicodeString& fileName, bool owns);
    void Dispose() override;

    TXMLElement* Element = nullptr;  // the "template" element
    bool OwnsElement = false;
    // Slides before the first repeatable one, and fixed slides after the last (0 when none
    // repeats).
    int32_t GetFirstRepeat();
    int32_t GetTailCount();

    UnicodeString GetName() override;
    UnicodeString GetAuthor() override;
    UnicodeString GetGUID() override;
    UnicodeString GetSubtype() override;
    UnicodeString GetAspect() override;
    // The "comment" attribute with its "&#x" escapes decoded; the raw text when an "&" in it
    // starts no complete escape.
    UnicodeString GetComment() override;
    bool IsAutoTime() override;
    bool IsFixed() override;
    int32_t GetSlideCount() override;
    int32_t GetImageCount() override;
    TSlideTemplate* GetNextSlide(TSlideTemplate* slide) override;
    int32_t GetFixedImageCount() override;
    int32_t GetRepeatImageCount() override;
    // Opening slides by position, the middle cycling, and the last TailCount positions of the
    // show taking the closing slides in order.
    TSlideTemplate* GetSlideFor(int32_t position, int32_t total) override;
    TSlideTemplate* GetSlide(int32_t index) override;
    TIniFile* GetProject() override;
    // The source project's times as its loader read them (nil without a project): a slide's
    // time is taken from them, never from the project's "Times" again.
    const TShowModel* GetProjectShow();
    // The transition set over the project (made on first use); nil without a project.
    TKOVEffectManager* GetTransitions();
    // A style of the same file over copies of the element and of the source project as read
    // so far: a build on another thread may use it while this one stays with its owner.
    TRef<TXMLKOVTemplate> CopyForBuild();

protected:
    bool CreateProps(std::vector<TRef<TBaseProp>>& props) override;
    bool CreateKeys(std::vector<TRef<TBaseKey>>& keys) override { return false; }

private:
    // The slide list, its image counts and repeat bounds need the source project: they are
    // made on the first question about slides, so listing a store reads only its style files.
    void MakeSlides();
    std::vector<TRef<TXMLSlideTemplate>> Slides;
    bool SlidesMade = false;
    int32_t FirstRepeat = 0;
    int32_t TailCount = 0;
    TRef<TIniFile> Project;
    TRef<TShowModel> ProjectShow;  // over Project
    TRef<TKOVEffectManager> Transitions;
    bool ProjectTried = false;
};

class TXMLSlideTemplate : public TSlideTemplate {
public:
    TXMLSlideTemplate(TXMLElement* element, TXMLKOVTemplate* owner, int32_t index);

    TXMLElement* Element;  // the "slide" element, borrowed from the owner's tree
    int32_t ImageCount = 0;

    int32_t GetSlideTime() override;
    int32_t GetEffectTime() override;
    int32_t GetNextEffectTime() override;
    bool IsRepeat() override;
    bool SelectSection(const TPictureInfo& picture, TIniList* target) override;
    int32_t GetImageCount() override { return ImageCount; }
    bool HasComment() override;
    TStringList* GetCommentLines() override;
    // The section of the first "sectionlink" that the project holds; nil when none does.
    TIniList* GetLinkedSection();

protected:
    bool CreateProps(std::vector<TRef<TBaseProp>>& props) override;
    bool CreateKeys(std::vector<TRef<TBaseKey>>& keys) override;

private:
    TXMLKOVTemplate* XMLOwner() const { return static_cast<TXMLKOVTemplate*>(Owner); }
    int32_t EffectTimeOfSlide(int32_t delta);
};

class TXMLKey : public TBaseKey {
public:
    explicit TXMLKey(TXMLElement* element);
    TXMLElement* Element;  // borrowed
    int32_t GetOffset() override;
    UnicodeString GetFields() override;
    int32_t GetSubfield() override;
    UnicodeString GetGUID() override;
    UnicodeString GetName() override;
};

class TXMLProp : public TBaseProp {
public:
    explicit TXMLProp(TXMLElement* element);
    TXMLElement* Element;  // borrowed
    UnicodeString GetGUID() override;
    UnicodeString GetSubtype() override;
    UnicodeString GetCaption() override;
    UnicodeString GetFields() override;
    UnicodeString GetMeasure() override;
    UnicodeString ReadAttribute(const UnicodeString& name) override;
};

// What reading a style's source project hands to the project reader: the program's buttons
// folder and version text (set at start-up).
extern UnicodeString StyleButtonsFolder;
extern UnicodeString StyleVersionText;

// Reads a style file (macros and either separator allowed); nothing when it cannot be opened
// or parsed or has no top-level "template" element. The caller owns the result.
TRef<TXMLKOVTemplate> LoadXMLTemplate(const UnicodeString& fileName);

// The "&#x" escapes of text decoded; the text as it stands when an "&" starts no complete one.
UnicodeString DecodeStyleComment(const UnicodeString& text);
// Sets an attribute from plain text: the characters the reader would take for markup are
// stored as references, so any typed name reads back as typed.
void SetTextAttribute(TXMLElement* element, const UnicodeString& name, const UnicodeString& text);
// Writes element (a "template" tree) to the file, replacing it. Raises the file errors.
void WriteStyleXML(TXMLElement* element, const UnicodeString& fileName);
// A stored name (macros, either separator) as a native path.
UnicodeString StylePathToNative(const UnicodeString& name);

}  // namespace kov
