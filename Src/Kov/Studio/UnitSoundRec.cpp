// UnitSoundRec - the sound recording dialog.
#include "UnitSoundRec.h"
#include "MediaBackEnd.h"
#include "qxFrameMediaPanel.h"
#include "KovDialogFilters.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxAVEncodeHelpers.h"
#include "OsText.h"
#include "qxAudioSource.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxIconUtils.h"
#include "qxIni.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "winFileAPI.h"
#include "qxRecorder.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxTempManager.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyMusic3.h"
#include "winDialogs.h"
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace kov {

namespace {

// One name serves two stores: the language file section that SrText reads the dialog's texts from,
// and the settings ini section holding the saved choices. Changing it affects both.
constexpr char16_t kSrSection[] = u"SoundRecForm";
// Rates in kbit/s. The ini keeps the position in this table and not the rate, so a value inserted
// in the middle shifts every saved choice after it. The counts passed to setting() in Build must
// follow the lengths of these three tables.
constexpr int32_t kSrBitRates[] = {32, 48, 64, 96, 128, 160, 192, 256, 320};
constexpr int32_t kSrSampleRates[] = {22050, 24000, 44100, 48000};
constexpr int32_t kSrBitCounts[] = {8, 16};
constexpr int32_t kSrPlayFadeMs = 30;

// The keys are number strings within the dialog's own section. The default is empty, so a text
// absent from the language file gives a blank caption and no error.
UnicodeString SrText(const UnicodeString& key)
{
    return GetLangText(kSrSection, key, u"");
}

// Makes the right-hand cell of a settings row: a nameless button set as the row's editor. Build
// then names that button and attaches the drop-down list to it.
TOptionsProp* CreateSoundRecComboProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

// The number text starts with (the unit may follow with or without a blank, as the language
// file has it); fallback when it does not start with one.
int32_t SrFirstNumber(const UnicodeString& text, int32_t fallback)
{
    // Reading stops at the first character that is not a digit, so "44100 Hz" gives 44100, "16bit"
    // gives 16 and "Hz" gives the fallback.
    int32_t n = 0;
    size_t digits = 0;
    for (; digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9'; ++digits) {
        // The test comes before the multiplication: n is at most 10000000 there, so the result is
        // at most 100000009 and fits an int32_t. A longer number gives the fallback.
        if (n > 10000000)
            return fallback;
        n = n * 10 + (text[digits] - u'0');
    }
    return digits ? n : fallback;
}

// Gives an empty text when the row has no list yet or its index lies outside the items, as for the
// device row when no device was found. Callers therefore need no range check of their own.
UnicodeString SrRowText(const TSoundRecCombo& row)
{
    if (!row.Combo || row.Index < 0 || row.Index >= int32_t(row.Combo->Items.size()))
        return {};
    return row.Combo->Items[size_t(row.Index)];
}

// The first free name of folder + base + ["", "2", "3", ...] + "." + ext.
UnicodeString SrFreeName(const UnicodeString& folder, const UnicodeString& ext)
{
    // folder is joined as it stands, so it must end with its separator, and ext comes without a
    // dot. With Comment.wav and Comment2.wav present the result is Comment3.wav. The name is only
    // tested and not reserved, so the caller has to create the file before asking again.
    const UnicodeString first = folder + u"Comment." + ext;
    if (!FileExists(first))
        return first;
    for (int32_t n = 2;; ++n) {
        const UnicodeString name = folder + u"Comment" + IntToStr(n) + u"." + ext;
        if (!FileExists(name))
            return name;
    }
}

// SHA-1 of bytes, for the name-based device GUIDs.
std::array<uint8_t, 20> SrSha1(const std::string& text)
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = text;
    const uint64_t bits = uint64_t(text.size()) * 8;
    // Padding: a 0x80 byte, then zeros until 8 bytes are missing from a 64-byte block, then the
    // length in bits, high byte first. 20 bytes of data fill one block; 60 bytes run past position
    // 56 of the first block, so the padding extends to 128 bytes.
    m.push_back(char(0x80));
    while (m.size() % 64 != 56)
        m.push_back(0);
    for (int i = 7; i >= 0; --i)
        m.push_back(char((bits >> (i * 8)) & 0xFF));
    auto rol = [](uint32_t v, int s) { return (v << s) | (v >> (32 - s)); };
    // Each block is expanded from 16 big-endian words to 80 and mixed into the five running
    // values. The byte casts go through uint8_t because char may be signed, and sign extension
    // would spoil the words for non-ASCII names.
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(uint8_t(m[off + i * 4])) << 24 |
                   uint32_t(uint8_t(m[off + i * 4 + 1])) << 16 |
                   uint32_t(uint8_t(m[off + i * 4 + 2])) << 8 | uint32_t(uint8_t(m[off + i * 4 + 3]));
        for (int i = 16; i < 80; ++i)
            w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    // The five words are written high byte first, whatever the byte order of the machine, so the
    // same name gives the same bytes everywhere.
    for (int i = 0; i < 20; ++i)
        out[size_t(i)] = uint8_t(h[i / 4] >> (24 - (i % 4) * 8));
    return out;
}

}  // namespace

