// ControlsSeam - what the control library asks of the program that uses it: the file dialog
// its dialog requests run, and the pieces tests and benchmarks put in place of the library's
// own (the boxes of the file dialog, the fonts of the font list and the symbol grid, the
// lists' theme).
//
// The program's wiring installs it once at start-up (ControlsSeam().Install); it is optional:
// without it every member keeps the default written beside it (no file dialog runs: each is
// cancelled). Installed before the modules start; read on the main thread, and by the symbol
// grid's loader thread (SymbolFontCheck).
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TControlStyles;
class TFontSource;
class TFormServices;
class TListTheme;
class TSaveDialog;
struct TFontParams;

// Measures one character at font: its advance width and the font's line height, in pixels.
// False when it cannot be measured. Called on the worker only.
using TGlyphMeasure =
    std::function<bool(char16_t code, const TFontParams& font, double& advance, double& height)>;
// Makes the worker's own measurer (called on the worker when it starts).
using TGlyphMeasurerFactory = std::function<TGlyphMeasure()>;
// Makes the list theme of a style set (a new object).
using TListThemeFactory = TRef<TListTheme> (*)(TControlStyles* styles);

struct TControlsSeam {
    // Runs a file dialog over its Owner: true when the user chose; then Files holds the chosen
    // paths, FileName the first and FilterIndex the filter shown last. Cancelled: false,
    // nothing changed. Default (empty): no dialog runs, every file dialog is cancelled.
    std::function<bool(TSaveDialog& dialog)> FileDialogRunner = {};
    // The frame file dialog's question (Yes = 0, No = 1) or notice (answer 0) over owner.
    // Default (empty): the library's message box with the program's title.
    std::function<int32_t(TFormServices* owner, const UnicodeString& text, bool question)>
        FileDialogMessage = {};
    // The font list's source for rows of rowHeight pixels. Default (empty): a source over the
    // installed families.
    std::function<TRef<TFontSource>(int32_t rowHeight)> FontSourceFactory = {};
    // Whether a font family may fill the symbol grid. Default (empty): IsSymbolFontAvailable.
    std::function<bool(const UnicodeString& family)> SymbolFontCheck = {};
    // The measurer the symbol grids' loaders use. Default (empty):
    // FontServicesGlyphMeasurer().
    TGlyphMeasurerFactory SymbolGlyphMeasurer = {};
    // Makes the lists' theme of a style set. Default (null): the library's own
    // (CreateListTheme: the gradient theme on light styles, the plain one on dark).
    TListThemeFactory ListThemeFactory = nullptr;
};

// The installed controls seam.
TSeamSlot<TControlsSeam>& ControlsSeam();

}  // namespace kov
