// Each step of the ladder alone: a small project of the layout below the step, run through it
// and compared with the document the step must leave (reviewed by hand against what each step
// is to change). GUIDs, the screen, line heights, image sizes and sound lengths are injected.
#include "OldLayoutTestSupport.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

namespace kov::test {
namespace {

// One row runs one step on one document. A step may have several rows, and no row depends on
// another, since the test parses a fresh document and restarts the GUID count for each.
struct TStepCase {
    // The layout the step leads to. Before states a MinorVersion one lower, such as 27 for step
    // 28.
    int32_t Step;
    const char* Why;
    const char* Before;
    // The whole document as IniText writes it, order of keys included, so a key that is added,
    // moved or dropped by mistake fails the row. MinorVersion keeps its old value here, because a
    // step run alone does not raise it; a whole conversion ends with 34.
    const char* After;
};

// Rows follow the ladder from 11 to 33; step 24 has none, as it needs source files on disk and is
// covered by the import tests. Slide times come from neighbouring end times: in the first row of
// step 20 slide 1 lasts 4000 and slide 3 lasts 12000 - 9000 = 3000, and these become the
// durations, so the comment's own 2500 is not taken. The second row shows that a slide still gets
// its LinkedAudio GUID when main has no Music block to hold the item.
const TStepCase kStepCases[] = {
        {11, "placement: fit none and absolute positions on a 1000 x 500 show",
         R"([main]
MinorVersion=10
opt_scr_width=1000
opt_scr_height=500
[Slide1]
object Image1:image
  ImageName=wide.jpg
  FitMode=None
  PosMode=Absolute
  object K1:keypoint
    ScaleX=50
    ScaleY=50
    Position=100,50
  end
end
object Image2:image
  ImageName=missing.jpg
  FitMode=Cover
  object K1:keypoint
    ScaleX=50
  end
end
)",
         R"([main]
MinorVersion=10
opt_scr_width=1000
opt_scr_height=500
[Slide1]
object Image1:image
  ImageName=wide.jpg
  FitMode=PlaceInto
  PosMode=Percent
  object K1:keypoint
    ScaleX=100
    ScaleY=100
    Position=20,20
  end
end
object Image2:image
  ImageName=missing.jpg
  FitMode=Cover
  PosMode=Percent
  object K1:keypoint
    ScaleX=50
  end
end
)"},
        {11, "placement: a full-screen show gets a fixed size",
         R"([main]
MinorVersion=10
opt_scr_full=1
opt_scr_ratio=2
[Slide1]
object Image1:image
  ImageName=wide.jpg
  FitMode=None
  object K1:keypoint
    ScaleX=50
  end
end
)",
         R"([main]
MinorVersion=10
opt_scr_full=1
opt_scr_ratio=2
opt_scr_fullfixedsize=1
[Slide1]
object Image1:image
  ImageName=wide.jpg
  FitMode=PlaceInto
  PosMode=Percent
  object K1:keypoint
    ScaleX=52.0833320617675781
    ScaleY=104.1666641235351562
  end
end
)"},
        {12, "shadow sizes of texts and buttons",
         R"([main]
MinorVersion=11
[Slide1]
object T1:text
  BitmapSize=200,50
  FontSize=40
end
object T2:text
  BitmapSize=200,50
  FontSize=0
  ShadowSize=5
end
object B1:button
  ShadowEnable=1
  ShadowSize=10
  BtnMinWidth=250
  object T:text
    BitmapSize=60,30
    ShadowEnable=0
    object K:keypoint
      ScaleX=50
    end
  end
end
)",
         R"([main]
MinorVersion=11
[Slide1]
object T1:text
  BitmapSize=200,50
  FontSize=40
  ShadowSize=40
end
object T2:text
  BitmapSize=200,50
  FontSize=0
  ShadowSize=5
end
object B1:button
  ShadowEnable=1
  ShadowSize=15.8113883008418981
  BtnMinWidth=250
  object T:text
    BitmapSize=60,30
    ShadowEnable=0
    object K:keypoint
      ScaleX=50
    end
  end
end
)"},
        {13, "1728 x 1080: a full-screen 1.6 show on a 1920 x 1080 screen",
         R"([main]
MinorVersion=12
opt_scr_full=1
opt_scr_ratio=1.6
)",
         R"([main]
MinorVersion=12
opt_scr_full=1
opt_scr_width=1728
opt_scr_height=1080
)"},
        {14, "button 100,40: scales fitted into a 1000 x 500 show",
         R"([main]
MinorVersion=13
opt_scr_width=1000
opt_scr_height=500
[Slide1]
object B1:button
  BtnMinWidth=250
  object T:text
    BitmapSize=60,30
    object K:keypoint
      ScaleX=50
    end
  end
  object K1:keypoint
    ScaleX=100
    ScaleY=100
  end
end
object B2:button
  Theme=Silver
  object K1:keypoint
    ScaleX=100
  end
end
)",
         R"([main]