// Minutes do not roll over into hours: 65432 ms gives "01:05.432" and 3600000 ms gives
// "60:00.000". Negative times show as zero.
UnicodeString FormatRecordTime(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    const int64_t minutes = ms / 60000, seconds = ms / 1000 % 60, millis = ms % 1000;
    return IntToStrPad(int32_t(minutes), 2, u'0') + u":" + IntToStrPad(int32_t(seconds), 2, u'0') +
           u"." + IntToStrPad(int32_t(millis), 3, u'0');
}

// The GUID depends on the device name alone, so it can be rebuilt at the next start and compared
// with the saved one although the list order may have changed. Devices of the same name share a
// GUID. Any change to the namespace bytes or to the text form makes saved choices unrecognisable.
UnicodeString RecordDeviceGUID(const UnicodeString& deviceName)
{
    // A fixed namespace of our own, then the name's UTF-8 (RFC 4122 version 5).
    static constexpr uint8_t kNamespace[16] = {0x6b, 0x6f, 0x76, 0x2d, 0x72, 0x65, 0x63, 0x2d,
                                               0x64, 0x65, 0x76, 0x69, 0x63, 0x65, 0x73, 0x31};
    std::string data(reinterpret_cast<const char*>(kNamespace), 16);
    data += UnicodeToUTF8(deviceName);
    std::array<uint8_t, 20> hash = SrSha1(data);
    // The high half of byte 6 becomes the version and the top two bits of byte 8 the variant: 0xA7
    // turns into 0x57 and 0xFF into 0xBF. Only the first 16 of the 20 hash bytes are used.
    hash[6] = uint8_t((hash[6] & 0x0F) | 0x50);
    hash[8] = uint8_t((hash[8] & 0x3F) | 0x80);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString s = u"{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += u'-';
        s += kHex[hash[size_t(i)] >> 4];
        s += kHex[hash[size_t(i)] & 15];
    }
    return s + u"}";
}

// Answers from the saved setting, so it reflects the format kept when a dialog was last disposed
// of, not the one in an open dialog. Without a program or settings, or with any value other than
// 1, the answer is MP3. The dot is included, unlike in MakeNames.
UnicodeString GetRecordFileExt()
{
    TKovProgram* program = GetKovProgram();
    TIniFile* ini = program ? program->GetSettingsIni() : nullptr;
    return ini && ini->ReadInteger(kSrSection, u"FormatCB", 0) == 1 ? u".wav" : u".mp3";
}

