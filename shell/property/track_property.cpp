/*
 * Implements the property window, which shows the current MIDI track, or the focused audio strip
 * when the song's edit target is 10 or more. BuildFace chooses the rows and draws a static face
 * bitmap. RefreshRows rereads every row from the song or the audio project. FormPaint composes the
 * face and the values in an off-screen buffer before copying it to the window. A polling timer
 * rebuilds the face when the mode changes and repaints only changed rows. Clicks map to a row by
 * Y, then by the row's style to buttons, inline editors, the patch picker, the effect popup or a
 * fader drag.
 */
#include "shell/property/track_property.h"

#include <algorithm>
#include <string>

#include "audio/audio_project.h"
#include "audio/mix_records.h"
#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/files/instrument_definitions.h"
#include "core/playback/plug_rec.h"
#include "core/ports/midi_input.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/effect_names.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"
#include "shell/pickers/channel_dialog.h"
#include "shell/pickers/patch_picker.h"
#include "widgets/guidraw.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// Holds the one registered property window, or nullptr. The constructor sets it, and the
// destructor clears it only while it still points to that instance, so a stale window's timer and
// deactivation do nothing.
TFo_Property* Fo_Property = nullptr;

// Row ids.
constexpr int kIdTrack = 0, kIdName = 1, kIdOut = 2, kIdChannel = 3, kIdPatch = 4, kIdTranspose = 5,
              kIdVelocity = 6, kIdFirstScene = 10, kIdLastScene = 26;
// The audio versions of the first three rows are the MIDI ids plus 100, which matches BuildFace's
// offset of IsAudio * 100. Those rows also use the same number as their style.
constexpr int kIdATrack = 100, kIdAName = 101, kIdAOut = 102, kIdIn = 30, kIdVolume = 31, kIdPan = 32,
              kIdFirstSlot = 40, kIdLastSlot = 44, kIdFirstSend = 50, kIdLastSend = 57;
// Style 10 is a fader lane with a value display, and style 5 is an effect slot that opens the
// plug-in popup. The other styles are the numbers BuildFace passes: 0..3 and 100..103.
constexpr int kStyleFader = 10;
constexpr int kStyleSlot = 5;
// Rows with kNotShown are skipped by FormPaint. Rows with kShownOnly are painted, but like any
// negative state they ignore left clicks in FormMouseDown and value writes in SetRowFromX.
constexpr int kNotShown = -2;
constexpr int kShownOnly = -1;
// A scene byte of 255 means unset: ReadMidiRow shows it as "--", and ClearRowValue writes it.
constexpr uint8_t kUnsetByte = 255;

// There are 17 captions, one for each scene row id from kIdFirstScene (10) to kIdLastScene (26).
const char* const kSceneCaptions[] = {"Vol:", "Pan:", "Exp:", "Rev:", "Cho:", "EFX:", "Mod:", "Brs:", "Fot:",
                                      "F:",   "Res:", "Hld:", "Hl2:", "Stn:", "Sft:", "Prt:", "Tim:"};
// There are five captions, one for each slot row id from 40 to 44.
const char* const kSlotCaptions[] = {"EFX1:", "EFX2:", "EFX3:", "EFX4:", "EFX8:"};

// Tracks below kFirstMusicTrack are conductor tracks; ReadMidiRow names indices 0, 1 and 2 as
// tempo, meter and key.
bool IsConductor(int track) { return track >= 0 && track < kFirstMusicTrack; }
// A strip of 0 or more is an audio track. A negative strip is a bus, numbered strip + 8, so strip
// -5 is bus 3. Strips below -8 are master strips.
bool IsTrackStrip(int strip) { return strip >= 0; }
bool IsMasterStrip(int strip) { return strip < -8; }
int BusOf(int strip) { return strip + 8; }

// The unset byte 255 is shown as a dash.
std::string ByteOrDash(int v) { return v == 255 ? "-" : std::to_string(v); }

// The long part of a plug-in's name (after "|").
std::string LongName(const std::string& name) {
  const size_t bar = name.find('|');
  return bar == std::string::npos ? name : name.substr(bar + 1);
}

// Swaps the low and high colour bytes and drops the top byte. For example, 0x123456 becomes
// 0x563412.
TPixel Swapped(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

}  // namespace