MinorVersion=13
opt_scr_width=1000
opt_scr_height=500
[Slide1]
object B1:button
  BtnMinWidth=250
  object T:text
    BitmapSize=60,30
    object K:keypoint
      ScaleX=50
    end
  end
  object K1:keypoint
    ScaleX=80
    ScaleY=80
  end
end
object B2:button
  Theme=Silver
  object K1:keypoint
    ScaleX=100
  end
end
)"},
        {15, "crops of a 100 x 100 image and of a missing one",
         R"([main]
MinorVersion=14
[Slide1]
object I1:image
  ImageName=square.png
  CropRect=10,20,90,80
  BorderWidth=20
end
object I2:mainimage
  ImageName=gone.png
  CropRect=1,2,3,4
end
object I3:image
  ImageName=square.png
end
)",
         R"([main]
MinorVersion=14
[Slide1]
object I1:image
  ImageName=square.png
  CropRect=10,20,10,20
  BorderWidth=20
end
object I2:mainimage
  ImageName=gone.png
  CropRect=0,0,0,0
  BorderWidth=3.4
end
object I3:image
  ImageName=square.png
  BorderWidth=20
end
)"},
        {16, "old music lists become Music blocks",
         R"([main]
MinorVersion=15
opt_slidescount=3
opt_music_count=2147483647
opt_music1=a.mp3
opt_lengthlist1=5000
opt_music2=b.MID
opt_music3=c.mp3
opt_rndmusic=1
opt_repeatmusic=1
[Slide1]
Sound=c.wav
SoundLength1=3000
[Slide2]
MusicCount=1
SubMusic1=d.mp3
Sound=error
[Slide3]
Sound=@
)",
         R"([main]
MinorVersion=15
opt_slidescount=3
opt_music_count=2147483647
opt_music1=a.mp3
opt_lengthlist1=5000
opt_music2=b.MID
opt_music3=c.mp3
opt_rndmusic=1
opt_repeatmusic=1
object Music:Music
  object Track1:TMusicTrack
    IsRandom=1
    object Item1:TMusicItem
      FileName=a.mp3
      StartTime=0
      Duration=5000
    end
    object Item3:TMusicItem
      FileName=c.mp3
      StartTime=0
      Duration=0
    end
  end
  object MusicOptions:TMusicOptions
    IsRepeat=1
  end
end
[Slide1]
Sound=c.wav
SoundLength1=3000
object Music:Music
  object SoundComment:TSoundComment
    FileName=c.wav
    StartTime=0
    Duration=3000
  end
  object MusicOptions:TMusicOptions
    IsRepeat=0
  end
end
[Slide2]
MusicCount=1
SubMusic1=d.mp3
Sound=error
object Music:Music
  object Track1:TMusicTrack
    IsRandom=0
    object Item1:TMusicItem
      FileName=d.mp3
      StartTime=0
      Duration=0
    end
  end
  object MusicOptions:TMusicOptions
    IsRepeat=0
  end
end
[Slide3]
Sound=@
)"},
        {17, "blurred comments and the mip bias of objects",
         R"([main]
MinorVersion=16
comment_blur=1
[Slide1]
ZSort=1
object I1:image
  MipLevels=1
  SimpleBlure=1
  ZSort=2
end
object T1:text
  MipLevels=0
end
object B1:box
  MipLevels=1
end
)",
         R"([main]
MinorVersion=16
Comment_LodBias=0.5
[Slide1]
object I1:image
  MipLodBias=0.5
end
object T1:text
  MipLodBias=-0.5
end
object B1:box
end
)"},
        {18, "acceleration off: no exclusive mode",
         R"([main]
MinorVersion=17
opt_scr_acceleration=0
)",
         R"([main]
MinorVersion=17
opt_scr_noexclusive=1
)"},
        {19, "music items go into the last track",
         R"([main]
MinorVersion=18
object Music:Music
  object I1:TMusicItem
    FileName=a.mp3
  end
  object T1:TMusicTrack
  end
  object I2:TMusicItem
    FileName=b.mp3
  end
  object T2:TMusicTrack
    object X:TMusicItem
    end
  end
end
)",
         R"([main]
MinorVersion=18
object Music:Music
  object T1:TMusicTrack
  end
  object T2:TMusicTrack
    object X:TMusicItem
    end
    object I1:TMusicItem
      FileName=a.mp3
    end
    object I2:TMusicItem
      FileName=b.mp3
    end
  end
end
)"},
        {20, "comment track: sound comments of slides 1 and 3",
         R"([main]
MinorVersion=19
opt_synchpos1=4000
opt_synchpos2=9000
opt_synchpos3=12000
object Music:Music
end
[Slide1]
LinkedAudio={A}
object Music:Music
  object C:TSoundComment
    FileName=one.wav
    Duration=2500
    Volume=80
  end
end
[Slide2]
object Music:Music
end
[Slide3]
object Music:Music
  object C:TSoundComment
    FileName=three.wav
    StartTime=100
  end
end
)",
         R"([main]
