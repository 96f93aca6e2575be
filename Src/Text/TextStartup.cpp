// TextStartup - the start-up steps of the text library.
#include "TextStartup.h"
#include "FCFontSubstitute.h"
#include "FTFontUtils.h"
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "qxGlyphCache.h"
#include "qxMusicIcons.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qxTextVectorizer.h"
#include "qxUnicodeTable.h"

namespace kov {

namespace {

void InitFontServices()
{
    TUnlistedObjects off;  // the services live for the whole run
    FontUtils = New<TFTFontUtils>();
}

void FinishFontServices()
{
    FontUtils.Reset();
}

void InitFontReplacer()
{
    TUnlistedObjects off;
    FontReplacer = New<TFontReplacer>();
}

void FinishFontReplacer()
{
    FontReplacer.Reset();
}


constexpr TModuleStep kTextSteps[] = {
    {"qxUnicodeTable", &InitUnicodeTableModule, &FinishUnicodeTableModule},
    {"FTFontUtils", &InitFontServices, &FinishFontServices},
    {"FCFontSubstitute", &InitFontReplacer, &FinishFontReplacer},
    // The FreeType back end: vectorizers and the font list.
    {"FTVectorizer", &InitFTVectorizerModule, &FinishFTVectorizerModule},
    {"qxGlyphCache", &InitGlyphCacheModule, &FinishGlyphCacheModule},
    {"qxMusicIcons", &InitMusicIconsModule, &FinishMusicIconsModule},
};

}  // namespace

std::span<const TModuleStep> TextModuleSteps()
{
    return kTextSteps;
}

}  // namespace kov