// Creates the controls, restores the saved choices, then makes the work folder, file names,
// recorder and player, and starts the polling. Later steps lean on earlier ones: SetFilter needs
// SaveDialog and the format row, MakeNames needs WorkFolder, and CreateRecorder needs the names
// and the format.
void TSoundRecFrame::Build(const UnicodeString& fileName)
{
    FileName = fileName;
    TIniFile* ini = GetKovProgram() ? GetKovProgram()->GetSettingsIni() : nullptr;
    // A saved index outside the list falls back to the default: a BitrateCB of 12 with 9 rates
    // gives 4, which is 128 kbit/s.
    auto setting = [&](const char16_t* key, int32_t def, int32_t count) {
        const int32_t v = ini ? ini->ReadInteger(kSrSection, key, def) : def;
        return v >= 0 && v < count ? v : def;
    };
    TFramePanel* client = GetClientPanel();

    auto button = [&](const UnicodeString& name, const UnicodeString& caption, int32_t l,
                      int32_t t, int32_t r, int32_t b) {
        TFrameButton* btn = FrameButtonFactory(client->CreateChildFrame(), name);
        btn->SetName(name);
        btn->GetCaption()->SetText(caption);
        btn->SetBoundsRect({ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b)});
        btn->GetEvents()->Add(fcClick, this);
        return btn;
    };
    RecordButton = button(u"btn_record", SrText(u"18"), 20, 20, 216, 60);
    // Shares the rectangle of the record button, so the two must never be visible together.
    // Record, Pause, Stop and SetViewVisibility each switch both.
    PauseButton = button(u"btn_pause", SrText(u"19"), 20, 20, 216, 60);
    PauseButton->SetVisible(false);
    StopButton = button(u"btn_stop", SrText(u"20"), 235, 20, 431, 60);
    StopButton->SetEnabled(false);

    const int32_t w = ScaleX(456);
    TimeText = HandToParent(new TFrameCaption(client->CreateChildFrame()), u"soundrec_time");
    TimeText->SetText(u"00:00.000");
    TimeText->SetBoundsRect({ScaleX(20), ScaleY(80), ScaleX(200), ScaleY(97)});
    // A level meter is a grey panel with a green one inside. The inner panel starts with zero
    // width, and Update stretches it with the peak.
    auto bar = [&](const UnicodeString& name, int32_t top, TFramePanel*& inner) {
        TFramePanel* p = CreateFramePanel(client->CreateChildFrame(), name);
        p->SetColor(0xFFDEDEDE);
        p->SetBoundsRect({ScaleX(20), ScaleY(top), w - ScaleX(20), ScaleY(top + 10)});
        inner = CreateFramePanel(p->CreateChildFrame(), name + u"_bar");
        inner->SetColor(0xFF008000);
        inner->SetBoundsRect({0, 0, 0, p->Height()});
        return p;
    };
    LevelLeft = bar(u"soundrec_level_left", 100, BarLeft);
    LevelRight = bar(u"soundrec_level_right", 115, BarRight);

    NavPanel = CreateMediaPanel(client, u"soundrec_nav_panel", 0);
    NavPanel->SetBoundsRect({ScaleX(20), ScaleY(140), w - ScaleX(20), ScaleY(170)});
    // There is nothing to play yet; Stop enables the panel once a recording has ended, and Record
    // disables it again.
    NavPanel->SetEnabled(false);
    if (NavPanel->PlayButton)
        NavPanel->PlayButton->GetEvents()->Add(fcClick, this);
    if (NavPanel->Tracker)
        NavPanel->Tracker->GetEvents()->Add(fcChange, this);

    FileEdit = CreateFrameEdit(client->CreateChildFrame());
    FileEdit->SetName(u"soundrec_file");
    FileEdit->SetBoundsRect({ScaleX(20), ScaleY(180), ScaleX(334), ScaleY(205)});
    FileEdit->SetText(fileName);
    BrowseButton = button(u"btn_browse", SrText(u"15"), 344, 178, 436, 207);

    SettingsLink = HandToParent(new TFrameCaption(client->CreateChildFrame()), u"soundrec_settings");
    SettingsLink->SetText(SrText(u"2"));
    SettingsLink->SetTextColor(0xFF0066CC);
    SettingsLink->SetBoundsRect({ScaleX(20), ScaleY(220), ScaleX(300), ScaleY(237)});
    SettingsLink->GetEvents()->Add(fcClick, this);
    // The link listens to mouse events as well as clicks, but HandleEvent deals only with its
    // click and leaves the rest to the base class.
    SettingsLink->GetEvents()->Add(fcMouseEvent, this);

    OptionsList = new TFrameOptionsList(client, false);
    Free(OptionsList);  // the client panel holds it
    OptionsList->Start(true, false);
    auto* component = static_cast<TFormComponent*>(OptionsList);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(15);
    component->MarginRight = component->MarginBottom = ScaleX(10);
    OptionsList->SetFillOwner(true);
    TOptionsLineFormat* columns = OptionsList->GetFormat(0);
    columns->Clear();
    columns->AddColumn(ScaleX(150));
    columns->AddColumn(0);
    auto row = [&](TSoundRecCombo& r, const UnicodeString& label, const UnicodeString& name,
                   std::vector<UnicodeString> items, int32_t index) {
        r.Line = OptionsList->AddLine(0);
        r.Line->AddProp(&CreateCaptionProp, label);
        r.Button = static_cast<TFrameButton*>(r.Line->AddProp(&CreateSoundRecComboProp)->GetEditor());
        r.Button->SetName(name);
        r.Combo = AttachButtonCombo(nullptr, r.Button, true);
        r.Combo->Items = std::move(items);
        // The handler outlives this lambda's parameter r, so it captures the address of the row,
        // which is a member of the dialog. The combo reports the chosen text, and the index is
        // found by searching the items for it.
        TSoundRecCombo* self = &r;
        r.Combo->OnSelect = [this, self](TComboHelper* combo, TFrameControl*,
                                         const UnicodeString& text, bool) {
            for (size_t i = 0; i < combo->Items.size(); ++i)
                if (combo->Items[i] == text)
                    SelectItem(*self, int32_t(i));
        };
        // The index is set directly and not through SelectItem, which for the format row would use
        // SaveDialog and the bitrate and bit count rows before they exist.
        r.Index = index;
        r.Button->GetCaption()->SetText(SrRowText(r));
    };
    std::vector<UnicodeString> items;
    row(FormatRow, SrText(u"10"), u"soundrec_format", {u"MP3", u"WAV"}, setting(u"FormatCB", 0, 2));
    row(ChannelsRow, SrText(u"11"), u"soundrec_channels", {SrText(u"8"), SrText(u"9")},
        setting(u"ChannelsCB", 0, 2));
    for (int32_t v : kSrBitRates)
        items.push_back(IntToStr(v) + SrText(u"5"));
    row(BitrateRow, SrText(u"12"), u"soundrec_bitrate", std::move(items),
        setting(u"BitrateCB", 4, 9));
    items = {};
    for (int32_t v : kSrSampleRates)
        items.push_back(IntToStr(v) + u" " + SrText(u"7"));
    row(SampleRateRow, SrText(u"14"), u"soundrec_samplerate", std::move(items),
        setting(u"SampleRateCB", 2, 4));
    items = {};
    for (int32_t v : kSrBitCounts)
        items.push_back(IntToStr(v) + SrText(u"6"));
    row(BitCountRow, SrText(u"13"), u"soundrec_bitcount", std::move(items),
        setting(u"BitCountCB", 1, 2));
    Devices = CreateRecordDeviceList();
    items = {};
    if (Devices)
        Devices->GetNames(items);
    row(DeviceRow, SrText(u"3"), u"soundrec_device", std::move(items), 0);
    const UnicodeString guid = ini ? ini->ReadString(kSrSection, u"DeviceGUID", u"") : u"";
    // The parse only rejects an empty or damaged setting; the comparison below is between texts.
    // Both sides come from RecordDeviceGUID, so the upper-case form with braces matches exactly.
    // If no device matches, the first one stays selected.
    TGUID parsed;
    if (Devices && StrToGUID(guid, parsed))
        for (int32_t i = 0; i < Devices->Count(); ++i)
            if (RecordDeviceGUID(Devices->GetName(i)) == guid)
                SelectItem(DeviceRow, i);
    OptionsList->SetVisible(false);

    SaveButton = GetButtonsPanel()->AddButton(SrText(u"22"), u"btn_save", this);
    SaveButton->SetEnabled(false);
    CancelButton = GetButtonsPanel()->AddCancelButton(
        CancelButtonName, nullptr, GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"btn_cancel");
    CancelButton->GetEvents()->Add(fcClick, this);

    SaveDialog = New<TSaveDialog>(FormServices);
    SetFilter();
    // The right meter is shown only for two channels, which is index 1 of the channel row.
    LevelRight->SetVisible(ChannelsRow.Index == 1);

    CreateTempFolder(WorkFolder, true, false);
    // The names must be chosen after the work folder exists and before the recorder is created,
    // since the recorder is given RecordFile.
    MakeNames();
    int32_t channels, rate, bits;
    RecordFormat(channels, rate, bits);
    Recorder = CreateRecorder(RecordFile, rate, channels, bits);
    Player = CreateMusicPlayer();
    // Linux opens with full sharing anyway: the player's plain reader will do.
    SetClientSize(ScaleX(456), ScaleY(337) - GetButtonsPanel()->GetHeightForWidth(w));
    AlignPanels();
    QueueUpdate();
}

