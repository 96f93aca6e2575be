// KovChromakeyKeys - the key colour and tolerance of a video object as the chroma-key dialog
// reads and writes them, and the video position the dialog opens at.
//
// A key colour is stored in "Chromakey2" as red, green and blue, each an 8-bit component
// divided by 256; the older "Chromakey" (studio-range Y'CbCr) is read when present and goes on
// the next write. "ChromaDelta" is the tolerance as a fraction. Pure functions over the
// object's block; main thread (the block is the editor's).
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniList;

struct TChromaKeyValues {
    float Color[3] = {0, 0, 0};  // red, green, blue: component / 256
    float Tolerance = 0;         // 0.05 is 5 %
    friend bool operator==(const TChromaKeyValues&, const TChromaKeyValues&) = default;
};

// The tolerance an edit's text (percent) gives when it is no number.
inline constexpr float kDefaultChromaTolerance = 0.05f;

// The node's key: the older form converted when present, else "Chromakey2" (0,0,0 unless it
// holds exactly three numbers); components kept within 0..255/256, the tolerance a finite
// number not below 0 (else 0).
TChromaKeyValues ReadChromaKey(TIniList* node);
// Removes "Chromakey", writes "Chromakey2" and "ChromaDelta".
void WriteChromaKey(TIniList* node, const TChromaKeyValues& values);
// The stored form of a byte: c / 256.
float ChromaComponentOfByte(uint8_t c);
// The byte a stored component stands for: round(v x 256), at most 255 (so a key reopens as
// it was stored).
uint8_t ChromaByteOfComponent(float v);
// The tolerance of an edit's percent text: its number / 100, kDefaultChromaTolerance when it is
// no number.
float ChromaToleranceOfText(const UnicodeString& text);
// The position in the video file (ms) at show time timeMs of a clip starting at startShowMs
// that starts startVideoMs into its file and plays at speed.
double ChromakeyVideoPosition(double timeMs, double startShowMs, double startVideoMs,
                              double speed);

}  // namespace kov
