// qxWizardBuilder - one style and the user's pictures built into a project document.
//
// The builder lays a style's slide templates out over a list of pictures (Prepare) and writes
// a complete project into a given document (Build): "Main" and "Times" from the style's
// source, one "Slide" section per slide with the pictures filled in, the style's own media
// pointed at its folder, key points moved to the new times, the user's property values
// substituted, shared video clips and the style's transitions. Loading the result as a
// project is the caller's business; the style's own music is never copied. One thread at a
// time: the style it builds with must not be used elsewhere while it builds (the worker gives
// each build its own copy of the style).
#pragma once
#include "SysObj.h"
#include "qxStyleUtilsEx.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TBaseKey;
class TIniFile;
class TIniItem;
class TIniList;
class TIniObject;
class TKovTemplate;
class TSlideTemplate;
class TWizardBuilder;

class TWizardObject : public TRefObject {
public:
    // The request identifier the worker gives a build; empty otherwise.
    UnicodeString Identifier;
    // Answers a property group by name before the object's own look-up; unset: none.
    std::function<TIniItem*(const UnicodeString& name)> PropertiesLookup;

    // The look-up's answer for name; nil when the look-up is unset (borrowed).
    virtual TIniItem* GetProperties(const UnicodeString& name);
};

class TWizardSlide : public TWizardObject {
public:
    TWizardSlide(TWizardBuilder* builder, TSlideTemplate* templ, int32_t firstPicture);
    void Dispose() override;

    TWizardBuilder* Builder;   // not owned
    TIniList* Props = nullptr; // the builder's Props section "Slide" + Index
    TSlideTemplate* Template;  // borrowed from the builder's style
    int32_t Index = 0;         // the number of slides that existed when it was made
    int32_t FirstPicture = 0;  // the picture of "ImageIndex" 1
    // Times in ms (see the builder's comment).
    int32_t Duration = 0;
    int32_t TransitionIn = 0;
    int32_t NextTransition = 0;

    // The look-up's answer, else the object block of that name in the slide's property
    // section, made with type "properties" when missing.
    TIniItem* GetProperties(const UnicodeString& name) override;
};

class TWizardBuilder : public TWizardObject {
public:
    // With addStyle the style is added (a nil style: the program-wide default style, when
    // there is one) and its GUID written as "TemplateGUID".
    TWizardBuilder(TKovTemplate* style, bool addStyle);
    void Dispose() override;

    bool Prepared = false;
    std::vector<TPictureInfo> Pictures;
    TRef<TIniFile> Props;  // the property values of the build (see GetProperties)
    std::vector<TRef<TKovTemplate>> Styles;
    std::vector<TRef<TWizardSlide>> Slides;
    double ScaleTime = 1.0;  // every time taken from a style is multiplied by it
    int32_t TailTime = 0;    // the transition after the last slide when key points move
    bool HasScreenSize = false;
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    // Called after each slide of the first two passes of Build; setting stop ends the build.
    std::function<void(TWizardBuilder* builder, bool& stop)> OnProgress;
    // Without pictures a style whose templates do not repeat lays out no slide; set, it lays
    // out each template once (a theme's closing style shows when the pictures ran out).
    bool OnePassWithoutPictures = false;
    // Makes the GUIDs the build writes; unset: random ones. Tests inject a counter.
    std::function<UnicodeString()> NewGuid;

    int32_t PictureCount() const { return int32_t(Pictures.size()); }
    bool AddStyle(TKovTemplate* style);
    // Both reset a prepared builder first.
    void AddPicture(const TPictureInfo& picture);
    // count entries: the array's entries while there are any, then with fill a picture named
    // "EffectResource:" and the 1-based position, else an empty entry.
    void AddPictures(const std::vector<TPictureInfo>& pictures, int32_t count, bool fill);
    // No pictures, no slides, empty property document, not prepared.
    void Reset();
    void SetScaleTime(double scale);  // ignored when prepared
    void SetScreenSize(int32_t width, int32_t height);
    TKovTemplate* GetStyle(int32_t index) const;  // nil outside
    int32_t GetSlideCount() const { return Prepared ? int32_t(Slides.size()) : 0; }
    TWizardSlide* GetSlide(int32_t index) const;  // nil unless prepared
    // The sum of the template slide times plus their next transitions, minus the transition
    // into every slide but the first; 0 unless prepared. Meant for ScaleTime 1.
    int32_t GetTotalTime() const;
    // The picture at index and true; outside the list false and the no-image picture.
    bool GetPicture(int32_t index, TPictureInfo& picture) const;
    // The object block of that name in "Main" of Props (type "properties", made when
    // missing), unless the look-up answers.
    TIniItem* GetProperties(const UnicodeString& name) override;
    // Lays the slides out over the pictures; nothing when prepared already or without styles.
    virtual void Prepare(int32_t tailTime);
    // Writes the project into target; false without slides written when not prepared,
    // without a style or for a style source older than minor version 34; false with the
    // slides written so far when OnProgress stops it.
    virtual bool Build(TIniFile* target);
    // Clears group and writes "propvalue0", "propvalue1", ... from values; false (nothing
    // written) for a nil group or no values.
    static bool SetPropertyValues(TIniList* group, const std::vector<UnicodeString>& values);
    // The value of the item key is bound to; with an element index of 0 or more only that
    // element of the value as a comma-separated list (empty when the list is shorter).
    static UnicodeString GetKeyValue(TBaseKey* key);

    // Made for the builds of this unit; a random GUID text unless NewGuid is set.
    UnicodeString MakeGuid();

private:
    struct TBuild;
};

// The no-image picture for an index: "noimage:1.333" and "," index, aspect 4:3.
TPictureInfo NoImagePicture(int32_t index);

}  // namespace kov