// Releases what Build made and saves the settings, whichever way the dialog was closed. A filled
// WorkFolder marks that there is something to clean up and save; it is cleared at once, so a
// second call writes nothing.
void TSoundRecFrame::Dispose()
{
    if (!WorkFolder.empty()) {
        // The playing channel goes before its player, and the recorder is ended and waited for
        // before the folder is deleted, because both work with files inside it.
        Channel = nullptr;
        Player = nullptr;
        if (Recorder) {
            Recorder->Terminate();
            Recorder->WaitFor();
            Recorder = nullptr;
        }
        DeleteTempFolder(WorkFolder);
        WorkFolder.clear();
        if (TIniFile* ini = GetKovProgram() ? GetKovProgram()->GetSettingsIni() : nullptr) {
            ini->WriteInteger(kSrSection, u"FormatCB", FormatRow.Index);
            ini->WriteInteger(kSrSection, u"ChannelsCB", ChannelsRow.Index);
            ini->WriteInteger(kSrSection, u"BitrateCB", BitrateRow.Index);
            ini->WriteInteger(kSrSection, u"SampleRateCB", SampleRateRow.Index);
            ini->WriteInteger(kSrSection, u"BitCountCB", BitCountRow.Index);
            // Must run while Devices still exists, as the GUID is built from the selected device's
            // name. With no device an empty text is stored.
            ini->WriteString(kSrSection, u"DeviceGUID", SelectedDeviceGUID());
        }
    }
    // Repeats the release for a dialog whose Build did not get as far as the work folder; after
    // the block above these pointers are already null.
    Channel = nullptr;
    Player = nullptr;
    if (Recorder) {
        Recorder->Terminate();
        Recorder->WaitFor();
        Recorder = nullptr;
    }
    Devices = nullptr;
    SaveDialog = nullptr;
    AskReplace = nullptr;
    ShowError = nullptr;
    TFrameDialogForm::Dispose();
}

