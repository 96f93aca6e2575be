#!/usr/bin/env python3
# The keys the show document library declares are named there and nowhere else: a string literal
# of one of them in another source file (the old-layout converters aside, which read the keys of
# layouts the library does not describe) is a second reader or writer that can take the file
# differently. Lists each such literal and fails when there is one.
#   document_keys.py ROOT             the check
#   document_keys.py ROOT --count N   a report: every key of the project files (the keys the
#                                     .kov files of the tree hold, the option keys and the key
#                                     fields of option specs) named as a literal in N or more
#                                     libraries, with the libraries; a nested folder counts with
#                                     the library of its parent, and another format's literal
#                                     listed below does not count, nor a word of NOT_READ
import collections
import os
import re
import subprocess
import sys

# The keys moved into the document library so far, by the part of the document they belong to.
SHOW_KEYS = ["opt_slidescount", "opt_synchpos", "opt_scr_width", "opt_scr_height", "opt_repeat",
             "opt_scr_full", "opt_syncmode", "opt_scr_unsharpamount", "opt_pausewheninactive",
             "opt_manualshow", "opt_fcp", "opt_scr_hidercolor", "opt_logo", "opt_logo_fn",
             "opt_exefn", "bstyle", "bcolor", "bcolorStyle", "bfn", "bsize", "minorversion",
             "Pers_EndAction", "PathToButtons"]
# Text objects, the keyframe numbers every object shares, the show's default comment text.
TEXT_KEYS = ["Text", "FontName", "FontStyle", "Rasterize", "Opacity", "Angle", "Zoom",
             "Comment_DefText"]
# Pictures, clips and the slides' own keys.
MEDIA_KEYS = ["ImageName", "ImageIndex", "FitMode", "ScaleMode", "AnimColumns", "SlideID",
              "Picture", "CoverMode", "AspectRatio", "ClipGUID", "Count", "item", "FileName"]
# Transition blocks and the effect lists.
TRANSITION_KEYS = ["TransparentBg", "CustomEffBg", "help", "type", "ref", "caption",
                   "group", "key", "time", "checked"]
# The size an object is laid out at.
GEOMETRY_KEYS = ["Size"]
# How long clips and sounds play.
TIME_KEYS = ["Duration"]
# The keys every object block has.
OBJECT_KEYS = ["GUID", "PosMode", "CenterMode", "TranspForClick", "TreeNode", "NestedOpacity",
               "NestedColorisation", "BlurMode", "HideMode", "ChildInvis", "Action",
               "ShadowEnable", "ShadowSize", "ShadowOpacity", "ShadowDistance", "ShadowAngle",
               "ShadowColor", "ShadowSpreadIndex", "3DShadow", "Master", "MasterID"]
# The frame of pictures and clips.
FRAME_KEYS = ["EnableBorder", "EnableCrop", "EnableAspect", "BorderWidth", "BorderColor",
              "CropRect", "Aspect", "AspectParams"]
# A text object's look and role, a rich text's content.
TEXT_OBJECT_KEYS = ["TextColor", "TextColorHover", "TextColorClick", "TextAlign", "LineSpacing",
                    "IsComment", "RichText", "RasterizedGUID", "TextTransform", "TextParams",
                    "TextBaseTime"]
# How pictures are drawn and animated.
IMAGE_KEYS = ["Antialiased", "AntialiasedBorder", "Filtering", "MipLodBias", "RestoreAlpha",
              "ReplaceWithEffectBuffer", "AnimEnable", "AnimRows", "AnimCount", "AnimRepCount",
              "AnimOffset", "AnimInterval"]
# How clips play (video and audio objects, the clip store's clips) and a music item's volume.
CLIP_KEYS = ["Mute", "Volume", "Reverse", "StartVideoTime", "StartKOVTime", "LoadFromDisk",
             "FPSMultiplier", "UseSpeeds", "Speeds", "InterpFrames", "ScrollScale", "ScrollPos",
             "DeinterlaceType", "AutoRotate", "VideoRotateAngle", "DoStabilize",
             "StabilizeStrength", "DoDenoise", "DenoiseStrength", "FFZoom", "ChromaEnable",
             "Chromakey2", "Chromakey", "ChromaDelta", "ClipCaption", "StartSlideIdx",
             "NotStoreImageFile"]
