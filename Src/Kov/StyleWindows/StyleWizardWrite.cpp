// StyleWizardWrite - a new style written from the create-style wizard's answers: its
// "template" description and the trimmed copy of the source, filed by the user store.
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "qxCaseFolding.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplateIniUtils.h"
#include "qxXMLTemplates.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>

namespace kov {

namespace {

// A fresh GUID is drawn until the store has no style with it, at most 1000 times. A nil store
// accepts the first one.
UnicodeString NewTemplateGuid(TKOVStyleStorage* store)
{
    UnicodeString text;
    for (int32_t tries = 0; tries < 1000; ++tries) {
        TGUID g;
        CreateGUID(g);
        text = GUIDToString(g);
        if (!store || !store->StyleExists(text, kStyleKeyGUID))
            break;
    }
    return text;
}

}  // namespace

TRef<TXMLElement> MakeWizardTemplate(TKOVStyleStorage* store, const TStyleWizardAnswers& a)
{
    TRef<TXMLElement> t = NewNamedElement(u"template");
    TXMLElement* e = t.Get();
    SetAttribute(e, u"type", u"Slide");
    SetAttribute(e, u"guid", NewTemplateGuid(store));

    // Trimmed first: blanks around the translated default still mean the default, and a name
    // of blanks only counts as none.
    UnicodeString name = TrimStyleText(a.Name);
    // The translated default is stored as the English text, so the saved name does not depend on
    // the program's language. Only an empty name is numbered by FreeStyleName.
    if (!name.empty() &&
        SameText(name, TrimStyleText(StyleWizardText(TextToLangKey(u"My Style"), u"My Style"))))
        name = u"My Style";
    if (name.empty())
        name = FreeStyleName(store, u"My Style");
    SetTextAttribute(e, u"name", name);

    UnicodeString category = TrimStyleText(a.Category);
    // CategoryItems holds the shown texts and CategoryKeys the stored ones at the same index. The
    // first match wins; a category the user typed that matches no item is stored as typed.
    for (size_t i = 0; i < a.CategoryItems.size(); ++i)
        if (SameText(TrimStyleText(a.CategoryItems[i]), category)) {
            if (i < a.CategoryKeys.size())
                category = a.CategoryKeys[i];
            break;
        }
    SetTextAttribute(e, u"subtype", TrimStyleText(category));
    if (a.SameAspect)
        SetTextAttribute(e, u"aspect", a.AspectName);
    SetTextAttribute(e, u"author", a.Author);
    SetTextAttribute(e, u"comment", a.Note);
    SetAttribute(e, u"Icon", u"");
    SetAttribute(e, u"filename", u"");

    TXMLElement* body = e->AppendNewChild(u"body");
    // With Start 3 and Count 4 the entries are Slide3 to Slide6, each linked to the section of the
    // same name in the source copy.
    for (int32_t i = 0; i < a.Count; ++i) {
        const UnicodeString section = u"Slide" + IntToStr(a.Start + i);
        TXMLElement* slide = body->AppendNewChild(u"slide");
        SetTextAttribute(slide, u"name", section);
        SetAttribute(slide, u"settime", u"True");
        // The first FixedStart and last FixedLast slides appear once, the ones between may repeat.
        // With Count 5 and one fixed at each end, i = 0 and 4 get "False" and 1 to 3 get "True".
        const bool fixed = i < a.FixedStart || i >= a.Count - a.FixedLast;
        SetAttribute(slide, u"repeat", fixed ? u"False" : u"True");
        TXMLElement* link = slide->AppendNewChild(u"sectionlink");
        SetTextAttribute(link, u"section", section);
    }
    return t;
}

// Slides outside the range are reduced, not removed, so the chosen ones keep their section numbers
// and the template's links still fit. The caller's source is not changed.
TRef<TIniFile> MakeWizardSource(TIniFile* source, int32_t start, int32_t count)
{
    auto copy = New<TIniFile>();
    if (source)
        copy->Assign(source);
    for (int32_t n = 1; n < start; ++n)
        if (TIniSection* s = copy->FindSectionNumbered(u"Slide", n))
            KeepTransitionOnly(s);
    // Counted in 64 bits because start + count may pass the 32-bit range. The first missing number
    // ends the walk.
    for (int64_t n = int64_t(start) + count; n < INT32_MAX; ++n) {
        TIniSection* s = copy->FindSectionNumbered(u"Slide", int32_t(n));
        if (!s)
            break;
        KeepTransitionOnly(s);
    }
    // Makes sure each section named by the template exists.
    for (int32_t i = 0; i < count; ++i)
        copy->ForceSection(u"Slide" + IntToStr(start + i));
    return copy;
}

UnicodeString WriteWizardStyle(TKOVStyleStorage* store, const TShowModel* show,
                               const TStyleWizardAnswers& a)
{
    TIniFile* source = show ? show->Doc.Get() : nullptr;
    // Only a range inside the source's slides is written.
    const int32_t n = WizardSlideCount(show);
    // The last slide is computed in 64 bits: start 3 with count 4 ends at 6, which a show of 6
    // slides allows and one of 5 refuses. An empty result means nothing was saved.
    if (!store || !source || a.Start < 1 || a.Count < 1 || int64_t(a.Start) + a.Count - 1 > n)
        return {};
    TStyleWizardAnswers answers = a;
    // Each end is limited to the slide count on its own; if the two overlap, all slides are fixed.
    answers.FixedStart = std::clamp(a.FixedStart, 0, a.Count);
    answers.FixedLast = std::clamp(a.FixedLast, 0, a.Count);
    TRef<TXMLElement> element = MakeWizardTemplate(store, answers);
    TRef<TIniFile> copy = MakeWizardSource(source, a.Start, a.Count);
    // The copy keeps the source's "Times": its slides are the source's.
    if (store->SaveStyle(element.Get(), ShowModelWithTimes(copy.Get(), show->Times).Get()) != 0)
        return {};
    TXMLElement* kept = element.Detach();  // the store holds it now
    return StyleKeyFromTemplate(kept, kStyleKeyGUID);
}

}  // namespace kov
