// UnitMainSound - the main window's soundtrack export command.
#include "UnitMain.h"
#include "KovDocShowKeys.h"
#include "KovProjectDialogs.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovAudioExport.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "KovShowModel.h"
#include "qxIni.h"
#include "qxFileNameUtils.h"
#include <cmath>
#include <string_view>

namespace kov {

namespace {

// Until the timeline tells it: the length of the mixed soundtrack of the written document
// (0 when it has no sound).
int32_t MeasureSoundtrack(TIniFile* doc)
{
    TRef<TKovAudioSource> mix = BuildSoundtrackSource(ShowModelOf(doc).Get(), 44100, nullptr);
    return mix ? int32_t(std::lround(mix->DurationMs)) : 0;
}

}  // namespace

void TMainFrame::ExportSoundtrack()
{
    if (!FProject)
        return;
    auto doc = New<TIniFile>();
    WriteProjectIni(doc.Get(), u"", u"Save", 5, FProject.Get());
    if (!SoundExporter)
        SoundExporter = new TKovAudioExport();
    const UnicodeString name = CleanFileName(ReadDoc(FProject.Get(), DocKey::ProjectName));
    const int32_t length = SoundtrackLength ? SoundtrackLength() : MeasureSoundtrack(doc.Get());
    SoundExporter->Run(FormServices, length > 0, SlidePanelHost ? SlidePanelHost : this, name,
                       doc.Get());
}

}  // namespace kov