UnicodeString TSoundRecFrame::SelectedDeviceGUID() const
{
    if (!Devices || DeviceRow.Index < 0 || DeviceRow.Index >= Devices->Count())
        return {};
    return RecordDeviceGUID(Devices->GetName(DeviceRow.Index));
}

void TSoundRecFrame::RecordFormat(int32_t& channels, int32_t& rate, int32_t& bits) const
{
    // The channel row lists one and two channels, so index 0 means 1. The rate is read back from
    // the row's own text, with 44100 as the fallback.
    channels = ChannelsRow.Index + 1;
    rate = SrFirstNumber(SrRowText(SampleRateRow), 44100);
    // An MP3 is made from a 16-bit recording whatever the bit count row holds; that row counts
    // only for WAV and is hidden otherwise.
    bits = Mp3() ? 16 : SrFirstNumber(SrRowText(BitCountRow), 16);
}

// In kbit/s; Stop multiplies it by 1000 for the encoder, so 128 becomes 128000. An index outside
// the table gives 128.
int32_t TSoundRecFrame::Mp3BitRate() const
{
    const int32_t i = BitrateRow.Index;
    return i >= 0 && i < int32_t(std::size(kSrBitRates)) ? kSrBitRates[i] : 128;
}

bool TSoundRecFrame::Recording() const
{
    return Recorder && Recorder->IsRecording();
}

// An MP3 recording uses two files: the recorder writes RecordFile as WAV, and Stop encodes it into
// OutputFile. For WAV both names are the same file, which is how the other methods tell that no
// encoding is needed. Each name is searched on its own, so their numbers may differ.
void TSoundRecFrame::MakeNames()
{
    const UnicodeString ext = Mp3() ? u"mp3" : u"wav";
    OutputFile = SrFreeName(WorkFolder, ext);
    RecordFile = Mp3() ? SrFreeName(WorkFolder, u"wav") : OutputFile;
}

// SaveDialog must exist. Besides the filter this sets DefaultExt, which Save also uses as the
// extension of the target file.
void TSoundRecFrame::SetFilter()
{
    const bool mp3 = Mp3();
    SaveDialog->Filter =
        GetLangText(u"Messages", mp3 ? u"SaveDialogMP3" : u"SaveDialogWAV", u"") +
        (mp3 ? u" (*.mp3) |*.mp3" : u" (*.wav) |*.wav") + u"|" + DialogFilterOfKind(dfAllFiles);
    SaveDialog->DefaultExt = mp3 ? u"mp3" : u"wav";
}

void TSoundRecFrame::ShowFormatRows()
{
    // The bitrate means something only for MP3 and the bit count only for WAV, so just one of the
    // two rows is shown. The list has to be realigned to close the gap.
    BitrateRow.Line->SetVisible(Mp3());
    BitCountRow.Line->SetVisible(!Mp3());
    OptionsList->Realign(0);
}

void TSoundRecFrame::SelectItem(TSoundRecCombo& row, int32_t index)
{
    if (!row.Combo || index < 0 || index >= int32_t(row.Combo->Items.size()))
        return;
    row.Index = index;
    row.Button->GetCaption()->SetText(row.Combo->Items[size_t(index)]);
    // A new format reaches beyond its own row: the dialog filter, the extension in the file box
    // ("voice.mp3" becomes "voice.wav") and the visible rows all follow. An empty file box stays
    // empty.
    if (&row == &FormatRow) {
        SetFilter();
        const UnicodeString name = FileEdit->GetText();
        if (!name.empty())
            FileEdit->SetText(ChangeFileExt(name, Mp3() ? u".mp3" : u".wav"));
        ShowFormatRows();
    }
}

void TSoundRecFrame::DeletePlaceholder()
{
    // The recorder made its file when it was created; nothing was recorded into it yet.
    if (!FHasRecording && !RecordFile.empty()) {
        // The error code overload keeps a file that is already gone from raising an exception.
        std::error_code ec;
        std::filesystem::remove(ToOsText(RecordFile), ec);
    }
}

