// KovDocShowKeys - the show options of "Main" the viewer and the publisher read, declared once.
//
// How the viewer is controlled, what guards a show, what runs after it. Each key's default is
// what the viewer does with a show that does not say; a new project writes its own values
// (KovProjectHeader), which may differ. Read and written through the table of KovShowDocument.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// "Main": the viewer's keyboard and mouse.
// Moving the mouse ends the show (as a screen saver's does).
inline constexpr TDocBoolKey ExitOnMove{DocBlock::Main, u"opt_exitonmove", false};
// The keys that move through the show (space, arrows, page keys, Home, End) work; without them
// only Esc and F1 do.
inline constexpr TDocBoolKey ControlAllowed{DocBlock::Main, u"opt_synchpermitcontrol", true};
// The mouse wheel does not move through the show.
inline constexpr TDocBoolKey LockWheel{DocBlock::Main, u"opt_lockwheel", false};
// F1 does not open the show's help.
inline constexpr TDocBoolKey LockHelpKey{DocBlock::Main, u"opt_lockf1", false};
// What a click of the left or right button, or a double click, does: one of
// kMouseActionWords, spelled exactly so; any other text does nothing, as "None".
inline constexpr const char16_t* kMouseActionWords[] = {
    u"None", u"Exit", u"Next slide", u"Prev. slide", u"Help", u"Go to first", u"Pause"};
enum : int32_t {
    kMouseNone = 0,
    kMouseExit = 1,
    kMouseNextSlide = 2,
    kMousePrevSlide = 3,
    kMouseHelp = 4,
    kMouseFirstSlide = 5,
    kMousePause = 6,
};
inline constexpr TDocTextKey LeftClick{DocBlock::Main, u"opt_leftmouse", u""};
inline constexpr TDocTextKey RightClick{DocBlock::Main, u"opt_rightmouse", u""};
inline constexpr TDocTextKey DoubleClick{DocBlock::Main, u"opt_dblclick", u""};
// The seconds without a move after which the pointer hides (HideCursor 2); 0 hides it at once.
inline constexpr TDocIntKey CursorHideDelay{DocBlock::Main, u"opt_hc2_hideinterval", 0,
                                            {0, 24 * 3600}};

// "Main": the caption of the show's window. A show that does not say is captioned by the
// viewer; an empty one has none.
inline constexpr TDocTextKey WindowCaption{DocBlock::Main, u"opt_scr_caption", u""};