MinorVersion=19
opt_synchpos1=4000
opt_synchpos2=9000
opt_synchpos3=12000
object Music:Music
  object Comments:TMusicTrack
    FileName=
    object Item1:TMusicItem
      GUID={00000000-0000-0000-0000-000000000001}
      FileName=one.wav
      StartTime=0
      Duration=4000
      Pause=0
      FadeIn=0
      FadeOut=0
      Volume=80
      VolumeParams=
    end
    object Item2:TMusicItem
      GUID={00000000-0000-0000-0000-000000000002}
      FileName=three.wav
      StartTime=100
      Duration=3000
      Pause=0
      FadeIn=0
      FadeOut=0
      Volume=100
      VolumeParams=
    end
  end
end
[Slide1]
LinkedAudio={A}{00000000-0000-0000-0000-000000000001}
[Slide2]
[Slide3]
LinkedAudio={00000000-0000-0000-0000-000000000002}
)"},
        {20, "comment track: without the show's Music block the items are not kept",
         R"([main]
MinorVersion=19
opt_fullyplaysound=1
[Slide1]
object Music:Music
  object C:TSoundComment
    FileName=one.wav
    Duration=2500
  end
end
)",
         R"([main]
MinorVersion=19
[Slide1]
LinkedAudio={00000000-0000-0000-0000-000000000001}
)"},
        {21, "image indexes of main pictures and videos",
         R"([main]
MinorVersion=20
[Slide1]
object M1:mainimage
end
object I1:image
  ImageIndex=1
end
object M2:mainimage
end
object V1:mainvideo
  ImageIndex=7
end
)",
         R"([main]
MinorVersion=20
[Slide1]
object M1:image
  ImageIndex=1
end
object I1:image
  ImageIndex=1
end
object M2:image
  ImageIndex=2
end
object V1:video
  ImageIndex=7
end
)"},
        {22, "transitions, backgrounds, comments and the default duration",
         R"([main]
MinorVersion=21
opt_fx_eff4=12
opt_fx_eff12=
opt_fx_eff15=15
opt_fx_custom_count=1
opt_fx_eff19=1
opt_fx_custom0=C:\Trans\wave.kov
opt_bstyle=1
opt_bname=255
opt_scr_unsharpthreshold=3
opt_defcomment_count=3
opt_defcomment1=one
opt_defcomment2=two
opt_defcomment3=three\back
opt_TimerMs=250
[Slide1]
Pers_Effect=1
Effect_Class=7
Effect_Type=3
EffectTime=1500
Pers_Fon=1
bstyle=1
bname=65280
object I1:Image
  CropRect=1,2,3,4,5,6
end
object C1:TextComment
  Text="a^&b"
end
[Slide2]
Pers_Effect=1
Effect_Class=11
Effect_Type=c
CustomEffBg=1
Pers_Fon=1
bname=x.jpg
[Slide3]
bstyle=1
bname=99
)",
         R"([main]
MinorVersion=21
opt_bstyle=1
opt_bname=255
opt_bcolor=255
Comment_DefText=one\ntwo\nthree\\back
DefDuration=5250
object TheEffect:AnEffect
  time=
  smoothline=0.35
  curling=11,00010000,,0.4,,,,
  dissolve=0
  hourhand=11,000010000,0.2
  shapes=00,000,,
  gates=00000000
  page=00000000
  mosaic=0,,,
  push=0000
  slide=0000
  flip=0000,,,
  swap=0000,,,
  custom_count=1
  custom0=1,C:\Trans\wave.kov
end
[Slide1]
Pers_Fon=1
bstyle=1
bname=65280
bcolor=65280
object I1:Image
  CropRect=5,2,6,4
end
object C1:Text
  Text=a\nb
  IsComment=1
end
object TheEffect:AnEffect
  EffectSmoothline=0.35
  EffectTime=1500
  EffectClass=gates
  EffectParams=01000000
end
[Slide2]
Pers_Fon=1
bname=x.jpg
object TheEffect:AnEffect
  EffectSmoothline=0.35
  EffectTime=
  EffectClass=hourhand
  EffectParams=01,000000010,0.2
end
[Slide3]
bstyle=0
bname=99
object TheEffect:AnEffect
  EffectClass=default
end
)"},
        {22, "transitions: switched off",
         R"([main]
MinorVersion=21
opt_fx_enable=0
opt_fx_eff3=1
opt_fx_eff2=1
opt_fx_eff8=1234
opt_fx_eff13=13
)",
         R"([main]
MinorVersion=21
Comment_DefText=
DefDuration=5000
object TheEffect:AnEffect
  time=
  smoothline=0.35
  curling=00,00000000,,0.4,,,,
  dissolve=0
  hourhand=00,000000000,0.2
  shapes=00,000,,
  gates=00000000
  page=00000000
  mosaic=0,,,
  push=0000
  slide=0000
  flip=0000,,,
  swap=0000,,,
  custom_count=