// When an argument is null, the dependency falls back to the live instance. The project fallback
// goes through Main, so without a project argument the main window must exist.
TFo_Property::TFo_Property(vcl::TComponent* owner, Sequencer* seq, AudioProject* project, MidiPorts* ports)
    : vcl::TForm(owner),
      seq_(seq != nullptr ? *seq : LiveSequencer()),
      project_(project != nullptr ? *project : Main->Project()),
      ports_(ports != nullptr ? *ports : LiveMidiPorts()),
      buffer_(std::make_unique<vcl::TBitmap>()) {
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetKeyPreview(true);
  SetCaption("Property");
  if (Main != nullptr) Main->PropertyOpen = true;
  Fo_Property = this;

  Im_Pict = new vcl::TImage(this);  // holds the face; the form paints it
  Im_Pict->SetVisible(false);
  Ed_Text = new vcl::TEdit(this);
  Ed_Text->SetParent(this);
  Ed_Text->SetVisible(false);
  Co_List = new vcl::TComboBox(this);
  Co_List->SetParent(this);
  Co_List->SetStyle(vcl::csDropDownList);
  Co_List->SetDropDownCount(24);
  Co_List->SetVisible(false);
  // A new selection closes the editors, and since the list is visible, CloseEditors applies the
  // entry through Co_ListClick.
  Co_List->OnChange = [this](vcl::TObject*) { CloseEditors(); };
  Bu_Enter = new vcl::TButton(this);
  Bu_Enter->SetParent(this);
  // As the default button it receives Enter while an inline editor has focus, and Bu_EnterClick
  // then commits the edit.
  Bu_Enter->SetDefault(true);
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  // Stays disabled until FormShow has built the face. Ti_CheckTimer replaces its interval with the
  // redraw-delay setting.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };

  Po_PlugIn = new vcl::TPopupMenu(this);
  Po_PlugIn->OnPopup = [this](vcl::TObject* s) { Po_PlugInPopup(s); };
  // Appends one fixed item to the popup; FormShow appends the plug-in items after these.
  auto item = [this](const char* caption, const vcl::TNotifyEvent& click) {
    auto* i = new vcl::TMenuItem(this);
    i->SetCaption(caption);
    i->OnClick = click;
    Po_PlugIn->Items()->Add(i);
    return i;
  };
  PP_Edit = item("&Edit...", [this](vcl::TObject* s) { PP_EditClick(s); });
  PP_Library = item("&Library...", [this](vcl::TObject* s) { PP_LibraryClick(s); });
  PP_NoEffect = item("&No effect", [this](vcl::TObject* s) { PP_NoEffectClick(s); });
  PP_TWXEffect = item("&TWX effect...", [this](vcl::TObject* s) { PP_TWXEffectClick(s); });
  // The separator before the plug-ins stays hidden until FormShow finds at least one plug-in.
  PP_Sep0 = item("-", nullptr);
  PP_Sep0->SetVisible(false);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

// Saves the position for FormShow to restore. The global pointer and PropertyOpen are reset only
// when this instance is still the registered one.
TFo_Property::~TFo_Property() {
  if (IniFile != nullptr) {
    IniFile->WriteInteger("Tonwerk", "PropertyTop", Top());
    IniFile->WriteInteger("Tonwerk", "PropertyLeft", Left());
  }
  if (Fo_Property == this) {
    Fo_Property = nullptr;
    if (Main != nullptr) Main->PropertyOpen = false;
  }
}

// ------------------------------------------------------------ the face

void TFo_Property::BuildFace() {
  // Any open editor is committed before the rows it points into are replaced.
  CloseEditors();
  IsAudio = seq_.song.GetEditTarget() >= 10 ? 1 : 0;
  // Audio mode shows all eight track-row buttons. MIDI mode shows only 1, 2 and 3 (arm, mute, solo
  // in ClickTrackRow) and 6 and 7 (previous and next track).
  ButtonShown.fill(IsAudio == 1);
  if (IsAudio == 0) {
    for (int i : {1, 2, 3, 6, 7}) ButtonShown[static_cast<size_t>(i)] = true;
  }
  SurroundMode = project_.GetSurroundMode();

  std::vector<TPPT> rows;
  auto add = [&rows](const std::string& caption, int id, int style) {
    TPPT r;
    r.Caption = caption;
    r.Id = id;
    r.Style = style;
    rows.push_back(r);
  };
  // The first three rows take id and style 100 higher in audio mode; for example, Name is 101 for
  // audio and 1 for MIDI.
  const int a = IsAudio * 100;
  add("Tr.", a, a);
  add("Name:", a + 1, a + 1);
  // Audio in surround mode gets no output row.
  if (IsAudio == 0 || SurroundMode == 0) add("Out:", a + 2, a + 2);
  if (IsAudio == 0) {
    add("Ch:", kIdChannel, kStyleFader);
    add("Patch:", kIdPatch, 3);
    add("Key+:", kIdTranspose, kStyleFader);
    add("Vel+:", kIdVelocity, kStyleFader);
    for (int i = 0; i <= kIdLastScene - kIdFirstScene; ++i) add(kSceneCaptions[i], kIdFirstScene + i, kStyleFader);
  } else {
    add("In:", kIdIn, 103);
    add("Vol:", kIdVolume, kStyleFader);
    add("Pan:", kIdPan, kStyleFader);
    for (int i = 0; i <= kIdLastSlot - kIdFirstSlot; ++i) add(kSlotCaptions[i], kIdFirstSlot + i, kStyleSlot);
    for (int i = 0; i <= kIdLastSend - kIdFirstSend; ++i) {
      add("BUS" + std::to_string(i + 1) + ":", kIdFirstSend + i, kStyleFader);
    }
  }
  RowCount = static_cast<int32_t>(rows.size());
  // Slots past RowCount are reset to default rows, so no rows from the other mode survive a
  // rebuild.
  for (int i = 0; i < kPropertyMaxRows; ++i) Rows[static_cast<size_t>(i)] = i < RowCount ? rows[static_cast<size_t>(i)] : TPPT{};
  // The rows take their values before the first paint.
  CurrentItem = IsAudio == 1 ? (AppStatus != nullptr ? AppStatus->GetFocusStrip() : 0) : seq_.recorder.GetCurrentTrack();
  RefreshRows();

  // The face: brushed metal in a bevel, the labels, plates, lanes and buttons.
  const TPixel base = Swapped(static_cast<uint32_t>(BlendColor(0xFFFFFF, static_cast<TPixel>(vcl::ColorToRGB(vcl::clBtnShadow)), 0.5f)));
  // The height is one row height per row plus an 8-pixel margin.
  const int height = RowCount * kPropertyRowHeight + 8;
  face_ = std::make_unique<TGUIDIB>(kPropertyFaceWidth, height);
  face_->MakeOpaque();
  face_->MetalGradient(0, 100, 216, RowCount * kPropertyRowHeight - 92, BlendColor(0xFFFFFFFFu, base, 0.8f),
                       ScaleBrightness(base, 0.9f), ScaleBrightness(base, 0.1f), ScaleBrightness(base, 0.05f));
  face_->BevelFrame(0xFFFFFFFFu, ScaleBrightness(base, 0.5f));
  const TFaderTP lane;
  const TDisplay small(36, 16, 0x004080, 0x002040, 0x000000, 0x80A0C0);
  const TDisplay large(180, 16, 0x004080, 0x003060, 0x000000, 0x80A0C0);
  const TPixel buttonFace = BlendColor(0xFFFFFFFFu, base, 0.5f);
  // The unpressed button images live only while the face is drawn. The pressed ones stay in
  // pressed_ so FormPaint can overlay them for set bits. Only shown buttons get images.
  std::array<std::unique_ptr<TGUIDIB>, 8> up;
  for (int i = 0; i < 8; ++i) {
    if (!ButtonShown[static_cast<size_t>(i)]) continue;
    up[static_cast<size_t>(i)] = std::make_unique<TPRMSButtonTP>(i, false, buttonFace);
    pressed_[static_cast<size_t>(i)] = std::make_unique<TPRMSButtonTP>(i, true, buttonFace);
  }
  TGUIDIB labels(50, height);
  vcl::TFont* font = labels.Canvas()->Font();
  font->SetName("Arial");
  font->SetCharset(vcl::ANSI_CHARSET);
  font->SetStyle(0);
  // Track rows (style 0 or 100) get a small display and eight button positions 18 pixels apart
  // from x 70. Fader rows get a lane and a small display at x 176. All other rows get a large
  // display.
  for (int r = 0; r < RowCount; ++r) {
    const TPPT& row = Rows[static_cast<size_t>(r)];
    const int y = r * kPropertyRowHeight;
    labels.AlphaText(6, y + 10, row.Caption, 6, 4, 1);
    if (row.Style == 0 || row.Style == 100) {
      small.DrawTo(face_.get(), 32, y + 6);
      for (int i = 0; i < 8; ++i) {
        if (up[static_cast<size_t>(i)]) up[static_cast<size_t>(i)]->DrawTo(face_.get(), 70 + 18 * i, y + 4);
      }
    } else if (row.Style == kStyleFader) {
      lane.DrawTo(face_.get(), 28, y + 5);
      small.DrawTo(face_.get(), 176, y + 6);
    } else {
      large.DrawTo(face_.get(), 32, y + 6);
    }
  }
  // The labels are drawn over the face last, so they stay visible.
  labels.DrawTo(face_.get(), 0, 0);
  Im_Pict->Picture()->Assign(face_.get());
  thumb_ = std::make_unique<TFaderT>();
  SetClientSize(kPropertyFaceWidth, height);
  // The off-screen buffer has the face's size so that FormPaint can compose a whole frame before
  // one copy to the window.
  buffer_->SetSize(kPropertyFaceWidth, height);
}

void TFo_Property::FormPaint(vcl::TObject* /*Sender*/) {
  // Before BuildFace has run there is no face, and nothing is painted.
  if (!face_) return;
  vcl::TCanvas& c = *buffer_->Canvas();
  c.Draw(0, 0, face_.get());
  c.Font()->SetName("ＭＳ Ｐゴシック");
  c.Font()->SetCharset(vcl::SHIFTJIS_CHARSET);
  c.Font()->SetHeight(-12);
  c.Font()->SetColor(static_cast<vcl::TColor>(0xFFE0C0));
  c.Brush()->SetStyle(vcl::bsClear);
  for (int r = 0; r < RowCount; ++r) {
    const TPPT& row = Rows[static_cast<size_t>(r)];
    // Only kNotShown rows are skipped; kShownOnly rows are still drawn.
    if (row.State < kShownOnly) continue;
    const int y = kPropertyRowHeight * r;
    // A fader row with text (such as "--" for an unset scene byte) shows only the text. Otherwise
    // it shows the number and, when the range is not empty, a thumb at (Value - Min) * 128 / (Max
    // - Min) + 30. For example, Value 0 in -64..64 lands at 94.
    if (row.Style == kStyleFader) {
      if (!row.Text.empty()) {
        c.TextOut(180, y + 8, row.Text);
      } else {
        c.TextOut(180, y + 8, std::to_string(row.Value));
        if (row.Min != row.Max) {
          thumb_->DrawTo(buffer_.get(), ((row.Value - row.Min) << 7) / (row.Max - row.Min) + 30, y + 8);
        }
      }
      continue;
    }
    c.TextOut(36, y + 8, row.Text);
    // Pressed images are drawn for the set bits of Value: bits 1..3 for MIDI and 0..5 for audio.
    // For example, a MIDI Value of 6 draws buttons 1 and 2 pressed.
    if (row.Style == 0 || row.Style == 100) {
      const int first = row.Style == 0 ? 1 : 0;
      const int last = row.Style == 0 ? 3 : 5;
      for (int i = first; i <= last; ++i) {
        if ((row.Value >> i & 1) != 0 && pressed_[static_cast<size_t>(i)]) {
          pressed_[static_cast<size_t>(i)]->DrawTo(buffer_.get(), 70 + 18 * i, y + 4);
        }
      }
    }
  }
  c.Brush()->SetStyle(vcl::bsSolid);
  // The finished frame reaches the window in one draw.
  Canvas()->Draw(0, 0, buffer_.get());
}

// ----------------------------------------------------------- reading rows

std::string TFo_Property::PatchText(int track) const {
  const Song& song = seq_.song;
  const int port = song.GetTrackPort(track);
  // Soft-synth ports, from kMidiPortCount up, show the synth's name instead of a patch.
  if (port >= kMidiPortCount) return seq_.synths.GetSoftSynthName(port - kMidiPortCount);
  const int key = GetTrackBankProgram(song, track);
  // A negative key or 0xFFFFFF means no bank or program is stored, which shows as a dash.
  if (key < 0 || key == 0xFFFFFF) return "-";
  std::string found;
  // The definition is looked up with the same index the patch picker uses: port * 16 + channel.
  const TImdDefinition* def = AppStatus != nullptr && AppStatus->DefinitionMap && port >= 0
                                  ? AppStatus->DefinitionFor(port * 16 + song.GetTrackChannelOrZero(track))
                                  : nullptr;
  // Every bank is searched and the last match wins, so a matching patch in a later bank overrides
  // an earlier one.
  if (def != nullptr) {
    for (const auto& bank : def->Banks) {
      for (const auto& patch : bank->Patches) {
        if (PatchKeyMatches(patch->Key, key)) found = patch->Name;
      }
    }
  }
  if (!found.empty()) return found;
  // With no name found, the raw bytes are shown: the low byte as bank MSB (#0), the next as bank
  // LSB (#32) and the third as the program. For example, 0x050001 reads "(#0=1:#32=0:PRG=5)", and
  // bytes of 255 show as "-".
  return "(#0=" + ByteOrDash(key & 0xFF) + ":#32=" + ByteOrDash(key >> 8 & 0xFF) +
         ":PRG=" + ByteOrDash(key >> 16 & 0xFF) + ")";
}

// Each call resets State and Text first, so the field comparison in RefreshRows notices when a row
// stops being hidden or loses its text.
void TFo_Property::ReadMidiRow(TPPT& row) {
  const Song& song = seq_.song;
  const int track = CurrentItem;
  const bool music = TrackExists && !IsConductor(track);
  row.State = 0;
  row.Text.clear();
  switch (row.Id) {
    case kIdTrack: {
      static const char* const kConductor[] = {"Tem", "Met", "Key"};
      // Conductor tracks show abbreviations; other tracks are numbered as track - 2, so track 5
      // shows 3.
      row.Text = IsConductor(track) ? kConductor[track] : std::to_string(track - 2);
      // The button bits are 2 for rec-arm, 4 for mute and 8 for solo, matching buttons 1 to 3.
      row.Value = (song.GetTrackRecArm(track) ? 2 : 0) | (song.GetTrackMute(track) ? 4 : 0) |
                  (song.GetTrackSolo(track) ? 8 : 0);
      return;
    }
    case kIdName: {
      static const char* const kConductor[] = {"Tempo Track", "Meter Track", "Key Track"};
      if (IsConductor(track)) {
        row.Text = kConductor[track];
        row.State = kShownOnly;
      } else {
        row.Text = Cp932ToUtf8(song.GetTrackName(track));
      }
      return;
    }
    case kIdOut: {
      const int port = song.GetTrackPort(track);
      row.Value = port;
      row.Text = port >= kMidiPortCount ? seq_.synths.GetSoftSynthName(port - kMidiPortCount) : GetMidiOutPortName(port);
      // The output row is still read for conductor tracks but is hidden.
      if (IsConductor(track)) row.State = kNotShown;
      return;
    }
    default:
      break;
  }
  // The remaining rows need an existing music track and are hidden otherwise.
  if (!music) {
    row.State = kNotShown;
    return;
  }
  switch (row.Id) {
    case kIdChannel:
      row.Min = 1;
      row.Max = 16;
      // The channel is stored 0-based and shown as 1..16.
      row.Value = song.GetTrackChannelOrZero(track) + 1;
      return;
    case kIdPatch:
      row.Text = PatchText(track);
      return;
    case kIdTranspose:
    case kIdVelocity:
      row.Min = -64;
      row.Max = 64;
      row.Value = std::clamp(row.Id == kIdTranspose ? song.GetTrackTranspose(track) : song.GetTrackVelocityOffset(track),
                             -64, 64);
      return;
    default: {
      const int slot = row.Id - kIdFirstScene;
      // The scene slot maps to a byte offset through the mixer slot-map setting, or slot + 3
      // without settings.
      const int offset = AppSetting != nullptr ? AppSetting->MixerSlotMap[static_cast<size_t>(slot)] : slot + 3;
      const int v = GetTrackSceneByte(song, track, offset);
      row.Min = 0;
      row.Max = 127;
      // An unset byte shows "--" with Value 0; any other negative value clamps up to 0.
      row.Value = v == kUnsetByte ? 0 : std::max(0, v);
      if (v == kUnsetByte) row.Text = "--";
      return;
    }
  }
}

void TFo_Property::ReadAudioRow(TPPT& row) {
  const AudioProject& p = project_;
  const int strip = CurrentItem;
  const bool track = IsTrackStrip(strip);
  const int bus = BusOf(strip);
  // Buses always count as existing; only track strips are checked.
  const bool exists = track ? p.ATrackExists(strip) : true;
  row.State = 0;
  row.Text.clear();
  switch (row.Id) {
    case kIdATrack:
      if (track) {
        row.Text = std::to_string(strip + 1);
        // The bits 1, 2, 4, 8, 16 and 32 (enabled, arm, mute, solo, monitor, linked) match buttons
        // 0 to 5.
        row.Value = (p.GetATrackEnabled(strip) ? 1 : 0) | (p.GetATrackRecArm(strip) ? 2 : 0) |
                    (p.GetATrackMute(strip) ? 4 : 0) | (p.GetATrackSolo(strip) ? 8 : 0) |
                    (p.GetATrackMonitor(strip) ? 16 : 0) | (p.IsATrackLinked(strip) ? 32 : 0);
      } else {
        // A bus shows "B-" and its number from 1; for example, strip -5 is bus 3 and shows "B-4".
        // Master strips show "M-" and bus + 9.
        row.Text = (IsMasterStrip(strip) ? "M-" : "B-") + std::to_string(IsMasterStrip(strip) ? bus + 9 : bus + 1);
        row.Value = (p.GetBusEnabled(bus) ? 1 : 0) | (p.GetBusMute(bus) ? 4 : 0) | (p.GetBusSolo(bus) ? 8 : 0);
      }
      return;
    case kIdAName:
      if (IsMasterStrip(strip)) {
        // The master strip's name is the name of its output channel, and the row is read-only.
        row.Text = p.GetAudioOutputName(2 * (bus + 8));
        row.State = kShownOnly;
      } else {
        row.Text = Cp932ToUtf8(track ? p.GetATrackName(strip) : p.GetBusName(bus));
      }
      return;
    case kIdAOut:
      row.Value = track ? p.GetATrackOutput(strip) : p.GetBusOutput(bus);
      // Output names are looked up by channel, so output n uses the name of channel 2n.
      row.Text = IsMasterStrip(strip) ? std::string() : p.GetAudioOutputName(row.Value * 2);
      if (IsMasterStrip(strip)) row.State = kShownOnly;
      return;
    case kIdIn: {
      if (!track || !exists) {
        row.State = kNotShown;
        return;
      }
      // Inputs 0..63 are device channels. Inputs 64..79 are bus channels, so 66 and 67 are bus
      // index 1. Inputs from 80 up are output channels, numbered c - 80. Even numbers are left,
      // odd numbers right.
      const int c = p.GetATrackInput(strip);
      row.Value = c;
      // Device names are UTF-8 already; a bus name is stored text.
      std::string name;
      if (c < 64) {
        name = p.GetAudioInputName(c);
      } else if (c < 80) {
        name = Cp932ToUtf8(p.GetBusName(c / 2 - 32));
      } else {
        name = p.GetAudioOutputName(c - 80);
      }
      row.Text = std::string(c % 2 == 0 ? "L" : "R") + "|" + name;
      return;
    }
    default:
      break;
  }
  if (!exists) {
    row.State = kNotShown;
    return;
  }
  if (row.Id == kIdVolume) {
    row.Min = 0;
    row.Max = 256;
    row.Value = track ? p.GetATrackVolume(strip) : p.GetBusVolume(bus);
  } else if (row.Id == kIdPan) {
    // In surround mode buses get no pan row, and tracks show parameter 0 in the range -180..180.
    // Otherwise pan runs from -256 to 256.
    if (SurroundMode != 0 && !track) {
      row.State = kNotShown;
    } else if (SurroundMode != 0) {
      row.Min = -180;
      row.Max = 180;
      row.Value = p.GetATrackParam(strip, 0);
    } else {
      row.Min = -256;
      row.Max = 256;
      row.Value = track ? p.GetATrackPan(strip) : p.GetBusPan(bus);
    }
  } else if (row.Id >= kIdFirstSlot && row.Id <= kIdLastSlot) {
    TEffectSlot slot;
    const int s = row.Id - kIdFirstSlot;
    // When the slot cannot be read, the text stays empty.
    if (track ? p.GetATrackEffect(strip, s, slot) : p.GetBusEffect(bus, s, slot)) {
      if (slot.EffectType == EFX_PLUGIN) {
        // A plug-in shows the long part of its name, with a mark when it is not loaded.
        row.Text = LongName(slot.Plug.Name.Str()) + (PluginNotLoaded(slot.Plug) ? " (not installed)" : "");
      } else {
        row.Text = track ? GetIEffectName(slot.EffectType) : GetSEffectName(slot.EffectType);
      }
    }
  } else if (row.Id >= kIdFirstSend && row.Id <= kIdLastSend) {
    const int send = row.Id - kIdFirstSend;
    // Sends only go to higher buses: a bus shows only send indices above its own, so bus 2 shows
    // sends 3 to 7. Master strips show no sends.
    if (IsMasterStrip(strip) || (!track && bus >= send)) {
      row.State = kNotShown;
      return;
    }
    row.Min = 0;
    row.Max = 256;
    row.Value = track ? p.GetATrackSend(strip, send) : p.GetBusSend(bus, send);
  }
}

void TFo_Property::ReadRow(TPPT& row) {
  if (IsAudio == 1) {
    ReadAudioRow(row);
  } else {
    ReadMidiRow(row);
  }
}

// Rereads every row into a copy, and keeps the copy only when a shown field differs. It returns
// whether anything changed, so callers repaint only then. A change of the current track or strip
// first closes any open editor.
bool TFo_Property::RefreshRows() {
  const int item = IsAudio == 1 ? (AppStatus != nullptr ? AppStatus->GetFocusStrip() : 0)
                                : seq_.recorder.GetCurrentTrack();
  if (item != CurrentItem) {
    CurrentItem = item;
    CloseEditors();
  }
  // TrackExists is refreshed only in MIDI mode, where ReadMidiRow needs it.
  if (IsAudio == 0) TrackExists = seq_.song.TrackExists(CurrentItem);
  bool changed = false;
  for (int r = 0; r < RowCount; ++r) {
    TPPT now = Rows[static_cast<size_t>(r)];
    ReadRow(now);
    TPPT& held = Rows[static_cast<size_t>(r)];
    if (now.Value != held.Value || now.Text != held.Text || now.State != held.State || now.Min != held.Min ||
        now.Max != held.Max) {
      held = now;
      changed = true;
    }
  }
  return changed;
}

void TFo_Property::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Nothing happens while the sequencer is busy or when this is no longer the registered window.
  if (seq_.song.IsSequencerBusy() || Fo_Property != this) return;
  if (AppSetting != nullptr) {
    // The interval follows the redraw-delay setting, with a minimum of 1 ms.
    const unsigned delay = static_cast<unsigned>(std::max(1, AppSetting->GetRedrawDelay()));
    if (Ti_Check->Interval() != delay) Ti_Check->SetInterval(delay);
  }
  const int audio = seq_.song.GetEditTarget() >= 10 ? 1 : 0;
  // A change of mode or surround mode alters the set of rows, so the face is rebuilt instead of
  // only refreshed.
  if (audio != IsAudio || project_.GetSurroundMode() != SurroundMode) {
    BuildFace();
    FormPaint(this);
    return;
  }
  if (RefreshRows()) FormPaint(this);
}

