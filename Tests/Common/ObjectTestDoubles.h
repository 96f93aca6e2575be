// Test doubles of the object tree's seams: a drawer that records every call with its
// arguments, and a file accessor over a folder that counts what is asked of it.
#pragma once
#include "DrawItems.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qyFileStream.h"
#include "qyStringUtils.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kov::test {

// One call the drawer saw.
struct TDrawCall {
    std::string Kind;  // "item", "draw", "bitmap", "box", "prepare", "layer", "endlayer",
                       // "composelayer"
    TDrawItem* Item = nullptr;
    TImage* Image = nullptr;
    TVec3F Origin{0, 0, 0};
    TPointF Anchor{0, 0};
    TVec3F AxisX{0, 0, 0}, AxisY{0, 0, 0};
    TBitmapDrawParams Bitmap;
    TBoxDrawParams Box;
    int32_t Alpha = 0;
    TDrawView View;
};

// Records every call; DrawItem and DrawWithEffects draw the item into it.
class TRecordingDrawer : public TDrawer {
public:
    bool Active = true;
    bool Layers = false;  // BeginLayer answers this
    std::vector<TDrawCall> Calls;

    TRecordingDrawer() { FCurrentView.SceneSize = {1920, 1080}; }

    bool IsActive() override { return Active; }
    bool DrawItem(TDrawItem* item, const TDrawView& view) override
    {
        TDrawCall c;
        c.Kind = "draw";
        c.Item = item;
        c.View = view;
        Calls.push_back(c);
        const TDrawView saved = FCurrentView;
        FCurrentView = view;
        const bool drew = item->Draw(*this);
        FCurrentView = saved;
        return drew;
    }
    bool DrawWithEffects(TDrawItem* item) override
    {
        TDrawCall c;
        c.Kind = "item";
        c.Item = item;
        Calls.push_back(c);
        return item->Draw(*this);
    }
    TRect GetContentRect() override { return {0, 0, 1920, 1080}; }
    void ReportQuad(TVec3F, TPointF, TVec3F, TVec3F, const TRectF&) override {}
    void DrawBitmap(TImage* image, TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                    const TBitmapDrawParams& params) override
    {
        TDrawCall c;
        c.Kind = "bitmap";
        c.Image = image;
        c.Origin = origin;
        c.Anchor = anchor;
        c.AxisX = axisX;
        c.AxisY = axisY;
        c.Bitmap = params;
        Calls.push_back(c);
    }
    void DrawBox(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                 const TBoxDrawParams& params) override
    {
        TDrawCall c;
        c.Kind = "box";
        c.Origin = origin;
        c.Anchor = anchor;
        c.AxisX = axisX;
        c.AxisY = axisY;
        c.Box = params;
        Calls.push_back(c);
    }
    void PrepareBitmap(TImage* image, const TBitmapDrawParams& params) override
    {
        TDrawCall c;
        c.Kind = "prepare";
        c.Image = image;
        c.Bitmap = params;
        Calls.push_back(c);
    }
    bool BeginLayer() override
    {
        if (!Layers)
            return false;
        Add("layer");
        return true;
    }
    void EndLayer() override { Add("endlayer"); }
    void Add(const char* kind)
    {
        TDrawCall c;
        c.Kind = kind;
        Calls.push_back(c);
    }
    void DrawLayer(int32_t alpha) override
    {
        TDrawCall c;
        c.Kind = "composelayer";
        c.Alpha = alpha;
        Calls.push_back(c);
    }

    // The calls of one kind, in order.
    std::vector<TDrawCall> Of(const std::string& kind) const
    {
        std::vector<TDrawCall> out;
        for (const TDrawCall& c : Calls)
            if (c.Kind == kind)
                out.push_back(c);
        return out;
    }
    // The kinds in order, joined by " ".
    std::string Kinds() const
    {
        std::string s;
        for (const TDrawCall& c : Calls)
            s += (s.empty() ? "" : " ") + c.Kind;
        return s;
    }
};

// An accessor over a folder: names are file names inside it; every question is logged.
// Extra pictures may be put in by name.
class TFolderAccessor : public TFileAccessorIntf {
public:
    explicit TFolderAccessor(const std::u16string& folder) : Folder(folder) {}

    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        Streams.push_back(name);
        if (name.empty())
            return nullptr;
        return OpenFileStreamRead(name[0] == u'/' ? name : Folder + u"/" + name);
    }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        Images.push_back(name);
        auto it = Pictures.find(name);
        if (it != Pictures.end())
            return it->second;
        if (name.empty())
            return nullptr;
        return LoadImageFromFile(Folder + u"/" + name);
    }
    int32_t ImageAsks(const UnicodeString& name) const
    {
        int32_t n = 0;
        for (const auto& s : Images)
            n += s == name;
        return n;
    }

    std::u16string Folder;
    std::map<UnicodeString, TRef<TImage>> Pictures;
    std::vector<UnicodeString> Streams;
    std::vector<UnicodeString> Images;
};

}  // namespace kov::test
