// qxHeadlessRun - what a headless run leaves behind.
#include "qxHeadlessRun.h"
#include "CacheConvertor.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <string>

namespace kov {

THeadlessRecorder::~THeadlessRecorder()
{
    Close();
}

bool THeadlessRecorder::Open(const UnicodeString& folder, bool writeFrames,
                             UnicodeString& error)
{
    Close();
    FCount = 0;
    FWriteFrames = writeFrames;
    FFolder = folder;
    if (folder.empty() || (!DirectoryExists(folder) && !ForceDirectories(folder))) {
        error = u"cannot make the folder " + folder;
        return false;
    }
    const std::string csv = UnicodeToUTF8(ConcatPath(folder, u"frames.csv"));
    FCsv = std::fopen(csv.c_str(), "wb");
    if (!FCsv) {
        error = u"cannot write " + UTF8ToUnicode(csv);
        return false;
    }
    std::fputs("frame,show_time,music_clock,wall_ms\n", FCsv);
    return true;
}

bool THeadlessRecorder::AddFrame(double showTime, double musicClock, double wallMs,
                                 TBitmap* frame, UnicodeString& error)
{
    if (!FCsv) {
        error = u"no output folder";
        return false;
    }
    if (FWriteFrames) {
        const UnicodeString file = ConcatPath(FFolder, FrameFileName(FCount));
        try {
            auto stream = New<TFileStream>(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                           CREATE_ALWAYS);
            if (!WriteBitmapAsBmp(frame, stream.Get())) {
                error = u"frame " + IntToStr(FCount) + u" has no picture a BMP file can hold";
                return false;
            }
        } catch (const std::exception&) {
            error = u"cannot write " + file;
            return false;
        }
    }
    std::fprintf(FCsv, "%d,%.3f,%.3f,%.3f\n", int(FCount), showTime, musicClock, wallMs);
    ++FCount;
    return true;
}

void THeadlessRecorder::Close()
{
    if (FCsv)
        std::fclose(FCsv);
    FCsv = nullptr;
}

UnicodeString THeadlessRecorder::FrameFileName(int32_t index)
{
    return u"frame_" + IntToStrPad(index, 5, u'0') + u".bmp";
}

int32_t THeadlessRecorder::ExitCodeOf(int32_t wanted, int32_t got, UnicodeString& reason)
{
    if (wanted <= 0 || got >= wanted)
        return 0;
    reason = IntToStr(got) + u" of " + IntToStr(wanted) + u" frames came";
    return 1;
}

}  // namespace kov