end
)"},
        {23, "Root: objects go into a container, picture names become slide ids",
         R"([main]
MinorVersion=22
[Slide1]
Picture=C:\Photos\Beach.jpg
object I1:image
end
object Music:Music
end
object T1:text
  GUID={KEEP}
end
object TheEffect:AnEffect
end
[Slide2]
Picture=x.png
SlideID=Mine
[dialog_1_]
object Music:Music
end
object T:TextComment
  Text=Hi
end
[dialog_help]
object I:Image
  CropRect=1,2,3,4,5,6
end
)",
         R"([main]
MinorVersion=22
[Slide1]
SlideID=Beach
object Music:Music
end
object TheEffect:AnEffect
end
object Container:Root
  object I1:image
    GUID={00000000-0000-0000-0000-000000000001}
  end
  object T1:text
    GUID={KEEP}
  end
end
[Slide2]
SlideID=Mine
object Container:Root
end
[dialog_1_]
object Container:Root
  object T:Text
    Text=Hi
    IsComment=1
    GUID={00000000-0000-0000-0000-000000000002}
  end
end
[dialog_help]
object Container:Root
  object I:Image
    CropRect=5,2,6,4
    GUID={00000000-0000-0000-0000-000000000003}
  end
end
)"},
        {25, "hourhand: the intermediate form becomes the catalogue form",
         R"([main]
MinorVersion=24
object TheEffect:AnEffect
  smoothline=0.35
  hourhand=11,000010000,0.2
  gates=00000000
  dissolve=1
  custom_count=1
  custom0=1,{G1}
end
[Slide1]
object TheEffect:AnEffect
  EffectClass=gates
  EffectParams=01000000
  EffectTime=1500
  EffectSmoothline=0.35
end
[Slide2]
object TheEffect:AnEffect
  EffectClass=mosaic
  EffectParams=1,4,5,6
end
[Slide3]
object TheEffect:AnEffect
  EffectClass=default
end
[Slide4]
object TheEffect:AnEffect
  EffectClass=custom
  EffectParams={G2}
end
[effect_{G1}]
CustomEffectName=Wave
)",
         R"([main]
MinorVersion=24
object TheEffect:AnEffect
  smoothline=0.35
  custom_count=1
  object curling:curling
    caption=curling
    key=action,direction
    action=
    direction=
    pipe=
    radius=
    usecolor=
    color=
    usevolume=
    3dvolume=
    group=GroupStandart
    stdidx=11
  end
  object dissolve:dissolve
    caption=dissolve
    key=checked
    checked=1
    group=GroupBasic
    stdidx=2
  end
  object hourhand:hourhand
    caption=hourhand
    key=action,direction
    action=11
    direction=000010000
    offset=0.2
    group=GroupStandart
    stdidx=4
    smoothline=0.35
  end
  object shapes:shapes
    caption=shapes
    key=action,direction
    action=
    direction=
    centerx=
    centery=
    group=GroupStandart
    stdidx=5
    smoothline=0.35
  end
  object gates:gates
    caption=gates
    key=direction
    direction=00000000
    group=GroupStandart
    stdidx=6
    smoothline=0.35
  end
  object page:page
    caption=page
    key=direction
    direction=
    group=GroupStandart
    stdidx=7
    smoothline=0.35
  end
  object mosaic:mosaic
    caption=mosaic
    key=checked
    checked=
    cols=
    rows=
    appearence=
    group=GroupStandart
    stdidx=8
  end
  object push:push
    caption=push
    key=direction
    direction=
    group=GroupStandart
    stdidx=9
  end
  object slide:slide
    caption=slide
    key=direction
    direction=
    group=GroupStandart
    stdidx=10
  end
  object flip:flip
    caption=flip
    key=direction
    direction=
    3dvolume=
    spin_center=
    nonlinear_speed=
    group=Group3D
    stdidx=12
  end
  object swap:swap
    caption=swap
    key=direction
    direction=
    depth=
    distance=
    angle=
    group=Group3D
    stdidx=13
  end
  object {G1}:custom
    group=GroupCustom
    caption=Wave
    key=checked
    checked=1
    slide_1={G1}
  end
  object {G2}:custom
    group=GroupCustom
    caption=
    key=checked
    checked=0
  end
end
[Slide1]
object TheEffect:AnEffect
  time=1500
  smoothline=0.35
  ref=gates
  direction=01000000
end
[Slide2]
object TheEffect:AnEffect
  time=
  smoothline=
  ref=mosaic
  cols=4
  rows=5
  appearence=6
end
[Slide3]
object TheEffect:AnEffect
  time=
  smoothline=
  ref=default
end
[Slide4]
object TheEffect:AnEffect
  time=
  smoothline=
  ref={G2}