// "Main": the show asks for a password before it plays, kept in clear, and the texts of the
// prompt. A show that asks without stating a password takes only the built-in one, 57 tildes
// (an empty stored password is one typed as nothing).
inline constexpr TDocBoolKey UsePassword{DocBlock::Main, u"opt_usepass", false};
inline constexpr TDocTextKey Password{
    DocBlock::Main, u"opt_Pass",
    u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"};
inline constexpr TDocTextKey PasswordLabel{DocBlock::Main, u"opt_lng_password_label",
                                           u"Enter password:"};
inline constexpr TDocTextKey PasswordCaption{DocBlock::Main, u"opt_lng_password_caption",
                                             u"Password required"};
inline constexpr TDocTextKey PasswordOk{DocBlock::Main, u"opt_lng_button_ok", u"OK"};
inline constexpr TDocTextKey PasswordCancel{DocBlock::Main, u"opt_lng_button_cancel",
                                            u"Cancel"};

// "Main": what the viewer runs when the show is closed by a command: nothing, a program or
// another show (RunAppCommand); any other value runs nothing. With RunAtEndOnly 1 only when the
// show was closed on its last slide; 0 at any close.
enum : int32_t { kRunNothing = 0, kRunProgram = 1, kRunShow = 2 };
inline constexpr TDocIntKey RunOnExit{DocBlock::Main, u"opt_runapponexit", kRunNothing,
                                      {kRunNothing, kRunShow, true}};
inline constexpr TDocTextKey RunAppCommand{DocBlock::Main, u"opt_runapponexitfn", u""};
inline constexpr TDocIntKey RunAtEndOnly{DocBlock::Main, u"opt_runapponexitiflastslide", 1,
                                         {0, 1, true}};

// "Main": the navigation panel (ControlPanel on). A show that does not say draws it as the
// viewer always did; a new project says what the panel's page offers first.
// The buttons' theme as the editor names it, and the theme's file the publisher resolves it to.
inline constexpr TDocTextKey NavSchema{DocBlock::Main, u"opt_nav_schema", u"Video style"};
inline constexpr TDocTextKey NavButtonsFile{DocBlock::Main, u"opt_nav_inifile", u""};
// The panel draws its background; its hue turned by -100..100; any other value than 0 is on.
inline constexpr TDocIntKey NavBackground{DocBlock::Main, u"opt_nav_showbg", 0};
inline constexpr TDocIntKey NavHue{DocBlock::Main, u"opt_nav_hue", 0};
// Its height in percent of the show's, or of the video's when NavUseVideoScale is not 0.
inline constexpr TDocFloatKey NavViewScale{DocBlock::Main, u"opt_nav_viewscale", 10.0,
                                           {0.0, 1000.0}};
inline constexpr TDocIntKey NavUseVideoScale{DocBlock::Main, u"opt_nav_usevideoscale", 0};
// Its distance from the edge it sits at, in percent, and the edge: an anchor's name
// ("Left", "Top", ..., "Right-Bottom", any case); anything else is the middle.
inline constexpr TDocFloatKey NavOffset{DocBlock::Main, u"opt_nav_offset", 0.0,
                                        {-1000.0, 1000.0}};
inline constexpr TDocTextKey NavPosition{DocBlock::Main, u"opt_cp", u""};
// The buttons shown, numbered from 1 up to the count, and those the panel's page offers but
// hides.
inline constexpr int32_t kMaxNavButtons = 4096;
inline constexpr TDocIntKey NavButtonCount{DocBlock::Main, u"opt_newnavbuttons_count", 0,
                                           {0, kMaxNavButtons}};
inline constexpr TDocTextKey NavButton{DocBlock::Main, u"opt_newnavbutton", u"", {}, true};
inline constexpr TDocIntKey NavHiddenButtonCount{DocBlock::Main, u"opt_cpbuttons_def_count", 0,
                                                 {0, kMaxNavButtons}};
inline constexpr TDocTextKey NavHiddenButton{DocBlock::Main, u"opt_cpbutton_def", u"", {},
                                             true};
// The panel hides after NavHideDelay seconds without a move (not 0: on), fading out and in
// over the times in ms.
inline constexpr TDocIntKey NavAutoHide{DocBlock::Main, u"opt_hidenavbar", 0};
inline constexpr TDocIntKey NavHideDelay{DocBlock::Main, u"opt_nav_hideinterval", 0,
                                         {0, 24 * 3600}};
inline constexpr int32_t kMaxNavFadeMs = 600000;
inline constexpr TDocIntKey NavHideFade{DocBlock::Main, u"opt_nav_hidefadeout", 1000,
                                        {0, kMaxNavFadeMs}};
inline constexpr TDocIntKey NavShowFade{DocBlock::Main, u"opt_nav_fadein", 500,
                                        {0, kMaxNavFadeMs}};
// The panel sits at the bottom of the window rather than of the show (not 0: on).
inline constexpr TDocIntKey NavWindowBottom{DocBlock::Main, u"opt_nav_wndbottom", 1};
// The video theme's exit button, shown full screen or without a border (not 0: on).
inline constexpr TDocIntKey NavExitButton{DocBlock::Main, u"opt_nav_videoexit", 1};

// "Main": what the publisher and the video export keep of a show.
// The published program's icon: the file (an .ico) and whether it is used.
inline constexpr TDocBoolKey UseIcon{DocBlock::Main, u"opt_useicon", false};
inline constexpr TDocTextKey IconFile{DocBlock::Main, u"opt_iconfn1", u""};
// The files the show was last exported to as a video: HD, AVI, for mobiles, as a web page.
inline constexpr TDocTextKey VideoHdFile{DocBlock::Main, u"opt_vidmp4fn", u""};
inline constexpr TDocTextKey VideoAviFile{DocBlock::Main, u"opt_vidavifn", u""};
inline constexpr TDocTextKey VideoMobileFile{DocBlock::Main, u"opt_vidmobilefn", u""};
inline constexpr TDocTextKey VideoHtml5File{DocBlock::Main, u"opt_vidhtml5fn", u""};
// The published show's music is written out as sound files too, at this bit rate in kbit/s.
inline constexpr TDocBoolKey ExportAudioTracks{DocBlock::Main, u"opt_exportaudiotracks", false};
inline constexpr TDocIntKey ExportAudioBitrate{DocBlock::Main, u"opt_exportaudiotracksbitrate",
                                               256, {64, 320}};
// The video export's motion blur: sub-frames a frame (0 none; at most 64) and their span.
inline constexpr int32_t kMaxMotionBlurFrames = 64;
inline constexpr TDocIntKey MotionBlurFrames{DocBlock::Main, u"opt_motion_blur_frames", 0,
                                             {0, kMaxMotionBlurFrames}};
inline constexpr TDocIntKey MotionBlurFade{DocBlock::Main, u"opt_motion_blur_fade", 0,
                                           {0, 2147483647}};
// The length of the published show in ms, as the publisher wrote it.
inline constexpr TDocIntKey PublishedLength{DocBlock::Main, u"opt_synchtime", 0,
                                            {0, 2147483647}};

// "Main": what the file is. A project the program saved names its kind, the program that made
// it and its version, and the platform; "globalversion" 1 marks a layout the converters need
// not look at again (a file that does not say is looked at).
inline constexpr TDocTextKey FileTypeText{DocBlock::Main, u"filetype", u""};
inline constexpr TDocTextKey CreationTool{DocBlock::Main, u"CreationTool", u""};
inline constexpr TDocTextKey ProgramVersion{DocBlock::Main, u"KovVersion", u""};
inline constexpr TDocTextKey Platform{DocBlock::Main, u"Platform", u""};
inline constexpr TDocBoolKey GlobalVersion{DocBlock::Main, u"globalversion", false};
// The project's name as the user gave it (the editor's title, the name of what is published
// or exported from it); a project that does not say is "Project1".
inline constexpr TDocTextKey ProjectName{DocBlock::Main, u"projectname", u"Project1"};
// The project is a template (the program's blank project, a recovered copy): its paths are
// resolved anew on open and it is never saved over.
inline constexpr TDocBoolKey IsTemplate{DocBlock::Main, u"IsTemplate", false};
// The project is the program's blank project.
inline constexpr TDocBoolKey IsBlankProject{DocBlock::Main, u"opt_isblankproject", false};
// The fonts the show's texts use, numbered from 1 up to the count (written when published).
inline constexpr TDocIntKey FontNameCount{DocBlock::Main, u"FontNamesCount", 0,
                                          {0, 2147483647}};
inline constexpr TDocTextKey FontNameOf{DocBlock::Main, u"FontNames", u"", {}, true};
// A folder of resources the show's relative paths are looked up in as well (handed over by
// whoever wrote the file).
inline constexpr TDocTextKey OverlapResourcePath{DocBlock::Main, u"OverlapResourcePath", u""};
// The length in ms a new slide is given.
inline constexpr TDocIntKey NewSlideDuration{DocBlock::Main, u"DefDuration", 5000};

// "Main": the dialogs of the show beside the help (slides in sections "dialog_<N>_"), their
// count and their names numbered from 1.
inline constexpr int32_t kMaxShowDialogs = 10000;
inline constexpr TDocIntKey DialogCount{DocBlock::Main, u"opt_customdialogscount", 0,
                                        {0, kMaxShowDialogs}};
inline constexpr TDocTextKey DialogName{DocBlock::Main, u"custom_dialog", u"", {}, true};

// "Main": how the show's slides fill the screen: full screen, a show keeps its slides at their
// own size rather than filling the screen.
inline constexpr TDocBoolKey FullFixedSize{DocBlock::Main, u"opt_scr_fullfixedsize", false};
// Layouts 1 to 12 (KeepsOwnAspectRatio): the show's aspect, width over height; a show of those
// layouts without one is drawn in its screen size's.
inline constexpr TDocFloatKey OwnAspectRatio{DocBlock::Main, u"opt_scr_ratio", 0.0,
                                             {0.0, 1e6}};

// "Main": what the viewer and its previews play. A slide's sound is cut at the slide's end
// unless FullySlideSounds; the music's random order is kept off (DisableMusicRandom) or asked
// (MusicRandom); Accelerated draws with the graphics card; SnapshotMode is the frame renderer's
// copy of a show; NewPauseMode is the viewer's pause as the program's settings chose it.
inline constexpr TDocBoolKey FullySlideSounds{DocBlock::Main, u"opt_fullyplaysound", false};
inline constexpr TDocBoolKey DisableMusicRandom{DocBlock::Main, u"opt_disablemusicrandom", false};
inline constexpr TDocBoolKey MusicRandom{DocBlock::Main, u"opt_random", false};
inline constexpr TDocBoolKey Accelerated{DocBlock::Main, u"opt_scr_acceleration", false};
inline constexpr TDocBoolKey SnapshotMode{DocBlock::Main, u"opt_okey", false};
inline constexpr TDocBoolKey NewPauseMode{DocBlock::Main, u"opt_newpausemode", false};

// "Main": what a new slide is given. Its main picture's fit (not 0: covering) and its objects'
// size in percent of the slide (20..100).
inline constexpr TDocIntKey NewSlideFit{DocBlock::Main, u"opt_slidemode", 0};
inline constexpr TDocIntKey NewSlideScale{DocBlock::Main, u"opt_scrpercent", 100, {20, 100}};
// The folder the last voice comment was recorded into.
inline constexpr TDocTextKey VoiceFolder{DocBlock::Main, u"opt_prog_voicefolder", u""};
// The music track of the slides' sounds is locked in the timeline.
inline constexpr TDocBoolKey LockSlideTrack{DocBlock::Main, u"opt_locktrackofslides", false};

// "Main": the project as a slide style: its name, category, author, identity, whether it keeps
// the show's aspect, and its comment (escaped as an object's text).
inline constexpr TDocTextKey StyleName{DocBlock::Main, u"style_name", u"My style"};
inline constexpr TDocTextKey StyleCategory{DocBlock::Main, u"style_category", u"User styles"};
inline constexpr TDocTextKey StyleAuthor{DocBlock::Main, u"style_author", u""};
inline constexpr TDocTextKey StyleGuid{DocBlock::Main, u"style_guid", u""};
inline constexpr TDocBoolKey StyleUseAspect{DocBlock::Main, u"style_useaspect", false};
inline constexpr TDocTextKey StyleComment{DocBlock::Main, u"style_comment", u""};

// "Main": the style of the slides' text comments. The font's family and its style words (as a
// text object's "FontStyle"), its colour as 0x00BBGGRR, the lines' alignment ("Left",
// "Center", "Right", any case; anything else centres), their spacing in pixels, the lines'
// height and the distance from the slide's edge in percent of the slide's height, and where
// the lines sit (an anchor's name, "Left-Top" ... "Center", any case; anything else is "Top").
inline constexpr TDocTextKey CommentFontName{DocBlock::Main, u"Comment_FontName", u"Arial"};
inline constexpr TDocTextKey CommentFontStyle{DocBlock::Main, u"Comment_FontStyle", u""};
inline constexpr TDocIntKey CommentFontColor{DocBlock::Main, u"Comment_FontColor", 0xFFFFFF};
inline constexpr TDocTextKey CommentAlign{DocBlock::Main, u"Comment_Align", u"Center"};
inline constexpr TDocIntKey CommentLineSpacing{DocBlock::Main, u"Comment_LinesSpacing", 0};
inline constexpr TDocFloatKey CommentLineHeight{DocBlock::Main, u"Comment_LineHeight", 4.0};
inline constexpr TDocFloatKey CommentOffset{DocBlock::Main, u"Comment_Offset", 3.0};
inline constexpr TDocTextKey CommentPosition{DocBlock::Main, u"Comment_Position", u"Top"};
// Their shadow: on, its angle in degrees, distance and size, opacity in percent, spread (an
// index of the shadow's spreads) and colour (a colour text; a comment's shadow is dark grey
// when it names none).
inline constexpr TDocBoolKey CommentShadowEnable{DocBlock::Main, u"Comment_ShadowEnable", true};
inline constexpr TDocFloatKey CommentShadowAngle{DocBlock::Main, u"Comment_ShadowAngle", 45.0};
inline constexpr TDocFloatKey CommentShadowDistance{DocBlock::Main, u"Comment_ShadowDistance",
                                                    1.5};
inline constexpr TDocFloatKey CommentShadowSize{DocBlock::Main, u"Comment_ShadowSize", 16.0};
inline constexpr TDocFloatKey CommentShadowOpacity{DocBlock::Main, u"Comment_ShadowOpacity",
                                                   59.0};
inline constexpr TDocIntKey CommentShadowSpread{DocBlock::Main, u"Comment_ShadowSpreadIndex", 0};
inline constexpr TDocTextKey CommentShadowColor{DocBlock::Main, u"Comment_ShadowColor", u""};
// "Main": the shadow a new slide's objects are given (when on), in the same fields as the
// comments' shadow.
inline constexpr TDocBoolKey GlobalShadowEnable{DocBlock::Main, u"opt_global_ShadowEnable",
                                                false};
inline constexpr TDocFloatKey GlobalShadowAngle{DocBlock::Main, u"opt_global_ShadowAngle", 45.0};
inline constexpr TDocFloatKey GlobalShadowDistance{DocBlock::Main, u"opt_global_ShadowDistance",
                                                   1.5};
inline constexpr TDocFloatKey GlobalShadowSize{DocBlock::Main, u"opt_global_ShadowSize", 16.0};
inline constexpr TDocFloatKey GlobalShadowOpacity{DocBlock::Main, u"opt_global_ShadowOpacity",
                                                  59.0};
inline constexpr TDocIntKey GlobalShadowSpread{DocBlock::Main, u"opt_global_ShadowSpreadIndex",
                                               0};
inline constexpr TDocTextKey GlobalShadowColor{DocBlock::Main, u"opt_global_ShadowColor", u""};

}  // namespace DocKey

}  // namespace kov