# Mask and blend containers, and a picture's preset mask mark.
MASK_KEYS = ["MaskMode", "BlendMode", "DispStrength", "DispStrengthr", "DispStrengthg",
             "DispStrengthb", "MaskGradW", "IsMask"]
# Boxes' fill and buttons' face.
BOX_KEYS = ["FillMode", "Color1", "Color2", "Alpha1", "Alpha2", "Theme", "BtnOpacity",
            "TxtOpacity", "Hue", "Saturation", "Lightness", "BtnMinWidth", "BtnOffsetX"]
# Keyframes and an object's visible window.
KEYPOINT_KEYS = ["Origin", "Time", "grps", "ZPos", "ScaleX", "ScaleY", "AngleX", "AngleY", "Blur",
                 "BlurDir", "Bokeh", "OffsX", "OffsY", "Position", "CenterPos", "DeltaTime"]
# The options of the effect entries (besides those declared in the library): the prefix of a
# user transition's variant slides and the option field the transition editor makes.
ENTRY_KEYS = ["slide_", "mainprop"]
# The show's folder macros and resource folders.
PATH_KEYS = ["Env", "Path", "Def", "storepaths"]
LISTED_KEYS = (SHOW_KEYS + TEXT_KEYS + MEDIA_KEYS + TRANSITION_KEYS + GEOMETRY_KEYS + TIME_KEYS +
               OBJECT_KEYS + FRAME_KEYS + TEXT_OBJECT_KEYS + MASK_KEYS + IMAGE_KEYS + CLIP_KEYS +
               BOX_KEYS + KEYPOINT_KEYS + PATH_KEYS + ENTRY_KEYS)
ALLOWED = ("Src/Kov/Document/", "Src/Kov/OldFormats/")
LIBRARY = "Src/Kov/Document/"


def declared_keys(root):
    """Every key the library declares, with the show's copies of slide keys: the name and the
    copy of each TDoc...Key declaration of its headers (its default, the one other text of a
    declaration, is never a name: a text key's default is a value)."""
    names = set()
    for name in sorted(os.listdir(root + "/" + LIBRARY)):
        if not name.endswith(".h"):
            continue
        text = read(root, LIBRARY + name)
        for body in re.findall(r"inline constexpr TDoc\w*Key\s+\w+\s*\{(.*?)\};", text, re.S):
            texts = re.findall(r'u"(\w*)"', body)
            if texts and texts[0]:
                names.add(texts[0])
            copy = re.search(r'(?:false|true)\s*,\s*u"(\w+)"\s*$', body.strip())
            if copy:
                names.add(copy.group(1))
    return names
