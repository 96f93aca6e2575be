# What each fuzz target is built from: its own file, the modules built into it on their own, its
# include folders and its libraries. One description for both builds of the targets: the
# libFuzzer programs (Fuzz/CMakeLists.txt, scripts/fuzz) and the regular build's replaying
# program with its link checks (Fuzz/Replay/CMakeLists.txt), so that the regular build, which
# the test command makes, fails where the libFuzzer build would.
# The including file has made a target for every name in KOV_FUZZ_TARGETS, holding that
# target's file, and the libraries named here with their own CMake files (the main build's). It
# also defines kov_fuzz_modules(TARGET SOURCES...): the modules of a library built into a target
# on their own (the libFuzzer build compiles them into the target; the replaying build compiles
# each module once for every target that names it).
set(_kov_src ${CMAKE_CURRENT_LIST_DIR}/../Src)
foreach(_name ${KOV_FUZZ_TARGETS})
    target_link_libraries(${_name} PRIVATE kov_document kov_project kov_export kov_soundtrack kov_transitions
        kov_objects kov_fileaccess kov_text kov_media kov_imaging kov_base)
    # The text targets see only the text tests' fixture fonts.
    target_compile_definitions(${_name} PRIVATE
        KOV_FUZZ_FONTS_CONF="${CMAKE_CURRENT_LIST_DIR}/../Tests/Data/Fonts/fonts.conf")
endforeach()

# Style files, style indexes, themes documents and packages: the styles library.
foreach(_t StyleTemplateFuzz StyleIndexFuzz StylePackageFuzz WizardBuildFuzz ApplyStyleFuzz)
    target_link_libraries(${_t} PRIVATE kov_styles)
endforeach()
# Projects of older layouts: the converter library.
target_link_libraries(OldLayoutFuzz PRIVATE kov_oldformats)
# The project library's cache files.
target_link_libraries(MusicTimesLoadFuzz PRIVATE kov_project)
target_link_libraries(SettingsDataFuzz PRIVATE kov_project)
# The clipboard's DIB block reader lives in the platform layer.
target_link_libraries(ClipDibFuzz PRIVATE kov_platform)
# The icon group of published players, and publishing itself.
target_link_libraries(IcoFileFuzz PRIVATE kov_publish)
target_link_libraries(PublishShowFuzz PRIVATE kov_publish)

# The GUI core's shortcut-text and key-name parsers need none of its window code: their module
# is built into their target on its own, without SDL.
kov_fuzz_modules(ShortCutTextFuzz ${_kov_src}/Composite/qxInputTypes.cpp)
target_include_directories(ShortCutTextFuzz PRIVATE ${_kov_src}/Composite)
target_compile_definitions(ShortCutTextFuzz PRIVATE KOV_FUZZ_OWN_GUI_MODULE)

# Menu texts go through the whole GUI core: built here with the same instrumentation.
target_link_libraries(MenuTextFuzz PRIVATE kov_gui)
# The drop-down helper drives the control library on windowless forms; the library's option
# pages load and save through the project model's option stores.
target_link_libraries(ComboKeysFuzz PRIVATE kov_controls)
target_link_libraries(ToolBarLayoutFuzz PRIVATE kov_controls)
# Number texts of the drag fields and slider combos: read, formatted and made canonical.
target_link_libraries(NumberFieldFuzz PRIVATE kov_controls)
# Tab lists, the tab panel, containers and the scroll panel under hostile input sequences.
target_link_libraries(TabPanelFuzz PRIVATE kov_controls)
# The text animation dialog: rules and form states from projects and settings.
foreach(_t TextAnimationRulesFuzz TextAnimationFormStateFuzz TextAnimationTimeFuzz)
    target_link_libraries(${_t} PRIVATE kov_texteditors)
