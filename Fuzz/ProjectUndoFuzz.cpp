// Fuzz target: a project bound to fuzzed INI text. Reads its options and times, takes undo
// states around a change, undoes and redoes, and edits the timing. A damaged document may be
// refused with a project error; nothing may crash, hang, overflow or allocate what a count
// claims. Then the undo's own reader: the varint and name-list decoders on the bytes, and a
// history driven by the bytes (edits, saves, moves) checked against whole-document copies,
// whose state file is then damaged by the bytes: a move over it either works or raises a
// stream error and leaves the document as it was.
#include "KovDocShowKeys.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxIniUndoUtils.h"
#include "qxTemplateIniUtils.h"
#include "qyTypes.h"
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxSlidesTouched = 64;

std::vector<int32_t> Durations(kov::TSlides* slides)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        v.push_back(slides->GetItem(i)->GetDuration());
    return v;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto p = New<TKovProject>();
    p->Document()->LoadFromStream(fuzz::FuzzStream(data, size).Get());
    (void)p->ReadString(u"::AspectRatio:");
    (void)p->ReadString(u"::opt_bcolorStyle:0");
    (void)p->ReadString(u":virt:screenmodevirt:");
    (void)p->ReadOptionList(DocKey::NavButton, DocKey::NavButtonCount);
    (void)LangKeyToText(p->ReadString(u"::projectname:"));
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    try {
        undo->SaveState();
    } catch (const EKovProjectError&) {
        return;  // a slide count without its sections
    }
    TSlides* slides = p->Slides;
    const std::vector<int32_t> first = Durations(slides);
    if (slides->GetShowLength() < 0 && slides->GetCount() > 0 &&
        slides->GetItem(0)->GetDuration() >= 0)
        fuzz::FuzzFail("negative show length from durations read back");
    const int32_t n = std::min(slides->GetCount(), kMaxSlidesTouched);
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = slides->GetItem(i);
        (void)s->GetStartTime();
        (void)s->GetFullDuration();
        (void)s->ReadString(u"::Pers_EndAction:");
        (void)s->UsesDefaultTransition();
    }
    // A change: the first slide gets a new duration, the last goes, one is added.
    if (slides->GetCount() > 0) {
        slides->GetItem(0)->SetDuration(1234);
        slides->SetAllSelected(false);
        slides->GetItem(slides->GetCount() - 1)->SetSelected(true);
        slides->DeleteSelected();
    }
    slides->AddNew(false)->SetDuration(777);
    undo->MarkAllSlidesChanged();
    undo->MarkOptionsChanged();
    try {
        undo->SaveState();
    } catch (const EKovProjectError&) {
        return;
    }
    const std::vector<int32_t> second = Durations(slides);
    try {
        if (!undo->Undo())
            fuzz::FuzzFail("no step back after two states");
        if (Durations(slides) != first)
            fuzz::FuzzFail("undo did not bring back the first state's slides");
        if (!undo->Redo())
            fuzz::FuzzFail("no step forward after undo");
        if (Durations(slides) != second)
            fuzz::FuzzFail("redo did not bring back the second state's slides");
    } catch (const EKovProjectError&) {
        fuzz::FuzzFail("a state the project wrote itself was refused");
    }
    slides->SetAllSelected(true);
    slides->EqualizeDurations(false, 0);
    slides->ShiftSelected(500);
    int32_t target = 0;
    slides->MoveSelected(target);
    (void)slides->InsertTimeMark(10);
}

void DecodeAll(const uint8_t* data, size_t size)
{
    using namespace kov;
    const int32_t limit = int32_t(std::min<size_t>(size, 1 << 20));
    for (int32_t pos = 0; pos < limit;) {
        int32_t at = pos;
        int32_t v32 = 0;
        int64_t v64 = 0;
        if (DecodeVarint32(data, at, limit, v32) && (v32 < 0 || v32 > kMaxVarint32Value))
            fuzz::FuzzFail("32-bit varint out of range");
        at = pos;
        if (DecodeVarint64(data, at, limit, v64) && (v64 < 0 || at - pos > kMaxVarint64Bytes))
            fuzz::FuzzFail("64-bit varint out of range");
        pos = at > pos ? at : pos + 1;
    }
    std::vector<TByteString> names;
    int32_t consumed = 0;
    if (DecodeSectionNames({data, size_t(limit)}, 4096, names, consumed) ==
            TNameListResult::Done &&
        (consumed > limit || names.size() > 4096))
        fuzz::FuzzFail("name list read past its bytes");
}