# Other formats that spell a key as the show document does for data of their own: a literal of
# that key in that file is the other format's, not a second reader of the show document. Each
# with the reason; an entry that no longer matches anything fails the check too.
SHOW_OWN_FORMATS = {
    ("Src/Kov/Styles/qxKOVStyleStorage.cpp", "minorversion"):
        "the style store's index entries and template elements carry their own version",
    ("Src/Kov/Styles/qxStyleThemes.cpp", "minorversion"):
        "the version of a themes document",
    ("Src/Kov/StyleWindows/ThemeEditorDialog.cpp", "minorversion"):
        "the version of a themes document",
    ("Src/Kov/TransitionEditor/kovEffectFiles.cpp", "minorversion"):
        "a transition catalogue entry's own version",
    ("Src/Kov/TransitionEditor/kovEffectHelper3Rows.cpp", "minorversion"):
        "a transition catalogue entry's own version",
}
TEXT_OWN_FORMATS = {
    ("Src/Kov/ObjectEditor/qxKovObjectPropList.cpp", "Opacity"):
        "the default caption of the Animation tab's opacity group (a translation)",
    ("Src/Kov/ObjectEditor/qxKovObjectPropList.cpp", "Zoom"):
        "the default caption of the Animation tab's scale group (a translation)",
    ("Src/Kov/Objects/qxKovObjectProps.cpp", "Opacity"):
        "a parameter's name in modifier expressions and a keyframe group's name",
    ("Src/Kov/Objects/qxKovObjectProps.cpp", "Angle"):
        "a parameter's name in modifier expressions and a keyframe group's name",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "FontName"):
        "the program settings' default text parameters (DefTextParams) keep a font of their own",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "FontStyle"):
        "the program settings' default text parameters keep the style as a number of bits",
    ("Src/Kov/Project/qxTemplateIniUtils.cpp", "Text"):
        "the name of a kind of a style template's keys",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "Opacity"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "Angle"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Opacity"):
        "the shadow store's and the shadow presets file's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Angle"):
        "the shadow store's and the shadow presets file's own keys",
    ("Src/Kov/ProjectDialogs/KovTextFontFrame.cpp", "Text"):
        "the default of a sample text's translation",
    ("Src/Kov/StyleWindows/StylePageHelper.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/StyleWindows/StylePageItems.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/StyleWindows/StylePageThemeProps.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformDialog.cpp", "Zoom"):
        "a frame child's name",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "Angle"):
        "the caption of a transition option row (a translation)",
    ("Src/Text/Animation/qxTextTransformUtils.cpp", "Opacity"):
        "a parameter's name in the text animation's own settings (the text library, below the "
        "document library)",
    ("Src/Text/Animation/qxTextTransformUtils.cpp", "Zoom"):
        "a parameter's name in the text animation's own settings (the text library, below the "
        "document library)",
    ("Src/Text/Vector/qxParamText.cpp", "FontName"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxParamText.cpp", "FontStyle"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxParamText.cpp", "Text"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxTextImage.cpp", "Text"):
        "the prefix of a text picture's name, the text library's own format",
    ("Src/Text/Vector/qxTextProducer2.cpp", "Text"):
        "the text library's placeholder text, not a key",
}
MEDIA_OWN_FORMATS = {
    ("Src/Kov/Studio/KovExportToImageDialog.cpp", "Picture"):
        "the name of the dialog's preview frame",
    ("Src/Kov/Studio/KovFrameEncoderWindow.cpp", "Picture"):
        "the name of the window's preview frame",
    ("Src/Kov/Studio/UnitMainToolbars.cpp", "Picture"):
        "a tool bar button's caption when the translation has none",
    ("Src/Controls/qxFrameColorHelper.cpp", "Count"):
        "the colour list a colour control keeps in its settings",
    ("Src/Kov/Project/KovMainSettings.cpp", "Count"):
        "the program's settings: the linked folders of the file list",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Count"):
        "the shadow presets file",
    ("Src/Kov/Show/Overlay/NavBar2.cpp", "Count"):
        "a navigation bar schema's objects",
    ("Src/Kov/StyleWindows/ThemeEditor.cpp", "Count"):
        "the rows of a themes document",
    ("Src/Kov/StyleWindows/ThemeEditorDialog.cpp", "Count"):
        "the rows of a themes document",
    ("Src/Kov/StyleWindows/ThemeEditorDialog.cpp", "item"):
        "the rows of a themes document",
    ("Src/Kov/Styles/qxStyleThemes.cpp", "Count"):
        "the rows of a themes document",
    ("Src/Kov/FileAccess/qxFileLinker.cpp", "item"):
        "the list file the file linker hands to the file manager",
    ("Src/Kov/ObjectEditor/qxKovObjectEditorCmds.cpp", "item"):
        "the buttons of a tool bar layout file",
    ("Src/Kov/Studio/UnitMainToolbars.cpp", "item"):
        "the buttons of a tool bar layout file",
    ("Src/Kov/Project/KovToolbarProfile.cpp", "item"):
        "the buttons of a tool bar layout file",
    ("Src/Kov/Project/qxKovUtilsObjects.cpp", "item"):
        "the buttons of a navigation bar or tool bar layout file",
    ("Src/Controls/winXPFileDialogs.cpp", "FileName"):
        "the translation key of the file dialog's name label",
    ("Src/Kov/Export/Pipeline/KovFrameEncoder.cpp", "FileName"):
        "a value name of the HTML page template written beside an exported video",
    ("Src/Kov/Timeline/qxAudioStoreFrame.cpp", "FileName"):
        "the index of the ready-made sounds (audiolist.ini), a file of its own",
    ("Src/Media/Audio/qxCompositeClasses.cpp", "FileName"):
        "the media library's mix description (one section per sound)",
}
TRANSITION_OWN_FORMATS = {
    ("Src/Kov/Objects/qxActionStrings.cpp", "help"):
        "the word of an object's action that opens the help dialog",
    ("Src/Kov/Project/KovProjectHeader.cpp", "help"):
        "a navigation button's name, a value of a new project's button list",
    ("Src/Kov/ProjectDialogs/KovNavBarFrame.cpp", "help"):
        "a navigation button's name",
    ("Src/Kov/Show/Overlay/KovNavigationPanel3.cpp", "help"):
        "a navigation button's name",
    ("Src/Kov/Show/Overlay/NavBar2.cpp", "help"):
        "a navigation button's name",
    ("Src/Kov/Show/Engine/qxKovEngine2.cpp", "help"):
        "the name the engine asks the slide loader for the help dialog by",
    ("Src/Kov/Scene/Slides/qxKovSlideUtils3.cpp", "help"):
        "the name the engine asks the slide loader for the help dialog by",
    ("Src/Kov/Objects/qxKovObjectMods.cpp", "type"):
        "a field of a mod's parameter definition",
    ("Src/Kov/StyleWindows/StyleWizardWrite.cpp", "type"):
        "an attribute of a style's XML element",
    ("Src/Kov/TransitionEditor/kovCustomEffectControls.cpp", "type"):
        "the kind field of a transition's user property definition (\"type:buttons;...\")",
    ("Src/Kov/TransitionEditor/kovEffectEditDlg.cpp", "type"):
        "the kind field of a transition's user property definition",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "type"):
        "the kind field of a transition's user property definition",
    ("Src/Kov/TransitionEditor/kovEffectTypeHelpers.cpp", "type"):
        "the kind field of a transition's user property definition",
    ("Src/Kov/TransitionEditor/kovEffectTypeHelpers.h", "type"):
        "the kind field of a transition's user property definition",
    ("Src/Controls/qxFrameColorHelper.cpp", "caption"):
        "a translation key (the controls library does not read the show document)",
    ("Src/Controls/qxFramePublishButton.cpp", "caption"):
        "a frame's child name (the controls library does not read the show document)",
    ("Src/Kov/ObjectEditor/qxKovButtonWizard.cpp", "caption"):
        "a translation key",
    ("Src/Kov/ObjectEditor/qxKovObjectEditorMods.cpp", "caption"):
        "a frame's child name",
    ("Src/Kov/Studio/qxPublishMenu2.cpp", "caption"):
        "a frame's child name",
    ("Src/Kov/StyleWindows/StylePageItems.cpp", "caption"):
        "a frame's child name",
    ("Src/Kov/Styles/qxXMLTemplates.cpp", "caption"):
        "an attribute of a style template's XML element",
    ("Src/Kov/Styles/qxXMLTemplates.cpp", "key"):
        "an element of a style template's XML",
    ("Src/Kov/Timeline/qxAudioStoreFrame.cpp", "group"):
        "the group of a sound in the sound store's own list",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "caption"):
        "the caption field of a transition's user property definition",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "group"):
        "the kind word of a transition's user property definition",
    ("Src/Kov/TransitionEditor/kovProjEffectHelper.cpp", "group"):
        "the class of a block in the transition panel's own state document",
    ("Src/Kov/ObjectEditor/qxKovSlideTimelineControl.cpp", "time"):
        "the name of the timeline's change event",
    ("Src/Kov/StyleWindows/StylePagePropPanel.cpp", "time"):
        "the speed factor in a style's values section",
    ("Src/Kov/StyleWindows/StylePageThemeProps.cpp", "time"):
        "the speed factor in a style's values section and its row's name",
    ("Src/Kov/Timeline/qxKovAudioList.cpp", "time"):
        "a field of the music list's rows",
    ("Src/Player/KovViewerStartup.cpp", "time"):
        "a field of the player's start-position line",
    ("Src/Text/Animation/qxTextTransformer.cpp", "time"):
        "a field of a text animation's JSON (the text library does not read the show document)",
    ("Src/Services/qxCommandWords.cpp", "type"):
        "a shell command word (the services library does not read the show document)",
}
GEOMETRY_OWN_FORMATS = {
    ("Src/Imaging/Icons/XdgMimeIcons.cpp", "Size"):
        "an icon theme's index (the imaging library does not read the show document)",
    ("Src/Kov/FileList/qxFileListPanel.cpp", "Size"):
        "the caption of the file list's size column",
    ("Src/Kov/Project/ProgramTypes.cpp", "Size"):
        "the name of the file list's sort by size in the program's settings",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "Size"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Size"):
        "the shadow store's and the shadow presets file's own keys (a blur size)",
    ("Src/Kov/Studio/KovEncoderOptionsFrame.cpp", "Size"):
        "the translation key of the encoder options' size caption",
}
TIME_OWN_FORMATS = {
    ("Src/Kov/Studio/KovSlideInfo.cpp", "Duration"):
        "the default of the status bar's slide length caption (a translation)",
    ("Src/Kov/Studio/UnitMainSettings.cpp", "Duration"):
        "the default of the slide list's length hint (a translation)",
    ("Src/Kov/Studio/KovVideoTimesFrame.cpp", "Duration"):
        "a frame child's name (the dialog's length edit) and a caption's default (a translation)",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformGrips.cpp", "Duration"):
        "the default of the text animation grips' length caption (a translation)",
    ("Src/Media/Audio/qxCompositeClasses.cpp", "Duration"):
        "a mix description's own keys (the media library's)",
}
SLIDE_OWN_FORMATS = {
    ("Src/Kov/StyleWindows/StylePageItems.cpp", "StyleOptions"):
        "a section of the language file (the style options' captions)",
}
OBJECT_OWN_FORMATS = {
    ("Src/Composite/qxFrameControlStyles.cpp", "3DShadow"):
        "a colour of the controls' style store (the composite library does not read the show "
        "document)",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "3DShadow"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "3DShadow"):
        "the shadow store's and the shadow presets file's own keys",
    ("Src/Kov/ObjectEditor/qxKovObjectPropListCfg.cpp", "BlurMode"):
        "the translation key of the blur row's caption",
    ("Src/Kov/ObjectEditor/qxKovObjectPropListCfg.cpp", "MaskMode"):
        "the translation key of the mask mode row's caption",
    ("Src/Kov/ObjectEditor/qxKovAddMaskDialog.cpp", "MaskMode"):
        "the translation key of the add-mask dialog's mode caption",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "Action"):
        "the kind word of a transition's user property definition and its caption",
    ("Src/Kov/Styles/qxKOVStyleStorage.cpp", "GUID"):
        "a style's identity in the style store's own index and files",
    ("Src/Kov/StyleWindows/StylePageHelper.cpp", "GUID"):
        "the style's identity in a slide's style options (the style store's text)",
    ("Src/Kov/Studio/UnitMainStyles.cpp", "GUID"):
        "the style's identity in a slide's style options (the style store's text)",
}
IMAGE_OWN_FORMATS = {
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "Filtering"):
        "a button theme's btn.ini: the filtering its caption section gives new buttons",
    ("Src/Kov/Scene/Generators/ButtonGenerator2.cpp", "Filtering"):
        "a button theme's btn.ini: the filtering of its caption section",
}
CLIP_OWN_FORMATS = {
    ("Src/Kov/ObjectEditor/KovChromakeyFrame.cpp", "Chromakey"):
        "the chroma-key dialog's component name",
    ("Src/Kov/Studio/KovVideoTimesFrame.cpp", "InterpFrames"):
        "the name of the clip times dialog's frame interpolation check box",
    ("Src/Kov/Timeline/qxAudioStoreFrame.cpp", "Volume"):
        "the index of the ready-made sounds (audiolist.ini), a file of its own",
    ("Src/Media/Audio/qxCompositeClasses.cpp", "Reverse"):
        "the media library's mix description (one section per sound)",
    # The music loader opens a file named "LoadFromDisk:<file>" from disk rather than from the
    # show's packed files: a prefix of the names the soundtrack hands the loader, not a key.
    ("Src/Kov/Show/qxKovMusicLoader2.cpp", "LoadFromDisk"):
        "the music loader's prefix of a file read from disk",
    ("Src/Kov/Soundtrack/MusicConverterUtils.cpp", "LoadFromDisk"):
        "the music loader's prefix of a file read from disk",
}
FRAME_OWN_FORMATS = {
    ("Src/Kov/ObjectEditor/qxKovObjectPropListCfg.cpp", "EnableBorder"):
        "the translation key of the border row's caption",
}
TEXT_OBJECT_OWN_FORMATS = {
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "TextAlign"):
        "the program settings' default text parameters keep the alignment as its position",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "LineSpacing"):
        "the program settings' default text parameters keep a spacing of their own",
    ("Src/Kov/TextEditors/RichText/qxRichTextEditorFrame.h", "RichText"):
        "the section of the language file the rich text editor's captions live in",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "TextParams"):
        "the section of a button theme's btn.ini with its caption's parameters",
    ("Src/Kov/Scene/Generators/ButtonGenerator2.cpp", "TextParams"):
        "the section of a button theme's btn.ini with its caption's parameters",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformAnimationProps.cpp", "TextTransform"):
        "the section of the language file the text animation's options take their captions from",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformDialog.cpp", "TextTransform"):
        "the section of the language file the text animation dialog takes its captions from",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformGrips.cpp", "TextTransform"):
        "the section of the language file the text animation's grips take their captions from",
    ("Src/Text/Vector/qxParamText.cpp", "LineSpacing"):
        "the text library measures a text block's run for rescaling; it is below the document "
        "library",
}
BOX_OWN_FORMATS = {
    ("Src/Kov/ObjectEditor/KovEditorGrid.cpp", "Color2"):
        "the editor grid's settings: the colour of its second lines",
    ("Src/Kov/Scene/Generators/qxButtonGenerator.cpp", "Color1"):
        "a custom button's preset (JSON): a state's first fill colour",
    ("Src/Kov/Scene/Generators/qxButtonGenerator.cpp", "Color2"):
        "a custom button's preset (JSON): a state's second fill colour",
    ("Src/Kov/Scene/Generators/ButtonGenerator2.cpp", "BtnMinWidth"):
        "a button theme's btn.ini: the least width its caption section gives new buttons",
    ("Src/Kov/StyleWindows/ThemeEditor.cpp", "Theme"):
        "the theme editor's name of a new style theme (its name row's default and an empty "
        "name's)",
    # A keyframe's colour filter is a block of its own ("object <name>:Filter" in a keyframe
    # block): its HSL filter's hue, saturation and lightness are floats cut to -180..180 and
    # -100..100, not the button's face shift, which is a whole number of the button's block.
    ("Src/Kov/Objects/qxKovObjectFilters.cpp", "Hue"):
        "a keyframe's HSL filter block and its option descriptor",
    ("Src/Kov/Objects/qxKovObjectFilters.cpp", "Saturation"):
        "a keyframe's HSL filter block and its option descriptor",
    ("Src/Kov/Objects/qxKovObjectFilters.cpp", "Lightness"):
        "a keyframe's HSL filter block and its option descriptor",
}
KEYPOINT_OWN_FORMATS = {
    ("Src/Kov/Objects/qxKovObjectProps.cpp", "Blur"):
        "a parameter's name in modifier expressions and a keyframe group's name",
    ("Src/Kov/ObjectEditor/qxKovObjectPropList.cpp", "Blur"):
        "the translation key and default caption of the Animation tab's blur group",
    ("Src/Text/Animation/qxTextTransformUtils.cpp", "Blur"):
        "a parameter's name in the text animation's own settings (the text library, below the "
        "document library)",
    # The text library lies below the document library and cannot name its keys: when a text is
    # laid out again it rescales the keyframes' scale of the text's block (the same keys and
    # reading, 100 when missing).
    ("Src/Text/Vector/qxParamText.cpp", "ScaleX"):
        "the text library rescales a text block's keyframes (below the document library)",
    ("Src/Text/Vector/qxParamText.cpp", "ScaleY"):
        "the text library rescales a text block's keyframes (below the document library)",
}
ENTRY_OWN_FORMATS = {
    ("Src/Composite/qxControlStyles.cpp", "color"):
        "a control style's own key (the composite library does not read the show document)",
    ("Src/Composite/qxVectorIcons.cpp", "color"):
        "a vector icon's own key (the composite library does not read the show document)",
    ("Src/Controls/winXPFileDialogs.cpp", "rows"):
        "a frame child's name (the controls library does not read the show document)",
    ("Src/Kov/Styles/qxXMLTemplates.cpp", "prop"):
        "an element of a style template's XML",
    ("Src/Kov/Styles/qxXMLTemplates.cpp", "offset"):
        "an attribute of a style template's XML",
    ("Src/Kov/Timeline/qxKovAudioList.cpp", "offset"):
        "a field of the music list's rows (the pause or cross-fade before an item) and its row's "
        "name",
}
PATH_OWN_FORMATS = {
    ("Src/Controls/qxFrameOptionsProps.cpp", "Def"):
        "a parameter word of an option row's setup (the controls library does not read the show "
        "document)",
    ("Src/Kov/Project/KovMainSettings.cpp", "Path"):
        "the program's settings: the linked folders of the file list",
}
OWN_FORMATS = {**SHOW_OWN_FORMATS, **CLIP_OWN_FORMATS, **FRAME_OWN_FORMATS, **IMAGE_OWN_FORMATS,
               **TEXT_OBJECT_OWN_FORMATS, **TEXT_OWN_FORMATS, **MEDIA_OWN_FORMATS,
               **TRANSITION_OWN_FORMATS, **SLIDE_OWN_FORMATS, **GEOMETRY_OWN_FORMATS,
               **TIME_OWN_FORMATS, **BOX_OWN_FORMATS,
               **OBJECT_OWN_FORMATS, **KEYPOINT_OWN_FORMATS, **PATH_OWN_FORMATS,
               **ENTRY_OWN_FORMATS}