endforeach()
# The JSON option list's SetData over fuzzed JSON.
target_link_libraries(JSONOptionsFuzz PRIVATE kov_controls)
# A page of every row kind loaded from fuzzed settings and saved back.
target_link_libraries(OptionRowsFuzz PRIVATE kov_controls)
# The colour dialog's hex edit text.
target_link_libraries(ColorHexTextFuzz PRIVATE kov_controls)
# The stored values of the time row of option pages.
target_link_libraries(TimeRowValueFuzz PRIVATE kov_controls)
# Speed graphs over fuzzed speed lists: the timeline's controls on the control library.
target_link_libraries(SpeedGraphFuzz PRIVATE kov_timeline)
# The playlist's value keys, the sound library's index and the editor's music options.
target_link_libraries(AudioLibraryFuzz PRIVATE kov_timeline)
target_link_libraries(MusicValueFuzz PRIVATE kov_timeline)
target_link_libraries(EditorMusicOptionsFuzz PRIVATE kov_timeline)

# The timeline's peak reduction: its module alone over the media library's peak-map reader.
kov_fuzz_modules(WaveTilesFuzz ${_kov_src}/Kov/Timeline/qxWaveMapperUtils.cpp)
target_include_directories(WaveTilesFuzz PRIVATE ${_kov_src}/Kov/Timeline)
# The volume envelope editor on a windowless frame tree (the graph point list under it is the
# project library's).
kov_fuzz_modules(WaveEnvelopeFuzz ${_kov_src}/Kov/Timeline/qxKovWaveEnvelope.cpp)
target_include_directories(WaveEnvelopeFuzz PRIVATE ${_kov_src}/Kov/Timeline)
target_link_libraries(WaveEnvelopeFuzz PRIVATE kov_controls)
# The transition editor: the search box's state string and the option rows of transitions
# on windowless forms; the accent folding alone.
# The transitions page plays its preview in the show viewer (with the sample pictures).
target_link_libraries(EffectFilesFuzz PRIVATE kov_transitioneditor)
target_link_libraries(SearchDataFuzz PRIVATE kov_transitioneditor)
target_link_libraries(UserPropsFuzz PRIVATE kov_transitioneditor)
target_link_libraries(VariantTableFuzz PRIVATE kov_transitioneditor)
target_link_libraries(SlideClipboardFuzz PRIVATE kov_transitioneditor)
kov_fuzz_modules(SearchFoldFuzz
    ${_kov_src}/Kov/TransitionEditor/qxSearchTextFolding.cpp)
target_include_directories(SearchFoldFuzz PRIVATE
    ${_kov_src}/Kov/TransitionEditor)

# The placement-text reader of the form services: its module alone, without the window code.
kov_fuzz_modules(PlacementTextFuzz
    ${_kov_src}/Composite/qxFormPlacement.cpp)
target_include_directories(PlacementTextFuzz PRIVATE ${_kov_src}/Composite)
target_compile_definitions(PlacementTextFuzz PRIVATE KOV_FUZZ_OWN_GUI_MODULE)

# The message box's paragraph split and word wrap: their module alone, without the controls.
kov_fuzz_modules(MessageTextFuzz ${_kov_src}/Controls/qxMessageText.cpp)
target_include_directories(MessageTextFuzz PRIVATE ${_kov_src}/Controls)

# The recent colours' settings section (its module also holds the dialog: the whole library).
target_link_libraries(ColorCacheFuzz PRIVATE kov_controls)


# The file dialogs' filter texts and name patterns: their module alone, without the controls.
foreach(_name FileFilterFuzz FilePatternFuzz)
    kov_fuzz_modules(${_name} ${_kov_src}/Controls/qxFileDialogUtils.cpp)
    target_include_directories(${_name} PRIVATE ${_kov_src}/Controls)
endforeach()