// Starts a new recording or continues a paused one. The buttons switch first, in both cases. A new
// recording drops the playback channel, settles the old files, picks new names, hands the recorder
// its file and format, and only then opens the device.
void TSoundRecFrame::Record()
{
    PauseButton->SetVisible(true);
    RecordButton->SetVisible(false);
    StopButton->SetEnabled(true);
    NavPanel->SetEnabled(false);
    SettingsLink->SetEnabled(false);
    SaveButton->SetEnabled(false);
    if (!Recorder)
        return;
    // The record button is back while a recording is paused, so this click means continue: the
    // file, names and time base stay as they are.
    if (Recorder->IsRecording() && Recorder->IsPaused()) {
        Recorder->SetPaused(false);
        return;
    }
    Recorder->RecEnd();
    if (Channel)
        Channel->Pause(0);
    // The channel plays OutputFile, so it is let go before that file may be deleted below.
    Channel = nullptr;
    if (!OutputFile.empty() && FileExists(OutputFile)) {
        const bool yes = AskReplace ? AskReplace(SrText(u"21")) : true;
        if (yes) {
            try {
                DeleteFileForced(OutputFile);
                if (RecordFile != OutputFile)
                    DeleteFileForced(RecordFile);
            } catch (const std::exception& e) {
                GetLog()->WriteLine(u"Sound recording: " + UTF8ToUnicode(e.what()));
            }
        }
    }
    // Comes before MakeNames so that the name is free again: a leftover Comment.wav would push the
    // first recording to Comment2.wav.
    DeletePlaceholder();
    MakeNames();
    int32_t channels, rate, bits;
    RecordFormat(channels, rate, bits);
    try {
        Recorder->SetFile(RecordFile, rate, channels, bits);
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(UTF8ToUnicode(e.what()));
        // Stop returns the buttons to their resting state, since they were switched at the top of
        // the method.
        Stop();
        return;
    }
    FHasRecording = true;
    // The clock shows the recorder's count minus this value: with a count of 5000 at the start,
    // 6500 later shows as 00:01.500.
    FTimeBase = Recorder->GetRecordedMs();
    // -1 is passed when the list is missing or empty, or the index lies outside it.
    const int32_t device = Devices && DeviceRow.Index >= 0 && DeviceRow.Index < Devices->Count()
                               ? Devices->Ids[size_t(DeviceRow.Index)]
                               : -1;
    if (!Recorder->RecBegin(device))
        GetLog()->WriteLine(u"Sound recording: the capture device did not open");
}

void TSoundRecFrame::Pause()
{
    // Only the record and pause buttons change. Stop stays enabled, while the settings link and
    // the navigation panel stay disabled, because the recording is still open.
    PauseButton->SetVisible(false);
    RecordButton->SetVisible(true);
    if (Recorder)
        Recorder->SetPaused(true);
}

// Ends the recording, encodes it when the format is MP3 and opens the result for playback. Returns
// false without a recorder or when the encoding failed; a WAV recording needs no further step.
bool TSoundRecFrame::Stop()
{
    PauseButton->SetVisible(false);
    RecordButton->SetVisible(true);
    StopButton->SetEnabled(false);
    NavPanel->SetEnabled(true);
    SettingsLink->SetEnabled(true);
    SaveButton->SetEnabled(true);
    if (!Recorder)
        return false;
    Recorder->SetPaused(false);
    Recorder->RecEnd();
    bool ok = true;
    // FHasRecording keeps the recorder's empty initial file from being encoded when no recording
    // was ever started.
    if (Mp3() && RecordFile != OutputFile && FHasRecording) {
        ok = false;
        UnicodeString why;
        // The source and the output stream live inside this block, so they are released before a
        // failed file is removed below or the player opens a finished one.
        try {
            TRef<TAudioSource> source = OpenAudioSource(RecordFile, 0);
            auto out = New<TFileStream>(OutputFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        CREATE_ALWAYS);
            ok = source && EncodeAudioToStream(source, out.Get(), Mp3BitRate() * 1000,
                                               u"libmp3lame");
        } catch (const std::exception& e) {
            why = UTF8ToUnicode(e.what());
        }
        // A partly written MP3 must not be offered for saving, so it is removed and the save
        // button, enabled above, is disabled again. The reason is added on a second line when an
        // exception supplied one.
        if (!ok) {
            std::error_code ec;
            std::filesystem::remove(ToOsText(OutputFile), ec);
            SaveButton->SetEnabled(false);
            if (ShowError)
                ShowError(GetLangText(u"SoundRecForm", u"EncodeFailed",
                                      u"The recording could not be made into an MP3 file.") +
                          (why.empty() ? UnicodeString() : u"\n" + why));
        }
    }
    if (ok)
        MakeChannel();
    return ok;
}

