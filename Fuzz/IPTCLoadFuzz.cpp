// Fuzz target: the IPTC reader on any bytes, as a bare dataset stream or as a JPEG. It raises
// only its documented errors, never crashes, never allocates for sizes the input cannot hold,
// and every answer can be asked for whatever it read.
//
// Bytes: a mode (even: bare datasets, odd: a JPEG), then the stream.
#include "FuzzCommon.h"
#include "VumExifIPTC.h"
#include "VumExifJpegUtils.h"
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1)
        return 0;
    auto s = fuzz::FuzzStream(data + 1, size - 1);
    auto iptc = New<TIPTCData>();
    iptc->AssumeUTF8 = data[0] & 2;
    try {
        if (data[0] & 1)
            iptc->LoadFromJPEG(*s);
        else
            iptc->LoadFromStream(*s);
    } catch (const EInvalidIPTCData&) {
    } catch (const EStreamReadError&) {
    } catch (const EInvalidJPEGHeader&) {
    }
    // Whatever stayed answers every question.
    std::vector<UnicodeString> list;
    for (uint8_t dataset : {5, 25, 40, 80, 90, 105, 116, 120})
        iptc->GetString(dataset);
    iptc->GetEnvelopeString(90);
    iptc->GetKeywords(list);
    iptc->GetPairs(80, 85, list, true);
    iptc->GetBylineValues(list);
    iptc->GetContentLocationValues(list);
    TIPTCData::FirstTrimmed(iptc->GetRepeated(80));
    iptc->GetDate(2, 55);
    iptc->GetDate(1, 70);
    iptc->ActionAdvised();
    iptc->ImageOrientation();
    iptc->Urgency();
    iptc->EnvelopePriority();
    iptc->IsEmpty();
    return 0;
}