def git_files(root, *patterns):
    return subprocess.run(["git", "-C", root, "ls-files", *patterns],
                          capture_output=True, text=True, check=True).stdout.split("\n")


def read(root, name):
    try:
        return open(f"{root}/{name}", encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def code_lines(text):
    for number, line in enumerate(text.split("\n"), 1):
        yield number, line, line.split("//", 1)[0]


def check(root, files):
    # A key alone in a literal ("opt_synchpos" + a number), or the key field of a key spec
    # ("::opt_scr_width:1920"); a longer key that begins with one of them is another key. The
    # keys: those the library declares (found in its headers, so a key declared there is
    # checked from then on) and the ones listed above.
    keys = sorted(set(LISTED_KEYS) | declared_keys(root), key=lambda k: (-len(k), k))
    literal = re.compile(r'[":](' + "|".join(keys) + r')\d*[":=]')
    found = []
    used = set()
    for name in files:
        if name.startswith(ALLOWED):
            continue
        for number, line, code in code_lines(read(root, name)):
            for m in literal.finditer(code):
                if (name, m.group(1)) in OWN_FORMATS:
                    used.add((name, m.group(1)))
                else:
                    found.append(f"{name}:{number}: {line.strip()}")
                    break
    for f in found:
        print(f)
    stale = [f"{name}: {key}" for name, key in OWN_FORMATS if (name, key) not in used]
    for s in stale:
        print(f"no literal of another format's key any more (drop it from OWN_FORMATS): {s}")
    if found:
        print(f"{len(found)} literal(s) of document keys outside the document library")
    return 1 if found or stale else 0


# Words a project file of the tree holds that no reader of the show document takes: the report
# leaves them out, with the reason.
NOT_READ = {
    "name": "only a fuzz seed's slide holds it, a key no reader takes; every literal of it is "
            "another format's (style and preset stores, XML templates, list rows)",
}


def count(root, files, least):
    keys = set()
    for name in git_files(root, "*.kov"):
        if name:
            keys.update(m.group(1) for m in re.finditer(r"^\s*([A-Za-z_]\w*?)\d*=",
                                                        read(root, name), re.M))
    for name in files:
        text = read(root, name)
        keys.update(re.findall(r'"::(\w+?)\d*[:=]', text))
        keys.update(re.findall(r'"(opt_\w+?)\d*"', text))
    libraries = sorted(os.path.dirname(n) for n in git_files(root, "Src/*CMakeLists.txt")
                       if n and "kov_library(" in read(root, n))

    def library(name):
        outer = [l for l in libraries if name.startswith(l + "/")]
        return min(outer, key=len) if outer else os.path.dirname(name)

    literal = re.compile(r'"(?:::)?([A-Za-z_]\w*?)\d*["=:]')
    uses = collections.defaultdict(set)
    for name in files:
        for _, _, code in code_lines(read(root, name)):
            for m in literal.finditer(code):
                if (m.group(1) in keys and m.group(1) not in NOT_READ and
                        (name, m.group(1)) not in OWN_FORMATS):
                    uses[m.group(1)].add(library(name))
    for key, libs in sorted(uses.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        if len(libs) >= least:
            print(len(libs), key, " ".join(sorted(l.removeprefix("Src/") for l in libs)))
    return 0


def main():
    root = sys.argv[1]
    files = [f for f in git_files(root, "Src/*.h", "Src/*.cpp") if f]
    if len(sys.argv) > 3 and sys.argv[2] == "--count":
        return count(root, files, int(sys.argv[3]))
    return check(root, files)


sys.exit(main())
