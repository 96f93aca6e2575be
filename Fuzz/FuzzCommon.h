// What every fuzz target shares: starting the modules it needs once, and the fuzzer's bytes as
// one of our streams.
#pragma once
#include "Startup.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <initializer_list>
#include <span>

namespace kov::fuzz {

// Starts the given module tables in order (the base table first), with no leak report and no
// live-object list: a fuzzer runs millions of inputs and checks leaks through ASan.
inline void StartFuzzing(std::initializer_list<std::span<const TModuleStep>> more = {})
{
    StartModules(BaseModuleSteps());
    for (const auto& steps : more)
        StartModules(steps);
    NoLeakReport = true;
    SetLiveObjectList(false);
}

// The input as a memory stream positioned at its start.
inline TRef<TMemoryStream> FuzzStream(const uint8_t* data, size_t size)
{
    auto s = New<TMemoryStream>();
    if (size)
        s->Write(std::span(data, size), int32_t(size));
    s->SetPosition(0);
    return s;
}

}  // namespace kov::fuzz
