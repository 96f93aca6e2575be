// StylePageHelper - the Styles page of the styles dialog.
#include "StylePageHelper.h"
#include "ProgramTypes.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControls.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qyFileUtils.h"
#include <algorithm>

namespace kov {

namespace {

UnicodeString StoreIndexPath(const UnicodeString& folder)
{
    UnicodeString path = IncludeTrailingBackslash(folder) + u"styles.ini";
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

}  // namespace

TFrameStyleHelper::TFrameStyleHelper(TFrameControl* host, const UnicodeString& buttonsFolder,
                                     const UnicodeString& versionText)
    : Host(host), ButtonsFolder(buttonsFolder), VersionText(versionText)
{
    StyleOptions = New<TIniFile>();
    Host->GetEvents()->Add(fcUpdate, this);
    Container = HandToParent(new TFrameControl(Host->CreateChildFrame()), u"container");
    Container->GetEvents()->Add(fcResize, this);

    TKovProgram* program = GetKovProgram();
    const UnicodeString builtIn = program->GetBuiltinSlideStylesFolder();
    const UnicodeString user = program->GetUserSlideStylesFolder();
    BuiltInStore = New<TKOVStyleStorage>(
        SameFileName(IncludeTrailingBackslash(builtIn), IncludeTrailingBackslash(user))
            ? UnicodeString()
            : StoreIndexPath(builtIn));
    UserStore = New<TKOVStyleStorage>(StoreIndexPath(user));
    UserStore->ReadOnly = false;
    for (TKOVStyleStorage* store : {BuiltInStore.Get(), UserStore.Get()}) {
        store->ButtonsFolder = ButtonsFolder;
        store->VersionText = VersionText;
    }

    Background = CreateFramePanel(Container->CreateChildFrame(), u"background");
    Host->GetEvents()->Add(fcResize, this);
    Relayout();
    Ready = true;
}

void TFrameStyleHelper::Dispose()
{
    Destroying = true;
    BuiltInStore = nullptr;
    UserStore = nullptr;
    StyleOptions = nullptr;
    Pictures.clear();
    TEventHandler::Dispose();
}

void TFrameStyleHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Destroying)
        return;
    if (sender == Host && code == fcResize)
        Relayout();
    (void)param;
}

void TFrameStyleHelper::Relayout()
{
    const int32_t w = Host->Width(), h = Host->Height();
    Container->SetBoundsRect({0, 0, w, h});
    Background->SetBoundsRect({0, 0, w, h});
}

void TFrameStyleHelper::ClearPictures() { Pictures.clear(); }

TPictureInfo TFrameStyleHelper::GetPicture(int32_t index) const
{
    if (index < 0 || index >= GetPictureCount())
        return {};
    return Pictures[size_t(index)];
}

}  // namespace kov