# Vector drawing (SvgPathFuzz) is the imaging library's, which every target links.
# The style file builds and paints every styled control and a tab control: its modules, the
# controls' and the frame controls under them are built into the target on their own, without
# SDL or the window code.
file(GLOB _kov_controls_src ${_kov_src}/Composite/Controls/*.cpp)
# The dialogs' picture panel reads no style numbers.
list(FILTER _kov_controls_src EXCLUDE REGEX "qxImagePanel")
kov_fuzz_modules(StyleFileFuzz ${_kov_controls_src}
    ${_kov_src}/Composite/qxControlStyles.cpp
    ${_kov_src}/Composite/qxControlStylesUtils.cpp
    ${_kov_src}/Composite/qxVectorIcons.cpp
    ${_kov_src}/Composite/qxDrawFrames.cpp
    ${_kov_src}/Composite/qxDrawSurface.cpp
    ${_kov_src}/Composite/qxFrameControls.cpp
    ${_kov_src}/Composite/qxFrameControlStyles.cpp
    ${_kov_src}/Composite/SysDevDrawer.cpp
    ${_kov_src}/Composite/qxDevDrawer.cpp)
target_include_directories(StyleFileFuzz PRIVATE ${_kov_src}/Composite
    ${_kov_src}/Composite/Controls)
target_compile_definitions(StyleFileFuzz PRIVATE KOV_FUZZ_OWN_GUI_MODULE)

# The show source: its modules built into the target on their own, without the scene, 3D and
# project libraries around them.
set(_kov_show_dir ${_kov_src}/Kov)
kov_fuzz_modules(ShowSourceFuzz ${_kov_show_dir}/Show/qxKovSource2.cpp
    ${_kov_show_dir}/Show/ShowSeam.cpp
    ${_kov_show_dir}/Show/qxKovSourceEffects.cpp ${_kov_show_dir}/Show/qxKovSlideRandom.cpp)
target_include_directories(ShowSourceFuzz PRIVATE ${_kov_show_dir}/Show ${_kov_show_dir}/Scene
    ${_kov_show_dir}/Project)
# The music player and its sources: the show's music modules built into the target on their own.
kov_fuzz_modules(MusicPlayerFuzz ${_kov_show_dir}/Show/qxKovSource2.cpp
    ${_kov_show_dir}/Show/ShowSeam.cpp
    ${_kov_show_dir}/Show/qxKovSourceEffects.cpp ${_kov_show_dir}/Show/qxKovSlideRandom.cpp
    ${_kov_show_dir}/Show/qxKovMusicSource2.cpp
    ${_kov_show_dir}/Show/qxKovMusicLoader2.cpp ${_kov_show_dir}/Show/qxKovMusicPlayer2.cpp
    ${_kov_show_dir}/Show/qxKovThreads.cpp ${_kov_show_dir}/Show/qxThreadEventList.cpp)
target_include_directories(MusicPlayerFuzz PRIVATE ${_kov_show_dir}/Show ${_kov_show_dir}/Scene
    ${_kov_show_dir}/Project)
# The generated-image names and "btn.ini": the scene library's generator modules are built into
# their targets on their own (the rest of the scene library needs a GPU).
set(_kov_scene_dir ${_kov_src}/Kov/Scene)
set(_kov_generator_src ${_kov_scene_dir}/Generators/GeneratorNames.cpp
    ${_kov_scene_dir}/Generators/ShadowGenerator2.cpp ${_kov_scene_dir}/Generators/MaskGenerator.cpp
    ${_kov_scene_dir}/Generators/ButtonGenerator2.cpp ${_kov_scene_dir}/Geometry/DropShadow.cpp
    ${_kov_scene_dir}/Geometry/CurvesData.cpp
    # a custom button's rectangle, which the button producer asks of the preset generator
    ${_kov_scene_dir}/Generators/qxButtonPresetHooks.cpp
    ${_kov_scene_dir}/Generators/qxButtonGenerator.cpp
    ${_kov_scene_dir}/Generators/qxButtonGeneratorDraw.cpp)
foreach(_name ShadowNameFuzz MaskNameFuzz ButtonNameFuzz BtnIniFuzz)
    kov_fuzz_modules(${_name} ${_kov_generator_src})
    target_include_directories(${_name} PRIVATE ${_kov_scene_dir}/Generators
        ${_kov_scene_dir}/Geometry)
endforeach()
# Custom button presets: the preset and drawing modules of the scene library on their own.
foreach(_name ButtonPresetFuzz ButtonPresetListFuzz)
    kov_fuzz_modules(${_name} ${_kov_scene_dir}/Generators/qxButtonGenerator.cpp
        ${_kov_scene_dir}/Generators/qxButtonGeneratorDraw.cpp)
    target_include_directories(${_name} PRIVATE ${_kov_scene_dir}/Generators)
endforeach()
# The volume-envelope text: the graph point list, from the project library every target links.
# Transition renderers, the tile controller and the grid splitter need no GPU: their modules
# are built into their target on their own, without the 3D layer.
set(_kov_scene_src ${_kov_src}/Kov/Scene)
kov_fuzz_modules(TransitionFilterFuzz ${_kov_scene_src}/Geometry/qxTriangler2.cpp
    ${_kov_scene_src}/Transitions/qxTriController.cpp ${_kov_scene_src}/Transitions/qxDrawFilter.cpp
    ${_kov_scene_src}/Transitions/qxRandom.cpp ${_kov_scene_src}/Transitions/qxDrawFilter2.cpp
    ${_kov_scene_src}/Geometry/RollTriangles3.cpp ${_kov_scene_src}/Geometry/ArrowGenerator.cpp
    ${_kov_scene_src}/Geometry/BroomGenerator.cpp ${_kov_scene_src}/Geometry/SweepShades.cpp)
target_include_directories(TransitionFilterFuzz PRIVATE ${_kov_scene_src}/Geometry
    ${_kov_scene_src}/Transitions)
# The transition geometry and the contour curves: their modules are built into their targets on
# their own, without the scene library and its 3D layer.
set(_kov_geometry_dir ${_kov_src}/Kov/Scene/Geometry)
kov_fuzz_modules(SweepGeometryFuzz ${_kov_geometry_dir}/RollTriangles3.cpp
    ${_kov_geometry_dir}/ArrowGenerator.cpp ${_kov_geometry_dir}/BroomGenerator.cpp
    ${_kov_geometry_dir}/SweepShades.cpp)
target_include_directories(SweepGeometryFuzz PRIVATE ${_kov_geometry_dir})
kov_fuzz_modules(CurvesDataFuzz ${_kov_geometry_dir}/CurvesData.cpp)
target_include_directories(CurvesDataFuzz PRIVATE ${_kov_geometry_dir})
kov_fuzz_modules(DropShadowFuzz ${_kov_geometry_dir}/DropShadow.cpp
    ${_kov_geometry_dir}/CurvesData.cpp)
target_include_directories(DropShadowFuzz PRIVATE ${_kov_geometry_dir})
# The slide producer and cache over a show source: the source's modules and the producer's
# built into the target on their own, without the drawer and the 3D layer.
kov_fuzz_modules(SlideProducerFuzz ${_kov_show_dir}/Show/qxKovSource2.cpp
    ${_kov_show_dir}/Show/ShowSeam.cpp
    ${_kov_show_dir}/Show/qxKovSourceEffects.cpp ${_kov_show_dir}/Show/qxKovSlideRandom.cpp
    ${_kov_show_dir}/Scene/Slides/qxKovSlideUtils3.cpp)
target_include_directories(SlideProducerFuzz PRIVATE ${_kov_show_dir}/Show ${_kov_show_dir}/Scene
    ${_kov_show_dir}/Scene/Slides ${_kov_show_dir}/Project)

# The player's file map, show openers and argument scan: its modules built into their targets on
# their own, without the show engine and the windows.
set(_kov_player_dir ${_kov_src}/Player)
kov_fuzz_modules(PlayerFileMapFuzz ${_kov_player_dir}/qxKovFileSources.cpp)
kov_fuzz_modules(PlayerShowOpenFuzz ${_kov_player_dir}/qxKovFileSources.cpp
    ${_kov_player_dir}/qxKovShowOpen.cpp
    ${_kov_src}/Kov/Show/ShowColors/qxKovShowLocator.cpp)
kov_fuzz_modules(PlayerArgsFuzz ${_kov_player_dir}/qyCommandLine.cpp
    ${_kov_player_dir}/KovViewerStartup.cpp
    ${_kov_player_dir}/qyLog.cpp ${_kov_player_dir}/qxKovShowOpen.cpp
    ${_kov_player_dir}/qxKovFileSources.cpp
    ${_kov_src}/Kov/Show/ShowColors/qxKovShowLocator.cpp)
foreach(_name PlayerFileMapFuzz PlayerShowOpenFuzz PlayerArgsFuzz)
    target_include_directories(${_name} PRIVATE ${_kov_player_dir}
        ${_kov_src}/Kov/Show/ShowColors)
endforeach()

# The navigation bars and the overlay: their modules are built into their targets on their own,
# without the scene drawer (the logo's grade pass stays out: OverlayFuzzSupport.h).
set(_kov_overlay_dir ${_kov_src}/Kov/Show/Overlay)
set(_kov_overlay_src ${_kov_overlay_dir}/CustomNavBar.cpp ${_kov_overlay_dir}/NavBar2.cpp
    ${_kov_overlay_dir}/VideoNavBar.cpp ${_kov_overlay_dir}/KovNavigationPanel3.cpp
    ${_kov_overlay_dir}/MouseMoveDetection.cpp)
kov_fuzz_modules(NavBarFuzz ${_kov_overlay_src})
kov_fuzz_modules(OverlayFuzz ${_kov_overlay_src} ${_kov_overlay_dir}/KovThirdSlide3.cpp
    ${_kov_src}/Kov/Show/Engine/qxKovEngineParts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverlayFuzzStandIns.cpp)
foreach(_name NavBarFuzz OverlayFuzz)
    target_include_directories(${_name} PRIVATE ${_kov_overlay_dir}
        ${_kov_src}/3D)
endforeach()

# The show engine over fuzzed show text: the whole show library.
target_link_libraries(ShowEngineFuzz PRIVATE kov_show)
# New slide objects, new files, comments and slide previews over fuzzed projects.
target_link_libraries(SlideEditFuzz PRIVATE kov_project)
# The object editor's action rows and its object clipboard: their modules alone, without the
# editor's windows.
set(_kov_objecteditor_dir ${_kov_src}/Kov/ObjectEditor)
kov_fuzz_modules(ObjectActionFuzz ${_kov_objecteditor_dir}/qxKovObjectPropUtils.cpp
    ${_kov_objecteditor_dir}/qxKovObjectUtils.cpp)
kov_fuzz_modules(ObjectPasteFuzz ${_kov_objecteditor_dir}/qxKovObjectPropsExt.cpp)
kov_fuzz_modules(ObjectEditorSettingsFuzz
    ${_kov_objecteditor_dir}/qxKovObjectEditorSettings.cpp ${_kov_objecteditor_dir}/KovEditorGrid.cpp)
target_include_directories(ObjectEditorSettingsFuzz PRIVATE ${_kov_objecteditor_dir})
# The editor grid's settings and snapping: its module alone.
kov_fuzz_modules(EditorGridFuzz ${_kov_objecteditor_dir}/KovEditorGrid.cpp)
target_include_directories(EditorGridFuzz PRIVATE ${_kov_objecteditor_dir})
# The chroma-key dialog's key reader, with the video colour conversion of the scene library.
kov_fuzz_modules(ChromaKeyFuzz ${_kov_objecteditor_dir}/KovChromakeyKeys.cpp)
target_include_directories(ChromaKeyFuzz PRIVATE ${_kov_objecteditor_dir}
    ${_kov_src}/Kov/Scene/Video)
target_link_libraries(ChromaKeyFuzz PRIVATE kov_scene)
# The drop-shadow store and the shadow presets: their module alone, over the scene's curves.
set(_kov_projectdialogs_dir ${_kov_src}/Kov/ProjectDialogs)
foreach(_name ShadowPresetsFuzz ShadowStoreFuzz)
    kov_fuzz_modules(${_name} ${_kov_projectdialogs_dir}/KovShadowStore.cpp)
    target_include_directories(${_name} PRIVATE ${_kov_projectdialogs_dir})
    target_link_libraries(${_name} PRIVATE kov_scene)
endforeach()
# The custom-dialogs page's copy in and out of its scratch project: its module alone.
kov_fuzz_modules(CustomDialogsFuzz ${_kov_projectdialogs_dir}/KovCustomDialogs.cpp)
target_include_directories(CustomDialogsFuzz PRIVATE ${_kov_projectdialogs_dir})
# The file information rows of a fuzzed picture: their module alone.
kov_fuzz_modules(FileInfoRowsFuzz ${_kov_projectdialogs_dir}/FileInfoRows.cpp)
target_include_directories(FileInfoRowsFuzz PRIVATE ${_kov_projectdialogs_dir})
foreach(_name ObjectActionFuzz ObjectPasteFuzz)
    target_include_directories(${_name} PRIVATE ${_kov_objecteditor_dir})
    target_link_libraries(${_name} PRIVATE kov_project)
endforeach()

# The object editor's property table with its value handlers, and its modifier template menus:
# their modules alone, on the control library.
kov_fuzz_modules(PropHandlersFuzz ${_kov_objecteditor_dir}/qxKovObjectPropListCfg.cpp
    ${_kov_objecteditor_dir}/qxKovObjectEditorTypes.cpp)
kov_fuzz_modules(ModsMenuFuzz ${_kov_objecteditor_dir}/qxKovObjectEditorMods.cpp)
foreach(_name PropHandlersFuzz ModsMenuFuzz)
    target_include_directories(${_name} PRIVATE ${_kov_objecteditor_dir})
    target_link_libraries(${_name} PRIVATE kov_project kov_controls)
endforeach()

# Parameter strings: their module alone, without the control library's window code.
kov_fuzz_modules(ParamListFuzz ${_kov_src}/Controls/qxParamList.cpp)
target_include_directories(ParamListFuzz PRIVATE ${_kov_src}/Controls)

# The frame list and option pages on the control library (above).
foreach(_name FrameListFuzz OptionsPageFuzz FileListFuzz ListViewInputFuzz MemoEditFuzz ListGestureFuzz)
    target_link_libraries(${_name} PRIVATE kov_controls)
endforeach()
# The show timeline over fuzzed projects: its module over the timeline's controls.
kov_fuzz_modules(ShowTimelineFuzz ${_kov_src}/Kov/SlideList/qxKovTimeline.cpp)
target_include_directories(ShowTimelineFuzz PRIVATE ${_kov_src}/Kov/SlideList)
target_link_libraries(ShowTimelineFuzz PRIVATE kov_timeline kov_controls kov_gui)
# The single-line editor without a window: its module over the GUI core.
kov_fuzz_modules(EditTextFuzz ${_kov_src}/Controls/qxStdFrameEdit.cpp)
target_include_directories(EditTextFuzz PRIVATE ${_kov_src}/Controls)
target_link_libraries(EditTextFuzz PRIVATE kov_gui)
# Number texts of numeric fields: their module alone.
kov_fuzz_modules(SpinNumberFuzz ${_kov_src}/Controls/qxSpinNumberText.cpp)
target_include_directories(SpinNumberFuzz PRIVATE ${_kov_src}/Controls)

# The update check's version file: its module; the HTTP worker it starts is the services'.
find_package(CURL REQUIRED)
kov_fuzz_modules(VersionFileFuzz ${_kov_src}/Kov/Shell/KovUpdate.cpp)
target_include_directories(VersionFileFuzz PRIVATE ${_kov_src}/Kov/Shell)
target_link_libraries(VersionFileFuzz PRIVATE kov_services CURL::libcurl)
# The rich text editor's RTF reader and undo: their modules only need the text library.
foreach(_t RtfParserFuzz RichTextUndoFuzz)
    kov_fuzz_modules(${_t}
        ${_kov_src}/Kov/TextEditors/RichText/RtfParser.cpp
        ${_kov_src}/Kov/TextEditors/RichText/RichTextUndoUtils.cpp)
    target_include_directories(${_t} PRIVATE ${_kov_src}/Kov/TextEditors/RichText)
endforeach()
# File masks of the file list: the services library.
target_link_libraries(FileMaskFuzz PRIVATE kov_services)
# The file list's thumbnail task lines and EXIF dates: its library, above imaging and services.
target_link_libraries(ThumbTaskLineFuzz PRIVATE kov_filelist)
target_link_libraries(ExifDateFuzz PRIVATE kov_filelist)

# The object editor's slide view, objects tree, drag helper and slide timeline on windowless
# forms, and its property panel's units text, "$SelFrames" and row merge: the editor's library,
# over the show library and the scene drawer.
foreach(_t EditorSlideViewFuzz MeasureUnitsFuzz PropRowMergeFuzz)
    target_link_libraries(${_t} PRIVATE kov_objecteditor kov_show kov_scene)
endforeach()
# The embedded preview's controller and its sources, and the image export's stored choices: their
# modules built into the targets on their own (the studio library needs the whole window).
set(_kov_studio_dir ${_kov_src}/Kov/Studio)
kov_fuzz_modules(PreviewControllerFuzz ${_kov_studio_dir}/KovPreviewController.cpp
    ${_kov_studio_dir}/KovPreviewSources.cpp)
target_include_directories(PreviewControllerFuzz PRIVATE ${_kov_studio_dir})
target_link_libraries(PreviewControllerFuzz PRIVATE kov_project)
kov_fuzz_modules(ExportImageOptionsFuzz ${_kov_studio_dir}/KovExportImageChoices.cpp)
target_include_directories(ExportImageOptionsFuzz PRIVATE ${_kov_studio_dir})
target_link_libraries(ExportImageOptionsFuzz PRIVATE kov_controls)
# The clip times dialog's LoadClip on a form of the offscreen driver: its module built into the
# target on its own, over the timeline's controls and the show library's viewer.
kov_fuzz_modules(LoadClipFuzz ${_kov_studio_dir}/KovVideoTimesFrame.cpp
    ${_kov_studio_dir}/StudioBackEnd.cpp)
target_include_directories(LoadClipFuzz PRIVATE ${_kov_studio_dir})
target_link_libraries(LoadClipFuzz PRIVATE kov_timeline kov_show kov_controls kov_gui)
# The project and slide options dialogs over fuzzed projects: their library, over the shell's
# dialog filters and the player's modules the shell stands on.
target_link_libraries(OptionDialogsFuzz PRIVATE kov_projectdialogs)
# The theme editor and the theme dialog's theme writer over fuzzed themes documents.
target_link_libraries(ThemeEditorFuzz PRIVATE kov_stylewindows)
# The Themes page's panel over fuzzed themes documents, searched, filtered and refilled.
target_link_libraries(ThemePanelFuzz PRIVATE kov_stylewindows)
# The Styles page's property panel and theme list over fuzzed values, and theme style ranges.
target_link_libraries(StylePanelValuesFuzz PRIVATE kov_stylewindows)
target_link_libraries(ThemeStyleRangeFuzz PRIVATE kov_stylewindows)
# The create-style dialog's description editor saving into a scratch store.
target_link_libraries(StyleEditorSaveFuzz PRIVATE kov_stylewindows)