// ------------------------------------------------------------ the mouse

void TFo_Property::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                 int X, int Y) {
  // Every press first commits any open editor. DragRow is reset so that a fader drag starts only
  // from a fader row.
  CloseEditors();
  DragRow = 0;
  // Hits count only for x from 28 to the face width minus 8, and within the 17 pixels of each row
  // starting at y 6.
  if (X <= 27 || X > kPropertyFaceWidth - 8 || Y < 6 || (Y - 6) % kPropertyRowHeight > 16) return;
  const int r = (Y - 6) / kPropertyRowHeight;
  if (r >= RowCount) return;
  TPPT& row = Rows[static_cast<size_t>(r)];
  // A right-click on a fader row clears its scene value regardless of State; other rows ignore it.
  if (Button == vcl::mbRight) {
    if (row.Style == kStyleFader) ClearRowValue(r);
    return;
  }
  // Left clicks on rows with a negative State do nothing.
  if (Button != vcl::mbLeft || row.State < 0) return;
  switch (row.Style) {
    case 0:
    case 100:
      ClickTrackRow(X);
      break;
    case 1:
    case 101:
      OpenNameEditor(r);
      break;
    case 2:
    case 102:
    case 103:
      OpenList(r);
      break;
    case 3:
      ClickPatch();
      break;
    case kStyleSlot: {
      // The slot row is kept in DragRow, and the popup's handlers read it back through ReadSlot
      // and StoreSlot.
      DragRow = r;
      const vcl::TPoint at = ClientToScreen(vcl::Point(32, kPropertyRowHeight * r + 6));
      Po_PlugIn->Popup(at.X, at.Y);
      break;
    }
    case kStyleFader:
      DragKind = kStyleFader;
      DragRow = r;
      break;
    default:
      break;
  }
}