end
[effect_{G1}]
CustomEffectName=Wave
)"},
        {26, "times: timing keys move out of main",
         R"([main]
MinorVersion=25
opt_slidescount=5
opt_synchpos1=1000
opt_synchpos2=2000
opt_synchpos3=3000
opt_synchpos4=4000
opt_synchpos5=5000
opt_random=1
stw_show=1
opt_scr_noexclusive=1
)",
         R"([main]
MinorVersion=25
[times]
opt_slidescount=5
opt_synchpos1=1000
opt_synchpos2=2000
opt_synchpos3=3000
opt_synchpos4=4000
opt_synchpos5=5000

)"},
        {27, "image strips switch their animation on",
         R"([main]
MinorVersion=26
[Slide1]
object I1:Image
  AnimColumns=4
end
object I2:Image
  AnimRows=2
end
object I3:Image
  AnimColumns=1
end
)",
         R"([main]
MinorVersion=26
[Slide1]
object I1:Image
  AnimColumns=4
  AnimEnable=1
end
object I2:Image
  AnimRows=2
  AnimEnable=1
end
object I3:Image
  AnimColumns=1
end
)"},
        {27, "gaps: slides after a missing number are left alone",
         R"([main]
MinorVersion=26
[Slide1]
object I:Image
  AnimColumns=4
end
[Slide2]
object I:Image
  AnimColumns=4
end
[Slide4]
object I:Image
  AnimColumns=4
end
)",
         R"([main]
MinorVersion=26
[Slide1]
object I:Image
  AnimColumns=4
  AnimEnable=1
end
[Slide2]
object I:Image
  AnimColumns=4
  AnimEnable=1
end
[Slide4]
object I:Image
  AnimColumns=4
end
)"},
        {28, "\"grps\" 253 and #FF8000: speeds and colorisation of keyframes",
         R"([main]
MinorVersion=27
[times]
opt_synchpos1=5000
[Slide1]
object TheEffect:AnEffect
  ref=quick
end
object Container:Root
  object I1:Image
    PanSpeed=0;1;0;3;0.5;0.5
    ZoomSpeed=0;1;0;1;0;1
    object K3:keypoint
      Time=3000
    end
    object K1:keypoint
      Time=0
      Colorisation=255,128,0,500
    end
    object K2:keypoint
      Time=1000
      Colorisation=1,2
    end
    object K4:keypoint
      Origin=SlideEnd
      Time=0
    end
  end
end
)",
         R"([main]
MinorVersion=27
object Container:Root
end
[times]
opt_synchpos1=5000
object Container:Root
end
[Slide1]
object TheEffect:AnEffect
  ref=quick
end
object Container:Root
  object I1:Image
    object K3:keypoint
      Time=3000
      grps=253
    end
    object K1:keypoint
      Time=0
      object Speed:SpeedPreset
        x1=49
        x2=50
        Preset=Middle
        dst=Pos.t
      end
      object Colorization:Filter
        Amount=50
        Color=#FF8000
        Preset=Custom
      end
    end
    object K2:keypoint
      Time=1000
      grps=253
    end
    object K4:keypoint
      Origin=SlideEnd
      Time=0
    end
  end
end
)"},
        {29, "viewports, masks, chroma and aspect",
         R"([main]
MinorVersion=28
[Slide1]
object Container:Root
  object VP:viewport
    object K:keypoint
    end
    object I:image
    end
    object M:mask
    end
    object VM:videomask
      Invert=1
      object K1:keypoint
      end
    end
  end
  object V:video
    ChromaDelta=0.5
    AspectParams=1.5,50,10,0
    EnableAspect=1
    object K:keypoint
    end
  end
end
)",
         R"([main]
MinorVersion=28
[Slide1]
object Container:Root
  object VP:viewport
    object K:keypoint
    end
    object Content1:MaskContent
      GUID={00000000-0000-0000-0000-000000000001}
      object I:image
        Aspect=0
      end
    end
    object Stencil1:MaskStencil
      GUID={00000000-0000-0000-0000-000000000002}
      object M:Image
        Aspect=0
      end
      object VM:Video
        Invert=1
        Aspect=0
        object K1:keypoint
          object Invert:Filter
          end
          object Colorization:Filter
            Amount=100
            Color=#808080
            Preset=Custom
          end
        end
      end
    end
  end
  object V:video
    ChromaDelta=0.5
    EnableAspect=1
    ChromaEnable=1
    Aspect=1.5
    object K:keypoint
      Zoom=200
      OffsX=10
      OffsY=0
    end
  end
end
)"},
        {30, "the VideoBoss block becomes the Tracks section",
         R"([main]
MinorVersion=29
object VB:VideoBoss
  Count=1
  object T1:Track
    File=a.mp4
  end
end
[Tracks]
Old=1
)",
         R"([main]
MinorVersion=29
[Tracks]
Count=1
object T1:Track
  File=a.mp4
end
)"},
        {31, "images inside a stencil keep their alpha",
         R"([main]
MinorVersion=30
[Slide1]
object Container:Root
  object S:MaskStencil
    object I1:Image
    end
    object VP:ViewPort
      object I2:Image
      end
    end
  end
  object I3:Image
  end
end
)",
         R"([main]