void TSoundRecFrame::MakeChannel()
{
    Channel = nullptr;
    // Without a player or a file the channel stays null, and PlayClicked and TrackerChanged then
    // do nothing.
    if (!Player || !FileExists(OutputFile))
        return;
    Channel = Player->CreateChannel(OutputFile, 0);
    if (!Channel)
        return;
    Channel->SetVolume(1.0f);
    // TrackerChanged ignores events while this flag is set, so moving the tracker from code is not
    // taken for the user seeking.
    Updating = true;
    NavPanel->SetTimes(0, int64_t(std::llround(Channel->GetDurationMs())));
    Updating = false;
}

// Copies the finished file from the work folder to the chosen name. On failure it returns false
// with the recorder and the work file untouched, so the user can correct the name and try again.
bool TSoundRecFrame::Save()
{
    FileName = FileEdit->GetText();
    if (OutputFile.empty() || !FileExists(OutputFile) || FileName.empty()) {
        if (ShowError)
            ShowError(GetLangText(u"SoundRecForm", u"NothingToSave",
                                  u"There is no recording to save."));
        return false;
    }
    // The extension of the chosen name is replaced by the current one: with MP3, "voice.txt" is
    // saved as "voice.mp3". FileName takes the changed name only after the copy succeeded.
    const UnicodeString target = ChangeFileExt(FileName, u"." + SaveDialog->DefaultExt);
    std::error_code ec;
    std::filesystem::copy_file(ToOsText(OutputFile), ToOsText(target),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        if (ShowError)
            ShowError(GetLangText(u"SoundRecForm", u"SaveFailed",
                                  u"The recording could not be saved as") +
                      u" \"" + target + u"\":\n" + UTF8ToUnicode(ec.message()));
        return false;
    }
    FileName = target;
    if (Channel)
        Channel->Pause(0);
    // The recorder is not needed after a successful save. From here Update returns at once, and
    // Dispose finds nothing left to end.
    if (Recorder) {
        Recorder->Terminate();
        Recorder->WaitFor();
        Recorder = nullptr;
    }
    return true;
}

void TSoundRecFrame::SetViewVisibility()
{
    const bool rec = !SettingsShown;
    for (TFrameControl* c : std::initializer_list<TFrameControl*>{
             FileEdit, BrowseButton, NavPanel, StopButton, SaveButton, TimeText, LevelLeft})
        c->SetVisible(rec);
    // True also when nothing is being recorded, so the record button shows in both cases. Recorder
    // is read only after Recording() has confirmed that it exists.
    const bool paused = !Recording() || Recorder->IsPaused();
    RecordButton->SetVisible(rec && paused);
    PauseButton->SetVisible(rec && !paused);
    LevelRight->SetVisible(rec && ChannelsRow.Index == 1);
    OptionsList->SetVisible(!rec);
    SettingsLink->SetText(SrText(rec ? u"2" : u"23"));
    GetButtonsPanel()->Realign();
}

void TSoundRecFrame::ToggleSettings()
{
    // Record disables the link and Stop enables it again, so the format cannot change between the
    // recorder getting its file and Stop encoding it.
    if (!SettingsLink->IsEnabled())
        return;
    SettingsShown = !SettingsShown;
    if (SettingsShown)
        ShowFormatRows();
    SetViewVisibility();
}

void TSoundRecFrame::PlayClicked()
{
    if (!Channel)
        return;
    // Read before the switch below, so it tells whether sound will be playing after this click.
    // TrackerChanged uses it to decide whether playback continues once the tracker is released.
    if (!Updating)
        ResumeAfterSeek = !Channel->IsPlaying();
    if (Channel->IsPlaying()) {
        Channel->Pause(kSrPlayFadeMs);
        NavPanel->PlayButton->SetImageIndex(msPlay);
    } else {
        Channel->Play();
        NavPanel->PlayButton->SetImageIndex(msPause);
    }
}

void TSoundRecFrame::TrackerChanged(bool dragging)
{
    if (Updating || !Channel)
        return;
    const double length = Channel->GetDurationMs();
    // Position is used as a fraction of the length: 0.25 of 20000 ms seeks to 5000 ms.
    const double at = length * NavPanel->Tracker->Position;
    // Dragging pauses the sound but leaves ResumeAfterSeek alone, so releasing the tracker resumes
    // only what was playing before. The position follows in both cases.
    if (dragging) {
        if (Channel->IsPlaying())
            Channel->Pause(kSrPlayFadeMs);
    } else if (ResumeAfterSeek && !Channel->IsPlaying()) {
        Channel->Play();
    }
    Channel->SetPositionMs(at);
}