void TFo_Property::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  // The last X is kept so that a double click can place the fader.
  LastX = X;
  if (DragKind == kStyleFader) SetRowFromX(DragRow, X);
}

void TFo_Property::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                               int /*X*/, int /*Y*/) {
  DragKind = 0;
}

// A double click sets the fader at the last mouse position, using the row from the preceding
// mouse-down.
void TFo_Property::FormDblClick(vcl::TObject* /*Sender*/) { SetRowFromX(DragRow, LastX); }

void TFo_Property::ClickTrackRow(int X) {
  // Buttons are 18 pixels apart from x 70; for example, x 130 gives button (130 - 70) / 18 = 3.
  if (X < 70 || X > 213) return;
  const int button = (X - 70) / 18;
  Song& song = seq_.song;
  if (IsAudio == 0) {
    const int track = CurrentItem;
    switch (button) {
      case 1:
        // In MIDI mode, rec-arm applies to track 0 or music tracks, mute to every track but 2, and
        // solo to music tracks. Buttons 6 and 7 step the current track, clamped to the MIDI
        // tracks.
        if (track == 0 || track >= kFirstMusicTrack) song.SetTrackRecArm(track, !song.GetTrackRecArm(track));
        break;
      case 2:
        if (track != 2) song.SetTrackMute(track, !song.GetTrackMute(track));
        break;
      case 3:
        if (track >= kFirstMusicTrack) song.SetTrackSolo(track, !song.GetTrackSolo(track));
        break;
      case 6:
      case 7:
        seq_.recorder.SetCurrentTrack(song, std::clamp(track + (button == 6 ? -1 : 1), 0, kLastMidiTrack));
        break;
      default:
        return;
    }
  } else {
    const int strip = CurrentItem;
    const bool track = IsTrackStrip(strip);
    const int bus = BusOf(strip);
    AudioProject& p = project_;
    switch (button) {
      case 0:
        if (track) {
          p.SetATrackEnabled(strip, !p.GetATrackEnabled(strip));
        } else {
          p.SetBusEnabled(bus, !p.GetBusEnabled(bus));
        }
        break;
      case 1:
        if (track) p.SetATrackRecArm(strip, !p.GetATrackRecArm(strip));
        break;
      case 2:
        if (track) {
          p.SetATrackMute(strip, !p.GetATrackMute(strip));
        } else {
          p.SetBusMute(bus, !p.GetBusMute(bus));
        }
        break;
      case 3:
        if (track) {
          p.SetATrackSolo(strip, !p.GetATrackSolo(strip));
        } else {
          p.SetBusSolo(bus, !p.GetBusSolo(bus));
        }
        break;
      case 4:
        if (track) p.SetATrackMonitor(strip, !p.GetATrackMonitor(strip));
        break;
      case 5:
        if (track) p.SetATrackLinked(strip, !p.IsATrackLinked(strip));
        break;
      case 6:
      case 7:
        if (AppStatus != nullptr) {
          // In audio mode, buttons 6 and 7 move the focus strip within the strip range, and
          // RefreshRows follows the move.
          AppStatus->SetFocusStrip(std::clamp(strip + (button == 6 ? -1 : 1), kFirstAudioStrip, kLastAudioStrip));
        }
        break;
      default:
        return;
    }
  }
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::OpenNameEditor(int row) {
  const TPPT& r = Rows[static_cast<size_t>(row)];
  Ed_Text->SetBounds(32, kPropertyRowHeight * row + 6, 180, 16);
  Ed_Text->SetText(r.Text);
  // The row index in the tag tells CloseEditors which row to commit.
  Ed_Text->SetTag(row);
  Ed_Text->Show();
  Ed_Text->SetFocus();
  Ed_Text->SelectAll();
}

void TFo_Property::OpenList(int row) {
  const TPPT& r = Rows[static_cast<size_t>(row)];
  Co_List->Items()->BeginUpdate();
  Co_List->Items()->Clear();
  Co_List->SetTag(row);
  // The list starts at the row's value, but the MIDI output list reads the track's port directly.
  int index = r.Value;
  if (r.Id == kIdOut) {
    for (int port = 0; port < PortCount(); ++port) Co_List->Items()->Add(GetPortDisplayName(port, seq_));
    index = seq_.song.GetTrackPort(CurrentItem);
  } else if (r.Id == kIdAOut) {
    // Audio outputs get eight entries numbered 1..8, each with the name of the pair's first
    // channel.
    for (int n = 1; n <= 8; ++n) {
      Co_List->Items()->Add(std::to_string(n) + "|" + project_.GetAudioOutputName(2 * (n - 1)));
    }
  } else {
    // Audio inputs get 96 channel entries; for example, c = 65 reads "33-R|Bus 1", and pair
    // numbers below 10 are padded with a space.
    for (int c = 0; c < 96; ++c) {
      const int pair = c / 2 + 1;
      std::string entry = (pair < 10 ? " " : "") + std::to_string(pair) + "-" + (c % 2 == 0 ? "L" : "R") + "|";
      if (c < 64) {
        entry += project_.GetAudioInputName(c);
      } else if (c < 80) {
        entry += "Bus " + std::to_string((c - 64) / 2 + 1);
      } else {
        entry += project_.GetAudioOutputName(c - 80);
      }
      Co_List->Items()->Add(entry);
    }
  }
  Co_List->Items()->EndUpdate();
  Co_List->SetBounds(32, kPropertyRowHeight * row + 6, 180, Co_List->Height());
  Co_List->SetItemIndex(index);
  Co_List->Show();
  Co_List->SetFocus();
  // The list opens dropped down, so one pick both selects the entry and triggers OnChange.
  Co_List->SetDroppedDown(true);
}

void TFo_Property::ClickPatch() {
  const int track = CurrentItem;
  const int port = seq_.song.GetTrackPort(track);
  // Soft synths open their own window. MIDI ports open the modal patch picker, which handles its
  // own cancel. Afterwards the Patch row is reread.
  if (port >= kMidiPortCount) {
    seq_.synths.ShowSoftSynth(port - kMidiPortCount);
  } else if (port >= 0) {
    ShowPatchPicker(this, track);
  }
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::SetRowFromX(int row, int X) {
  if (row < 0 || row >= RowCount) return;
  TPPT& r = Rows[static_cast<size_t>(row)];
  if (r.Style != kStyleFader) return;
  // X maps the range over 128 pixels starting at x 36, clamped. For example, with Min -64, Max 64
  // and X 100, the value is -64 + 64 * 128 / 128 = 0.
  const int v = std::clamp(r.Min + (X - 36) * (r.Max - r.Min) / 128, std::min(r.Min, r.Max), std::max(r.Min, r.Max));
  // The model is written only for rows with a non-negative State; the shown Value is updated
  // either way.
  if (r.State >= 0) {
    Song& song = seq_.song;
    const int track = CurrentItem;
    const int strip = CurrentItem;
    const bool music = IsAudio == 0 && track >= kFirstMusicTrack;
    const bool audioTrack = IsAudio == 1 && IsTrackStrip(strip);
    AudioProject& p = project_;
    if (IsAudio == 0) {
      if (r.Id == kIdChannel && music) {
        // The channel is stored 0-based and changed only when it differs from the track's.
        if (v - 1 != song.GetTrackChannel(track)) ChangeTrackChannel(song, track, v - 1, true);
      } else if (r.Id == kIdTranspose && music) {
        song.SetTrackTranspose(track, static_cast<int16_t>(v));
      } else if (r.Id == kIdVelocity && music) {
        song.SetTrackVelocityOffset(track, static_cast<int16_t>(v));
      } else if (r.Id >= kIdFirstScene && r.Id <= kIdLastScene && music) {
        // A scene fader is not written to the song. It is passed to MIDIInShortMessage as a packed
        // control change of 0xB0 + channel, controller and value. For example, channel 2,
        // controller 7 and value 100 give 0x6407B2. No message is sent when no controller is
        // assigned.
        const uint32_t channel = static_cast<uint32_t>(song.GetTrackChannelOrZero(track));
        const int controller = GetAssignedController(r.Id - kIdFirstScene);
        if (controller >= 0) {
          MIDIInShortMessage(ports_, nullptr,
                             (0xB0u + channel) | static_cast<uint32_t>(controller) << 8 |
                                 static_cast<uint32_t>(v) << 16);
        }
      }
    } else if (r.Id == kIdVolume) {
      if (audioTrack) {
        p.SetATrackVolume(strip, v, 0);
      } else {
        p.SetBusVolume(BusOf(strip), v, 0);
      }
    } else if (r.Id == kIdPan) {
      if (!audioTrack) {
        p.SetBusPan(BusOf(strip), v, 0);
      } else if (SurroundMode != 0) {
        p.SetATrackParam(strip, 0, v, 0);
      } else {
        p.SetATrackPan(strip, v, 0);
      }
    } else if (r.Id >= kIdFirstSend && r.Id <= kIdLastSend) {
      if (audioTrack) {
        p.SetATrackSend(strip, r.Id - kIdFirstSend, v, 0);
      } else {
        p.SetBusSend(BusOf(strip), r.Id - kIdFirstSend, v, 0);
      }
    }
  }
  r.Value = v;
  FormPaint(this);
}

void TFo_Property::ClearRowValue(int row) {
  if (row < 0 || row >= RowCount) return;
  const TPPT& r = Rows[static_cast<size_t>(row)];
  // Only scene rows of a music track in MIDI mode can be cleared. The byte offset is mapped as in
  // ReadMidiRow, and the timer's refresh shows the change.
  if (r.Style != kStyleFader || r.State < 0 || IsAudio != 0 || r.Id < kIdFirstScene || r.Id > kIdLastScene ||
      CurrentItem < kFirstMusicTrack) {
    return;
  }
  const int slot = r.Id - kIdFirstScene;
  const int offset = AppSetting != nullptr ? AppSetting->MixerSlotMap[static_cast<size_t>(slot)] : slot + 3;
  SetTrackSceneByte(seq_.song, CurrentItem, offset, kUnsetByte);
}

// ------------------------------------------------------------ the editors

void TFo_Property::CloseEditors() {
  // The name is converted to code page 932 for a field of 255 and written by the row's id. Music
  // tracks, audio tracks and buses take it; conductor tracks and master strips keep their names.
  if (Ed_Text->Visible()) {
    Ed_Text->Hide();
    const int row = static_cast<int>(Ed_Text->Tag());
    if (row >= 0 && row < RowCount) {
      const std::string name = Utf8ToCp932Field(Ed_Text->Text(), 255);
      const int id = Rows[static_cast<size_t>(row)].Id;
      if (id == kIdName && !IsConductor(CurrentItem)) {
        seq_.song.SetTrackName(CurrentItem, name);
      } else if (id == kIdAName && IsTrackStrip(CurrentItem)) {
        project_.SetATrackName(CurrentItem, name);
      } else if (id == kIdAName && !IsMasterStrip(CurrentItem)) {
        project_.SetBusName(BusOf(CurrentItem), name);
      }
    }
  }
  if (Co_List->Visible()) {
    Co_List->Hide();
    // The chosen list entry is applied after the list is hidden.
    Co_ListClick(Co_List);
  }
}

void TFo_Property::Co_ListClick(vcl::TObject* /*Sender*/) {
  const int row = static_cast<int>(Co_List->Tag());
  const int index = Co_List->ItemIndex();
  // Without a valid row or a selection, nothing is written. Otherwise the index is used directly
  // as the port, input channel or output number, and master strips take no output.
  if (row < 0 || row >= RowCount || index < 0) return;
  const int id = Rows[static_cast<size_t>(row)].Id;
  if (id == kIdOut) {
    seq_.song.SetTrackPort(CurrentItem, index);
  } else if (id == kIdIn) {
    project_.SetATrackInput(CurrentItem, index);
  } else if (id == kIdAOut && IsTrackStrip(CurrentItem)) {
    project_.SetATrackOutput(CurrentItem, index);
  } else if (id == kIdAOut && !IsMasterStrip(CurrentItem)) {
    project_.SetBusOutput(BusOf(CurrentItem), index);
  }
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::Bu_EnterClick(vcl::TObject* /*Sender*/) {
  CloseEditors();
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::FormDeactivate(vcl::TObject* /*Sender*/) {
  // Leaving the window commits any open editor.
  if (Fo_Property == this) CloseEditors();
}

// ------------------------------------------------------- the effect slots

bool TFo_Property::ReadSlot(TEffectSlot& slot) const {
  // DragRow must be a slot row, whose slot number is its id minus 40, giving 0 to 4.
  if (DragRow < 0 || DragRow >= RowCount) return false;
  const int s = Rows[static_cast<size_t>(DragRow)].Id - kIdFirstSlot;
  if (s < 0 || s > kIdLastSlot - kIdFirstSlot) return false;
  return IsTrackStrip(CurrentItem) ? project_.GetATrackEffect(CurrentItem, s, slot)
                                   : project_.GetBusEffect(BusOf(CurrentItem), s, slot);
}

void TFo_Property::StoreSlot(const TEffectSlot& slot) {
  // Expects DragRow to be a slot row, which callers check first with ReadSlot.
  const int s = Rows[static_cast<size_t>(DragRow)].Id - kIdFirstSlot;
  if (IsTrackStrip(CurrentItem)) {
    project_.SetATrackEffect(CurrentItem, s, slot);
  } else {
    project_.SetBusEffect(BusOf(CurrentItem), s, slot);
  }
}

void TFo_Property::Po_PlugInPopup(vcl::TObject* /*Sender*/) {
  TEffectSlot slot;
  const bool read = ReadSlot(slot);
  // Library is enabled only for an active plug-in slot whose plug reports itself as a soft synth.
  PP_Library->SetEnabled(read && slot.On != 0 && slot.EffectType == EFX_PLUGIN && slot.Plug.GetIsSSynth != nullptr &&
                         slot.Plug.IsSSynth > 0);
}

void TFo_Property::PP_EditClick(vcl::TObject* Sender) {
  TEffectSlot slot;
  // A plug-in shows its own editor; any other slot opens the built-in effect editor instead.
  if (ReadSlot(slot) && slot.EffectType == EFX_PLUGIN) {
    CallPlug(slot.Plug.Show);
  } else {
    PP_TWXEffectClick(Sender);
  }
}

void TFo_Property::PP_TWXEffectClick(vcl::TObject* /*Sender*/) {
  if (Main == nullptr || DragRow < 0 || DragRow >= RowCount) return;
  WindowRequest request;
  request.owner = Main;
  request.slot = Rows[static_cast<size_t>(DragRow)].Id - kIdFirstSlot;
  // With Main as the owner, the editor is entered in the main window's editor list. Tracks open
  // the insert editor with the strip number; buses open the system editor with the bus number.
  if (IsTrackStrip(CurrentItem)) {
    request.track = CurrentItem;
    Main->Windows().Open(WindowKind::InsertEffectEditor, request);
  } else {
    request.track = BusOf(CurrentItem);
    Main->Windows().Open(WindowKind::SystemEffectEditor, request);
  }
}

void TFo_Property::PP_NoEffectClick(vcl::TObject* /*Sender*/) {
  TEffectSlot slot;
  if (!ReadSlot(slot)) return;
  // The slot is switched off with no effect type; its other fields are stored unchanged.
  slot.On = 0;
  slot.EffectType = EFX_NONE;
  StoreSlot(slot);
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::PlugInItemClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  TEffectSlot slot;
  if (item == nullptr || !ReadSlot(slot)) return;
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  // The menu caption is the plug-in's name. The slot is read back after storing, and the plug-in's
  // editor is shown only when it is still a plug-in.
  slot.Plug.Name = item->Caption();
  StoreSlot(slot);
  if (ReadSlot(slot) && slot.EffectType == EFX_PLUGIN) CallPlug(slot.Plug.Show);
  if (RefreshRows()) FormPaint(this);
}

void TFo_Property::PP_LibraryClick(vcl::TObject* /*Sender*/) {
  if (Main == nullptr || DragRow < 0 || DragRow >= RowCount) return;
  WindowRequest request;
  // The library dialog is modal and owned by this window, and it gets the current item and the
  // slot.
  request.owner = this;
  request.track = CurrentItem;
  request.slot = Rows[static_cast<size_t>(DragRow)].Id - kIdFirstSlot;
  Main->Windows().ShowModal(WindowKind::OnlineLibrary, request);
}

// ------------------------------------------------------------- lifecycle

int TFo_Property::ScreenRight() const { return vcl::Screen->Width(); }

void TFo_Property::FormShow(vcl::TObject* /*Sender*/) {
  SetDialogFont(*Font());
  // The plug-ins, once, after the fixed items.
  if (pluginItems_ == 0) {
    int index = 0;
    pluginItems_ = BuildPlugInMenu(this, false, index, "", Po_PlugIn->Items(),
                                   [this](vcl::TObject* s) { PlugInItemClick(s); });
    PP_Sep0->SetVisible(pluginItems_ > 0);
  }
  BuildFace();
  // The default position is near the screen's right edge. It is replaced by the saved position,
  // then clamped so the whole window stays on screen.
  int top = 176;
  int left = ScreenRight() - Width() - 32;
  if (IniFile != nullptr) {
    top = IniFile->ReadInteger("Tonwerk", "PropertyTop", top);
    left = IniFile->ReadInteger("Tonwerk", "PropertyLeft", left);
  }
  left = std::max(0, std::min(left, vcl::Screen->Width() - Width()));
  top = std::max(0, std::min(top, vcl::Screen->Height() - Height()));
  SetBounds(left, top, Width(), Height());
  CaptionFromText(*PP_Edit, 0x40090001);
  CaptionFromText(*PP_Library, 0x40090011);
  CaptionFromText(*PP_NoEffect, 0x40090002);
  CaptionFromText(*PP_TWXEffect, 0x40090003);
  // Polling starts only now, after BuildFace has filled the rows.
  Ti_Check->SetEnabled(true);
}

void TFo_Property::FormResize(vcl::TObject* /*Sender*/) {
  // The default button sits below the client area, out of sight, but still takes Enter.
  Bu_Enter->SetBounds(0, ClientHeight() + 32, 16, 16);
}

void TFo_Property::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  if (Main != nullptr && Fo_Property == this) Main->PropertyOpen = false;
  // caFree destroys the window, and the destructor then clears Fo_Property.
  Action = vcl::caFree;
}

TFo_Property* PropertyWindow() { return Fo_Property; }

void ShowPropertyWindow() {
  if (Fo_Property == nullptr) {
    // The constructor registers the new window in Fo_Property, which is shown next.
    vcl::CreateForm<TFo_Property>(vcl::Application);
  }
  Fo_Property->Show();
  Fo_Property->BringToFront();
}

void ClosePropertyWindow() {
  if (Fo_Property != nullptr) Fo_Property->Close();
}

void TMain::ShowTrackProperty() { ShowPropertyWindow(); }

void TMain::CloseTrackProperty() { ClosePropertyWindow(); }

}  // namespace tw