MinorVersion=30
[Slide1]
object Container:Root
  object S:MaskStencil
    object I1:Image
      RestoreAlpha=1
    end
    object VP:ViewPort
      object I2:Image
      end
    end
  end
  object I3:Image
  end
end
)"},
        {32, "help dialogs become custom dialogs",
         R"([main]
MinorVersion=31
[dialog_1_]
x=1
[dialog_startup]
y=1
[dialog_help]
z=1
)",
         R"([main]
MinorVersion=31
[dialog_1_]
x=1
[dialog_2_]
z=1
SlideID=help
help=1
)"},
        {33, "boxes and texts",
         R"([main]
MinorVersion=32
[Slide1]
object Container:Root
  object B1:Box
    object K1:KeyPoint
      Opacity=0
    end
  end
  object B2:Box
    object K1:KeyPoint
      Opacity=50
    end
  end
  object B3:Box
  end
  object T:Text
  end
end
)",
         R"([main]
MinorVersion=32
[Slide1]
object Container:Root
  object B1:Box
    FillMode=Solid
    Color1=0,0,0,0
    Color2=0,0,0,0
    Alpha1=0
    Alpha2=0
    object K1:KeyPoint
      Opacity=100
    end
  end
  object B2:Box
    object K1:KeyPoint
      Opacity=50
    end
  end
  object B3:Box
    FillMode=Solid
    Color1=0,0,0,0
    Color2=0,0,0,0
    Alpha1=0
    Alpha2=0
  end
  object T:Text
    Rasterize=0
  end
end
)"},
};

// The steps are called directly through RunLadderStep, so the converter factory is not installed
// here, unlike in the probe tests. The folder built in SetUp serves every row of the table.
class TLadderStepTest : public TOldLayoutTest {
protected:
    void SetUp() override
    {
        TOldLayoutTest::SetUp();
        // wide.jpg carries the sums of step 11. On a 1000 x 500 show it fits as 1000 x 250, half
        // its size, so an unfitted scale of 50 becomes 50 / 0.5 = 100. Position 100,50 becomes
        // 20,20, measured against half the show: 100 / 500 and 50 / 250. In the full-screen row a
        // ratio of 2 on 1920 x 1080 gives 1920 x 960, the fit is 0.96, and 50 / 0.96 = 52.0833;
        // the absent ScaleY counts as 100 and becomes 104.1667.
        Images[u"wide.jpg"] = {2000, 500};
        // square.png serves step 15, which turns the right and bottom edges of a crop into
        // margins: 10,20,90,80 on 100 x 100 becomes 10, 20, 100 - 90 and 100 - 80, that is
        // 10,20,10,20. This needs the picture's size, so the crop of gone.png is set to 0,0,0,0.
        Images[u"square.png"] = {100, 100};
        // The pictures lie beside the project (their sizes come from Images).
        for (const char* name : {"wide.jpg", "square.png"})
            std::ofstream(Dir.Path() / name) << "x";
        // Button themes: "aqua" 40 pixels high; "Silver" without its file.
        std::filesystem::create_directories(Dir.Path() / "Buttons" / "aqua");
        // The 40 at the end of RightBottom is the button height that steps 12 and 14 work with,
        // and BtnMinWidth=250 makes the width 250 percent of it, 100. Step 14 fits 100 x 40 into
        // 1000 x 500 as 1000 x 400, and 400 / 500 turns a scale of 100 into 80. Step 12 multiplies
        // the shadow by the square root of 100 / 40: 10 x 1.5811 = 15.811. Button B2 names Silver,
        // has no size to go by and keeps its scale.
        std::ofstream(Dir.Path() / "Buttons" / "aqua" / "btn.ini")
            << "[NormalState]\r\nRightBottom=rb.png,0,0,12,40\r\n";
        std::filesystem::create_directories(Dir.Path() / "Mods");
        // Step 28 takes its speed curves from these presets. In its row PanSpeed=0;1;0;3;0.5;0.5
        // has one group, which runs from the first keyframe to the fourth in order of time: K1 at
        // 0, K2 at 1000, K3 at 3000 and K4 at the slide's end, 5000. K1 gets the preset, and K2
        // and K3 inside the span get grps=253. ZoomSpeed ends in 0;1, a linear curve, and leaves
        // nothing behind.
        std::ofstream(Dir.Path() / "Mods" / "mods.ini")
            << "[Speed]\r\nobject Speed:Mods\r\n"
               "  object P1:SpeedPreset\r\n    x1=10\r\n    x2=10\r\n    Preset=Soft\r\n  end\r\n"
               "  object P2:SpeedPreset\r\n    x1=49\r\n    x2=51\r\n    Preset=Middle\r\n  end\r\n"
               "  object P3:SpeedPreset\r\n    x1=50\r\n    x2=50\r\n    Preset=Even\r\n  end\r\n"
               "end\r\n";
    }
    // The theme folders lie directly under this path, which ends in a slash; Mods lies beside it,
    // not in it.
    UnicodeString Buttons() const { return Dir / "Buttons/"; }
    // No such file is written: the steps work on parsed documents, and the path only tells where
    // the project lies.
    UnicodeString ProjectFile() const { return Dir / "Project.kov"; }