bool DropUndoIds(std::span<const uint8_t> name, int32_t level)
{
    return level == 0 && name.size() == 6 && std::memcmp(name.data(), "undoid", 6) == 0;
}

std::string TextOf(kov::TIniFile* doc)
{
    auto saver = kov::New<kov::TBytesTextSaver>();
    kov::WriteIniFiltered(saver.Get(), doc, &DropUndoIds);
    saver->Finish();
    const kov::TByteString t = saver->Text();
    return std::string(reinterpret_cast<const char*>(t.Data()), size_t(t.Length()));
}

// The bytes as a program: the first part (up to a 0xFF byte) is the document, the rest
// steps of a history.
void History(const uint8_t* data, size_t size)
{
    using namespace kov;
    const uint8_t* end = data + size;
    const uint8_t* split = std::find(data, end, uint8_t(0xFF));
    auto doc = New<TIniFile>();
    doc->LoadFromStream(fuzz::FuzzStream(data, size_t(split - data)).Get());
    auto undo = CreateIniUndo(true, doc.Get());
    std::vector<std::string> states;
    int32_t current = -1;
    std::vector<TIniSection*> pending;
    const uint8_t* p = split == end ? end : split + 1;
    auto next = [&]() -> uint32_t { return p < end ? *p++ : 0; };
    auto section = [&](uint32_t k) -> TIniSection* {
        const int32_t n = TObjectList::GetCount(doc->SectionList());
        return n ? doc->SectionList()->GetSection(int32_t(k % uint32_t(n))) : nullptr;
    };
    constexpr int32_t kMaxSteps = 400;
    for (int32_t step = 0; step < kMaxSteps && p < end; ++step) {
        const uint32_t op = next() % 9;
        const uint32_t arg = next();
        TIniSection* s = section(arg);
        switch (op) {
        case 0:
            if (s) {
                TIniList::WriteString(s, u"k" + IntToStr(int32_t(arg % 3)), IntToStr(step));
                pending.push_back(s);
            }
            break;
        case 1:
            if (s)
                s->SetName(u"S" + IntToStr(int32_t(next() % 12)));
            break;
        case 2:
            if (s)
                doc->Insert(section(next())->Index(), s);
            break;
        case 3: {
            auto* made = new TIniSection();
            if (s && (arg & 1))
                made->Assign(s);
            if (s && (arg & 1) && std::find(pending.begin(), pending.end(), s) != pending.end())
                pending.push_back(made);
            doc->Add(made);
            made->SetName(u"S" + IntToStr(int32_t(arg % 12)));
            break;
        }
        case 4:
            if (s) {
                pending.erase(std::remove(pending.begin(), pending.end(), s), pending.end());
                Free(s);
            }
            break;
        case 5:
            undo->SaveState(pending);
            states.resize(size_t(current + 1));
            states.push_back(TextOf(doc.Get()));
            ++current;
            pending.clear();
            break;
        default: {
            if (states.empty())
                break;
            const int32_t to = op == 6   ? current - 1
                               : op == 7 ? current + 1
                                         : int32_t(arg % uint32_t(states.size()));
            if (undo->GoToState(to, pending)) {
                current = to;
                pending.clear();
                if (TextOf(doc.Get()) != states[size_t(to)])
                    fuzz::FuzzFail("a state came back different");
            }
            break;
        }
        }
    }
    // The state file damaged by the bytes left over: a move works or raises, never half.
    if (states.size() < 2)
        return;
    TMemoryStream* file = static_cast<TMemoryStream*>(undo->Stream());
    undo->GoToState(0, {});  // everything stored
    undo->GoToState(int32_t(states.size()) - 1, {});
    const std::string before = TextOf(doc.Get());
    const int32_t at = undo->GetCurrentState();
    while (p + 2 < end && file->GetSize() > 0) {
        const uint32_t where = (next() << 8 | next()) % uint32_t(file->GetSize());
        if (where % 7 == 0)
            file->SetSize(where);
        else
            file->Data()[where] ^= uint8_t(next() | 1);
    }
    try {
        undo->GoToState(0, {});
    } catch (const EStreamError&) {
        if (undo->GetCurrentState() != at || TextOf(doc.Get()) != before)
            fuzz::FuzzFail("a refused move changed the document");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program object's folders go to a private place.
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    DecodeAll(data, size);
    History(data, size);
    return 0;
}
