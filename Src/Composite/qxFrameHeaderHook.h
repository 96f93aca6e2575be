// qxFrameHeaderHook - the program-wide maker of column headers, so the framework and lower
// libraries can ask for a header that a later library provides.
//
// Filled at start-up by the control library; nil until then (callers then make no header).
// Main thread only; the parent frame's control owns the header made.
#pragma once

namespace kov {

class TDrawFrame;
class TFrameControl;

using TFrameHeaderFactory = TFrameControl* (*)(TDrawFrame* parent);
extern TFrameHeaderFactory FrameHeaderFactory;

}  // namespace kov