    TTempFolder Dir;
};

TEST_F(TLadderStepTest, EachStepChangesWhatItsLayoutChanged)
{
    for (const TStepCase& c : kStepCases) {
        SCOPED_TRACE(std::to_string(c.Step) + ": " + c.Why);
        // The injected GUIDs count up in the order in which a step asks for them, so After can
        // state them only if the count restarts. In step 23 the image, the dialog's text and the
        // help dialog's image get 1, 2 and 3, while the object that already has {KEEP} uses none
        // up.
        Guids = 0;
        // The rows also hold input that a step has to take as it comes. In step 16 the stated
        // music count is 2147483647, but only three names exist and the list ends there; b.MID
        // gives no item, and c.mp3 still becomes Item3. Sound=error and Sound=@ give no
        // SoundComment. In step 22 a CropRect of six numbers keeps its fifth, second, sixth and
        // fourth, so 1,2,3,4,5,6 becomes 5,2,6,4.
        TRef<TIniFile> doc = IniFromText(c.Before);
        // How far a step reaches differs. Step 27 walks the slides by number up to the first gap,
        // so in its second row Slide4 stays as it was. Step 23 also wraps the objects of the
        // dialog sections, and step 28 adds an empty Container to main and times. Step 31 marks
        // only the images directly inside a stencil, not those in a viewport within it.
        RunLadderStep(*doc, c.Step, ProjectFile(), Buttons());
        // Some results are computed. In step 22 DefDuration is 5000 plus opt_TimerMs, so 250 gives
        // 5250. In step 28 Colorisation=255,128,0,500 becomes #FF8000 with Amount 500 / 10 = 50,
        // and a list of only two numbers is dropped. In step 29 AspectParams=1.5,50,10,0 is split
        // up: 1.5 goes to the object, 50 becomes Zoom = 100 x 100 / 50 = 200 on the keyframe, and
        // 10 and 0 become its offsets.
        const std::string after = IniText(*doc);
        // With KOV_DUMP_STEPS set, each result is printed between markers, whether it is right or
        // not; the comparison still runs.
        if (std::getenv("KOV_DUMP_STEPS"))
            std::printf("@@CASE@@%s@@END@@\n", after.c_str());
        // EXPECT lets the remaining rows run after a failure. Numbers are compared as text: the
        // 52.0833320617675781 of step 11 is a single-precision value written out in full, so doing
        // that sum in double precision would change the last digits and fail the row.
        EXPECT_EQ(after, c.After);
    }
}

// Two end times the whole 32-bit range apart: a slide's time and a sound comment's length are
// their difference in 64 bits, clamped (it overflowed: 2147483647 - -2147483648 wrapped to -1).
TEST_F(TLadderStepTest, SlideTimesOfExtremeEndTimesClamp)
{
    // Step 28 orders keyframes by time: K1 sits at the slide's time (clamped to the lowest
    // value it is first; the wrapped value 1 put it after K2), and the speed curve goes to the
    // first keyframe.
    TRef<TIniFile> doc = IniFromText(R"([main]
MinorVersion=27
[times]
opt_slidescount=2
opt_synchpos1=2147483647
opt_synchpos2=-2147483648
[Slide1]
[Slide2]
object Container:Root
  object Pic:Image
    PanSpeed=0;1;0;1;0.5;0.5
    object K2:keypoint
      Time=0
    end
    object K1:keypoint
      Origin=NextEffectBegin
      Time=0
    end
  end
end
)");
    // Slide1 ends at 2147483647 and Slide2 at -2147483648, so the time of Slide2 is -4294967295,
    // which clamps to -2147483648. K1 lies at offset 0 from there and comes before K2 at 0,
    // although K2 stands first in the text.
    RunLadderStep(*doc, 28, ProjectFile(), Buttons());
    TIniObject* pic = TIniFile::FindSection(doc.Get(), u"Slide2")
                          ->FindObject(u"Container")
                          ->FindObject(u"Pic");
    ASSERT_TRUE(pic);
    // The group 0;1 begins at keyframe 0 in order of time, so the keyframe that holds Speed shows
    // which one was sorted first.
    EXPECT_TRUE(pic->FindObject(u"K1")->FindObject(u"Speed"));
    EXPECT_FALSE(pic->FindObject(u"K2")->FindObject(u"Speed"));

    // Step 20: a sound comment that plays for its slide's time.
    doc = IniFromText(R"([main]
MinorVersion=19
opt_synchpos1=-2147483648
opt_synchpos2=2147483647
object Music:Music
end
[Slide1]
[Slide2]
object Music:Music
  object C:TSoundComment
    FileName=a.wav
  end
end
)");
    // The empty Music block in main is needed: it is where step 20 puts the Comments track, and
    // without it there would be no Item1 to look at.
    RunLadderStep(*doc, 20, ProjectFile(), Buttons());
    TIniObject* item = TIniFile::FindSection(doc.Get(), u"main")
                           ->FindObject(u"Music")
                           ->FindObject(u"Comments")
                           ->FindObject(u"Item1");
    ASSERT_TRUE(item);
    // The slide's time is 2147483647 + 2147483648 = 4294967295, above the signed 32-bit range, so
    // the highest value is kept.
    EXPECT_EQ(TIniList::ReadString(item, u"Duration", u""), u"2147483647");
}