// Called again and again by ProcessUpdate. It shows the peaks and the clock while recording, or
// moves the tracker while playing. It does nothing once Save has released the recorder.
void TSoundRecFrame::Update()
{
    if (!Recorder)
        return;
    if (!SettingsShown) {
        auto level = [](TFramePanel* outer, TFramePanel* inner, int32_t peak) {
            // 32768 is the full scale of a 16-bit sample: a peak of 16384 on a meter 416 wide
            // gives a bar of 208. The bounds are set only when the width changes, which spares
            // needless layout on every poll.
            const int32_t w = int32_t(std::lround(double(outer->Width()) * peak / 32768.0));
            if (inner->Width() != w)
                inner->SetBoundsRect({0, 0, w, outer->Height()});
        };
        level(LevelLeft, BarLeft, Recorder->PeakLeft.load());
        level(LevelRight, BarRight, Recorder->PeakRight.load());
    }
    if (Recorder->IsRecording()) {
        TimeText->SetText(FormatRecordTime(Recorder->GetRecordedMs() - FTimeBase));
    } else if (Channel && Channel->IsPlaying()) {
        const int64_t length = int64_t(std::llround(Channel->GetDurationMs()));
        int64_t at = int64_t(std::llround(Channel->GetPositionMs()));
        Updating = true;
        // At the end the position is held to the length, and ResumeAfterSeek is cleared so that
        // dragging the tracker afterwards does not start the sound by itself.
        if (at >= length) {
            at = length;
            Channel->Pause(0);
            ResumeAfterSeek = false;
            NavPanel->PlayButton->SetImageIndex(msPlay);
        }
        NavPanel->SetTimes(at, length);
        Updating = false;
    }
}

void TSoundRecFrame::ProcessUpdate()
{
    Update();
    // Queues the next call each time, which keeps the polling that Build started going.
    QueueUpdate();
}

void TSoundRecFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (sender == RecordButton) {
            Record();
            return;
        }
        if (sender == PauseButton) {
            Pause();
            return;
        }
        if (sender == StopButton) {
            Stop();
            return;
        }
        if (sender == SettingsLink) {
            ToggleSettings();
            return;
        }
        if (NavPanel && sender == NavPanel->PlayButton) {
            PlayClicked();
            return;
        }
        if (sender == BrowseButton) {
            // Browsing only picks a name for the file box; nothing is written until the save
            // button is clicked.
            SaveDialog->FileName = FileEdit->GetText();
            if (SaveDialog->Execute())
                FileEdit->SetText(SaveDialog->FileName);
            return;
        }
        TFormServices* services = FormServices ? FormServices : FormServicesOf(this);
        if (sender == SaveButton) {
            // A failed Save leaves the dialog open with the recording still in place.
            if (Save() && services)
                services->Close(true);
            return;
        }
        if (sender == CancelButton) {
            if (services)
                services->Close(false);
            return;
        }
    }
    if (code == fcChange && NavPanel && sender == NavPanel->Tracker) {
        // Tracking tells a drag in progress from a release or a plain change.
        TrackerChanged(NavPanel->Tracker->Tracking);
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

// Runs the dialog modally over owner, or centred on the screen without a visible one. fileName
// fills the file box at first and is changed only when the recording was saved; it then holds the
// name with the final extension.
bool ShowSoundRecDialog(TFormServices* owner, UnicodeString& fileName)
{
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TSoundRecFrame>(services->RootControl);
    // Yes is the first button, so result 0 means replace. Without this hook Record takes the
    // answer as yes, and without ShowError failures show no message.
    dialog->AskReplace = [services](const UnicodeString& text) {
        TIconRef icon;
        GetMessageIcon(icon, sikWarning);
        return ShowMessageBox(services, text,
                              GetLangText(u"CommonDialogs", u"Warning", u"Warning"),
                              {GetLangText(u"Messages", u"Button_Yes", u"Yes"),
                               GetLangText(u"Messages", u"Button_No", u"No")},
                              icon, 0, 1) == 0;
    };
    dialog->ShowError = [services](const UnicodeString& text) {
        TIconRef icon;
        GetMessageIcon(icon, sikError);
        ShowMessageBox(services, text, GetLangText(u"CommonDialogs", u"Error", u"Error"),
                       {GetLangText(u"Common", u"BtnOk", u"OK")}, icon, 0, 0);
    };
    dialog->Build(fileName);
    services->SetCaption(SrText(u"0"));
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    const bool ok = services->ShowModal(owner);
    // Cancelling can close the dialog in the middle of playing or recording, so both are ended
    // here. After a save the recorder is already null.
    if (dialog->Channel)
        dialog->Channel->Pause(0);
    if (dialog->Recorder)
        dialog->Recorder->RecEnd();
    if (ok)
        fileName = dialog->FileName;
    return ok;
}

}  // namespace kov
