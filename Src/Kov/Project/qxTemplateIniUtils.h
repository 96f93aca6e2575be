// qxTemplateIniUtils - key-point times and the INI utilities of styles, themes and templates.
//
// Key points (object blocks of type "KeyPoint") keep their time relative to an origin of the
// slide's timing, so a stored slide fits a slide of other length; this module converts between
// those forms. Around it: paths and walks through object blocks, the aspect parameters of
// pictures, the reference syntax, slide times from "Times", list splitting and joining, the
// key encoding of user-made names for language files and the "##" placeholder. Not the style
// code itself. Any thread, on documents that thread owns.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;
struct TShowTimes;

inline constexpr char16_t kListSeparator = u'|';
inline constexpr char16_t kPathSeparator = u':';
inline constexpr char16_t kParamSeparator = u',';
inline constexpr char16_t kUnderscore = u'_';
inline constexpr char16_t kPlaceholder = u'#';

enum class TTemplateKeyType { ktKeyPoint, ktShadow, ktFont, ktText, ktImage, ktAutoKey };
// "KeyPoint", "Shadow", "Font", "Text", "Image", "AutoKey".
UnicodeString TemplateKeyTypeName(TTemplateKeyType type);

// A slide's timing context while key points are walked.
class TKeyPointParser : public TRefObject {
public:
    int32_t PrevEffectEnd = 0;
    int32_t NextEffectBegin = 0;
    int32_t NextEffectDuration = 0;
};

int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin,
                        int32_t nextEffectDuration);
void SetKeyPointTime(int32_t time, int32_t prevEffectEnd, int32_t nextEffectBegin,
                     int32_t nextEffectDuration, TIniList* keyPoint);
void ResetKeyPointOrigins(TIniList* node, int32_t prevEffectEnd, int32_t nextEffectBegin,
                          int32_t nextEffectDuration);
void AttachKeyPointOrigins(TIniList* node, int32_t prevEffectEnd, int32_t nextEffectBegin,
                           int32_t nextEffectDuration);

// Callback (object, stop): set stop to end the walk.
using TObjectCallback = std::function<void(TIniObject* object, bool& stop)>;
// Depth first: a block's descendants, then the block itself; returns stop.
bool ForEachObjectOfType(TIniList* node, const UnicodeString& type, const TObjectCallback& cb);
bool ForEachObject(TIniList* node, const TObjectCallback& cb);
TIniObject* FindNextObjectOfType(TIniList* node, const UnicodeString& type, TIniObject* after);
void AppendObjects(TIniList* source, TIniList* dest);
TIniItem* FindIniItemByPath(TIniList* list, const UnicodeString& path, bool force);
TIniObject* FindIniObjectByPath(TIniList* list, const UnicodeString& path);

bool ReadAspectParams(TIniList* node, double& ratio, double& value1, double& value2,
                      double& value3);
void WriteAspectParams(TIniList* node, double ratio, double value1, double value2,
                       double value3);
// Four comma-separated numbers; the values stay as they are unless exactly four parse.
bool ReadFourFloats(const UnicodeString& text, double values[4]);
bool ParseReference(const UnicodeString& text, int32_t& first, int32_t& second);
bool ParseAspectRatio(const UnicodeString& text, double& ratio);
// How long slide k (from 1) of times lasts: its end minus the end of the slide before it; 0
// past the times or where they run backwards.
int32_t GetSlideDurationFromTimes(const TShowTimes& times, int32_t k);
bool IsPlainName(const UnicodeString& text);

int32_t FindChar(const UnicodeString& text, char16_t ch);
int32_t PosCharFrom(const UnicodeString& text, char16_t ch, int32_t start);
// Fields stored at 0..high of fields (grown as needed), counted beyond.
int32_t SplitCommaFields(const UnicodeString& text, std::vector<UnicodeString>& fields,
                         int32_t high);
int32_t SplitColonFields(const UnicodeString& text, std::vector<UnicodeString>& fields,
                         int32_t high);
void SplitBarList(const UnicodeString& text, std::vector<UnicodeString>& list);
void JoinBarList(UnicodeString& text, const std::vector<UnicodeString>& list);
void TrimControls(UnicodeString& result, const UnicodeString& text);
UnicodeString TextToLangKey(const UnicodeString& text);
UnicodeString LangKeyToText(const UnicodeString& key);
UnicodeString ReplaceDoubleHash(const UnicodeString& text, const UnicodeString& value);

}  // namespace kov