// Step 26 moves the end times out of "main" in one pass: repeated names (the last value
// wins, every copy goes), any letter case, keys between blocks; numbers after the first gap
// stay. Every other line keeps its place.
TEST_F(TLadderStepTest, EndTimesMoveOutOfMainInOnePass)
{
    TRef<TIniFile> doc = IniFromText(R"([main]
MinorVersion=25
opt_synchpos1=1000
Keep=1
OPT_SYNCHPOS2=2000
object Box:Thing
  opt_synchpos1=7
end
opt_synchpos1=1500
opt_synchpos4=4000
After=2
[times]
opt_synchpos2=1
)");
    RunLadderStep(*doc, 26, ProjectFile(), Buttons());
    // opt_synchpos2 replaces the 1 that times already held and stays in its place, while the new
    // keys follow at the end. The first end time is 1500, from the later copy. opt_slidescount is
    // written empty because main had none. The key inside Box belongs to that object and is not
    // touched. Number 3 is missing, so opt_synchpos4 stays in main.
    EXPECT_EQ(IniText(*doc), R"([main]
MinorVersion=25
Keep=1
object Box:Thing
  opt_synchpos1=7
end
opt_synchpos4=4000
After=2
[times]
opt_synchpos2=2000
opt_slidescount=
opt_synchpos1=1500
)");

    // Without a "times" section: one is made; the keys keep their values under their names.
    doc = IniFromText("[main]\nMinorVersion=25\nOPT_SynchPos1=5\nopt_synchpos2=6\n");
    RunLadderStep(*doc, 26, ProjectFile(), Buttons());
    // The keys are written in the step's own spelling, so OPT_SynchPos1 comes out as
    // opt_synchpos1. A section made by the step ends in a blank line, which is counted as an entry
    // further down; the section that already existed above got none.
    EXPECT_EQ(IniText(*doc), "[main]\nMinorVersion=25\n[times]\nopt_slidescount=\n"
                             "opt_synchpos1=5\nopt_synchpos2=6\n\n");

    // A layout-25 project of 100,000 slides: taking the keys out one by one renumbered the
    // rest of "main" each time (8 s, growing with the square of the count); one pass grows with
    // the count. Ten times the keys must cost far less than a hundred times the processor time
    // (a ratio, so that sanitizers and a busy machine do not matter).
    auto layout25 = [](int keys) {
        // The numbers run from 1 without a gap, since the step would stop at the first one. Each
        // value is ten times its number, so key 100000 holds 1000000.
        std::string text = "[main]\r\nMinorVersion=25\r\n";
        for (int n = 1; n <= keys; ++n)
            text += "opt_synchpos" + std::to_string(n) + "=" + std::to_string(n * 10) + "\r\n";
        return IniFromText(text);
    };
    // The step changes the document it is given, so each document can be timed only once; a second
    // run would find main already emptied of its end times.
    auto convert = [&](TIniFile& d) {
        const std::clock_t start = std::clock();  // processor time: the machine may be busy
        RunLadderStep(d, 26, ProjectFile(), Buttons());
        // The floor of one millisecond keeps the quotient below finite when the clock is too
        // coarse to see the small run. Applied to that run, it can only lower the ratio.
        return std::max(double(std::clock() - start) / CLOCKS_PER_SEC, 1e-3);
    };
    constexpr int kKeys = 100000;
    auto small = layout25(kKeys / 10);
    const double tenth = convert(*small);
    doc = layout25(kKeys);
    const double whole = convert(*doc);
    // Work that grows with the count gives a ratio near 10, and work that grows with its square
    // one near 100; 40 lies between them with room for noise on both sides.
    EXPECT_LT(whole / tenth, 40.0) << whole << " s against " << tenth << " s";
    TIniSection* times = TIniFile::FindSection(doc.Get(), u"times");
    EXPECT_EQ(times->Count(), kKeys + 2);  // the blank line, the count, the end times
    EXPECT_EQ(TIniList::ReadString(times, u"opt_synchpos100000", u""), u"1000000");
    // Only MinorVersion is left, so the end times were taken out of main and not just copied.
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"main")->Count(), 1);
}

}  // namespace
}  // namespace kov::test
