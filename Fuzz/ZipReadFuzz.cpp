// Fuzz target: the zip reader on any bytes. The directory is read (or rebuilt by the rescue
// scan), every entry is extracted with a password at hand, and some inputs are also updated in
// place (the first entry deleted, one added). Errors of the system are answers; a crash, a
// sanitizer report or an allocation of a lying size is a finding.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxArchive.h"
#include "qxStream.h"
#include "qyZipArchiver.h"
#include <cstdint>
#include <cstring>

namespace {

// What PutData takes of one entry at most: enough to pass every code path.
constexpr int64_t kFuzzEntryBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto stream = fuzz::FuzzStream(data, size);
    auto cb = New<TDefaultCallBack>();
    // Errors are reported and the extraction goes on, so that every entry is read.
    cb->OnDataError = [](TDefaultCallBack&, const UnicodeString&) {};
    cb->OnHeaderError = [](TDefaultCallBack&, const UnicodeString&) {};
    cb->OnPutData = [](TDefaultCallBack& sender, TStream& s) {
        uint8_t buf[65536];
        int64_t left = std::min<int64_t>(sender.Item->Size, kFuzzEntryBytes);
        while (left > 0) {
            const int32_t got = s.Read(buf, int32_t(std::min<int64_t>(left, sizeof buf)));
            if (got <= 0)
                break;
            left -= got;
        }
    };
    cb->OnGetData = [](TDefaultCallBack&, TStream& s) {
        const uint8_t text[] = "added by the fuzzer";
        s.Write(text, int32_t(sizeof text));
    };
    auto zip = New<TZipArchive>();
    zip->SetStream(stream.Get());
    zip->CallBack = cb.Get();
    zip->SetPassword(u"secret");
    try {
        zip->Open();
        zip->Select();
        zip->Extract();
    } catch (const TCommonException&) {
        return 0;
    }
    if (size > 0 && (data[0] & 1)) {
        try {
            if (TArchItem* first = zip->GetItem(0))
                first->Delete();
            zip->AddItem(u"fuzz\\added.txt", 20);
            zip->Update(data[0] & 2 ? 0 : 3);
        } catch (const TCommonException&) {
        }
    }
    return 0;
}
