/*
 * Editor window of the sample player: Build composes a static face bitmap once, and each FormPaint
 * copies it into the back buffer, draws the sample list, slider knobs, key range, wave name and
 * keyboard over it, then blits the result. A mouse press either starts a drag (slider, scroll
 * thumb, key range), starts a repeating scroll, or records PendingClick, which the following
 * FormClick acts on. Changes to samples and key records go through the module's HeldOff (often via
 * EditState); master level and balance are written with relaxed stores instead. Summary caches the
 * value of each slider for the selected key range, -1 when the keys differ, and UpdateSummary
 * refreshes it. A timer polls the player's redraw counter so values changed on the audio side get
 * repainted.
 */
#include "plugins/common/sampleplayer/sampler_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/os/cp932.h"
#include "platform/os/plugin_abi.h"
#include "platform/os/safe_file.h"
#include "plugins/common/preset/pluglib2.h"
#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/synthground/relaxed.h"
#include "plugins/common/widgets/plugin_widgets.h"

namespace tw::sampler {

namespace {

// How often the window looks for master values the audio side changed.
constexpr unsigned kSamplerRedrawPollMs = 40;
// A held arrow or scroll area steps once at once, again after 300 ms, then every 50 ms
// (StartRepeat, Ti_RepeatTimer).
constexpr unsigned kRepeatFirstMs = 300;
constexpr unsigned kRepeatNextMs = 50;

// Slider values 0..1 span 80 pixels of lane, so one pixel is 0.0125 of value.
constexpr int kSliderTravelPx = 80;
constexpr int kWhiteKeyPx = 17;
// Seven white keys of 17 pixels: 7 * 17 = 119.
constexpr int kOctavePx = 119;
// The visible keyboard is 296 pixels wide (208 to 504) and 81 high, the same as one octave
// picture.
constexpr int kKeyboardLeft = 208;
constexpr int kKeyboardRight = 504;
constexpr int kKeyboardTop = 197;
constexpr int kKeyboardBottom = 278;
constexpr int kListLeft = 12;
constexpr int kListTopPx = 54;
// Height of one list row; FormPaint and FormMouseDown both derive row positions from it.
constexpr int kRowPx = 12;

constexpr TPixel kSamplerFrameLight = 0x606660u;
constexpr TPixel kSamplerFrameShadow = 0xE0EEE0u;
constexpr TPixel kSamplerButtonFace = 0xB0BBB0u;

// Slider table: the marked value (where the knob snaps and shows the second
// knob) and the steps (0: continuous).
constexpr float kMarked[TFo_VeskDisp::kSliders] = {0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f};
constexpr int kSteps[TFo_VeskDisp::kSliders] = {0, 0, 25, 0, 0, 0, 0, 0, 0};
// Captions of the six per-key sliders, in the index order KeyValue and SetKeyValue use.
constexpr const char* kKeyCaptions[6] = {"Level", "Pan/Bal", "Transpose", "Detune", "Decay", "Release"};

// Where Build draws a 64 x 16 button and the click code it stands for; the hit areas in
// FormMouseDown repeat these positions.
struct TButtonPlace {
  const char* Caption;
  int X, Y;
  int Click;
};
constexpr TButtonPlace kButtons[6] = {
    {"Add", 12, 35, TFo_VeskDisp::kClickAdd},         {"Delete", 80, 35, TFo_VeskDisp::kClickDelete},
    {"Library", 224, 8, TFo_VeskDisp::kClickLibrary}, {"Save", 296, 8, TFo_VeskDisp::kClickSave},
    {"Load", 368, 8, TFo_VeskDisp::kClickLoad},       {"Clear", 440, 8, TFo_VeskDisp::kClickClear},
};

// Half-open test: left and top are inside, right and bottom are not.
bool Inside(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }

// Rounds in the current rounding mode, to nearest (ties to even) by default.
int RoundPx(double v) { return static_cast<int>(std::nearbyint(v)); }

// The pixels of a whole bitmap onto (x, y) of another of at least its size
// less the offset, clipped.
void PutPixels(const vcl::TBitmap& from, vcl::TBitmap& to, int x, int y, int clipLeft, int clipRight) {
  for (int row = 0; row < from.Height(); ++row) {
    const int ty = y + row;
    // Rows outside the target are skipped rather than failing.
    if (ty < 0 || ty >= to.Height()) continue;
    const TPixel* src = from.ScanLine(row);
    TPixel* dst = to.ScanLine(ty);
    for (int col = 0; col < from.Width(); ++col) {
      const int tx = x + col;
      // clipLeft and clipRight let an octave picture be cut at the keyboard's edges while still
      // landing at its scrolled position.
      if (tx < clipLeft || tx >= clipRight || tx < 0 || tx >= to.Width()) continue;
      dst[tx] = src[col];
    }
  }
}

// A shaded box: black at 20 % opacity.
void DarkPanel(TGUIDIB& face, int x, int y, int w, int h) {
  TGUIDIB box(w, h);
  box.FillColor(0x000000u);
  box.MakeOpaque();
  box.ScaleAlpha(0.2f);
  box.DrawTo(&face, x, y);
}

// A caption in black Arial, size 7.
void FaceCaption(TGUIDIB& face, int x, int y, const std::string& text, int size = 7, TPixel color = 0x000000u,
             int blur = 1) {
  if (text.empty()) return;
  // The layer is sized size pixels per character plus 4 wide and 2 * size + 2 high; the text is
  // drawn as alpha and then filled with the colour, so only the glyph shapes take the colour.
  TGUIDIB layer(size * static_cast<int>(text.size()) + 4, 2 * size + 2);
  layer.Canvas()->Font()->SetName("Arial");
  layer.AlphaText(0, 0, text, size, 4, blur);
  layer.FillColor(color);
  layer.DrawTo(&face, x, y);
}

// One octave of keys: seven white keys of 17 pixels, the five black keys in
// the upper 44 pixels.
std::unique_ptr<vcl::TBitmap> SoftKeyPicture() {
  auto p = std::make_unique<vcl::TBitmap>();
  p->SetPixelFormat(vcl::pf32bit);
  p->SetSize(kOctavePx, 81);
  for (int y = 0; y < 81; ++y) {
    TPixel* row = p->ScanLine(y);
    for (int x = 0; x < kOctavePx; ++x) {
      const int c = x % kWhiteKeyPx;
      // The last column of each white key and the bottom row are dark, giving the separators
      // between keys.
      TPixel v = (c == kWhiteKeyPx - 1 || y == 80) ? 0xFF404040u : 0xFFF8F8F8u;
      if (y < 44) {
        // Black keys sit at 17 * k + 10 to 17 * k + 21 for k = 0, 1, 3, 4, 5, straddling the
        // border after each white key with no black key after E (k = 2) or B; for k = 0 that is
        // columns 10 to 21, across the C/D border at 17.
        for (int k : {0, 1, 3, 4, 5})
          if (x >= 17 * k + 10 && x <= 17 * k + 21) v = (x == 17 * k + 10 || x == 17 * k + 21) ? 0xFF303030u : 0xFF101010u;
      }
      row[x] = v;
    }
  }
  return p;
}

// The whole file into out, when it is a plain file whose size fits an Int32.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  // The error_code overloads report failure in ec instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // Capping the size at Int32 keeps the later cast of block.size() in LoadClick from overflowing.
  if (ec || size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max())) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out.assign(static_cast<size_t>(size), 0);
  // An empty file reads nothing and counts as read (0 == 0); the state parser then decides whether
  // it is taken.
  const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  return got == out.size();
}

// Parameter indexes 0..5 match slider indexes 0..5; any other index falls to Release.
float KeyValue(const TKeyParams& k, int parameter) {
  switch (parameter) {
    case 0: return k.Level;
    case 1: return k.Pan;
    case 2: return k.Transpose;
    case 3: return k.Detune;
    case 4: return k.Decay;
    default: return k.Release;
  }
}

void SetKeyValue(TKeyParams& k, int parameter, float v) {
  switch (parameter) {
    case 0: k.Level = v; break;
    case 1: k.Pan = v; break;
    case 2: k.Transpose = v; break;
    case 3: k.Detune = v; break;
    case 4: k.Decay = v; break;
    default: k.Release = v; break;
  }
}

}  // namespace

// Gives the letter, a space or '#', and the octave n / 12 - 1: 60 gives "C 4", 61 gives "C#4", 0
// gives "C -1"; a negative key (fixed pitch) gives "*".
std::string NoteName(int n) {
  if (n < 0) return "*";
  static constexpr char kLetters[] = "CCDDEFFGGAAB";
  static constexpr char kSharps[] = " # #  # # # ";
  return std::string(1, kLetters[n % 12]) + kSharps[n % 12] + std::to_string(n / 12 - 1);
}

// Parses into a scratch state that is then discarded, so nothing of the running player is touched;
// used as the check handed to the library dialog.
bool TakesStateBlock(const void* block, int32_t size) {
  if (block == nullptr || size < 0) return false;
  TSamplePlayerState scratch;
  return scratch.LoadState(static_cast<const uint8_t*>(block), static_cast<size_t>(size));
}

TFo_VeskDisp::TFo_VeskDisp(TSamplerModule& module) : TPlugEditor(module), sampler_(module) {
  Font()->SetName("Arial");
  Font()->SetHeight(-9);
  Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});

  Bu_Enter = new vcl::TButton(this);
  Bu_Enter->SetParent(this);
  // Sits outside the visible client area but is the default button, so Enter in the pop-up editor
  // clicks it and Bu_EnterClick closes the pop-ups.
  Bu_Enter->SetBounds(0, kFaceHeight + 40, 20, 20);  // below the client area
  Bu_Enter->SetDefault(true);
  Bu_Enter->OnClick = [this](vcl::TObject*) { Bu_EnterClick(); };

  Li_WaveNO = new vcl::TListBox(this);
  Li_WaveNO->SetParent(this);
  Li_WaveNO->SetVisible(false);
  Li_WaveNO->OnClick = [this](vcl::TObject*) { Li_WaveNOClick(); };

  Ed_Edit = new vcl::TEdit(this);
  Ed_Edit->SetParent(this);
  Ed_Edit->SetVisible(false);
  Ed_Edit->OnChange = [this](vcl::TObject*) { Ed_EditChange(); };
  Ed_Edit->OnKeyPress = [this](vcl::TObject*, char& key) {
    // For the note editors (root key, first and last key) every key goes to Ed_EditKeyPress and is
    // then swallowed; Enter is let through so the default button still gets it.
    if (EditMode == 1 || EditMode == 5 || EditMode == 6) {
      Ed_EditKeyPress(key);
      if (key != '\r') key = 0;
    }
  };

  OD_Open = new vcl::TOpenDialog(this);
  SD_Save = new vcl::TSaveDialog(this);
  // Project files use the same filter and default extension for both loading and saving.
  for (vcl::TOpenDialog* d : {OD_Open, static_cast<vcl::TOpenDialog*>(SD_Save)}) {
    d->SetFilter("*.nr0|*.nr0");
    d->SetDefaultExt("nr0");
  }
  SD_Save->SetOptions(SD_Save->Options() | vcl::ofOverwritePrompt);
  OD_Wave = new vcl::TOpenDialog(this);
  OD_Wave->SetFilter("*.wav|*.wav");

  Ti_Repeat = new vcl::TTimer(this);
  Ti_Repeat->SetEnabled(false);
  Ti_Repeat->OnTimer = [this](vcl::TObject*) { Ti_RepeatTimer(); };
  redrawTimer_ = new vcl::TTimer(this);
  // 40 ms polling; a poll only repaints when the counter moved.
  redrawTimer_->SetInterval(kSamplerRedrawPollMs);
  redrawTimer_->OnTimer = [this](vcl::TObject*) { TakeRedrawRequest(); };
  redrawTimer_->SetEnabled(true);

  OnPaint = [this](vcl::TObject*) { FormPaint(); };
  OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) { FormMouseDown(b, x, y); };
  OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { FormMouseMove(x, y); };
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { FormMouseUp(); };
  OnClick = [this](vcl::TObject*) { FormClick(); };
  // Fills Summary before the first show, so the slider values are defined even if painting happens
  // before BeforeShow.
  UpdateSummary();
}

TFo_VeskDisp::~TFo_VeskDisp() = default;

// ------------------------------------------------------------ geometry

int TFo_VeskDisp::SliderX(int slider) { return slider < 6 ? 280 : 416; }
// Key sliders 0..5 stack 19 pixels apart at x 280 from y 77; master sliders 6..8 sit at x 416, 38
// pixels apart from y 58 (slider 7 is at y 96).
int TFo_VeskDisp::SliderY(int slider) { return slider < 6 ? 77 + 19 * slider : 58 + 38 * (slider - 6); }
int TFo_VeskDisp::KnobLeft(int slider, float v) {
  // Knob picture's left edge, 5 pixels left of the value's position: slider 0 at 0.5 gives 280 +
  // 40 - 5 = 315.
  return SliderX(slider) + RoundPx(static_cast<double>(v) * kSliderTravelPx) - 5;
}

int TFo_VeskDisp::KeyAt(int x, int y) const {
  // d is the distance into the unscrolled keyboard, since KeyboardOffset counts white keys; with
  // offset 26, x = 208 gives d = 442, octave 3 and c = 85, which in the lower part is white key 5
  // (A), key 12 * 3 + 9 = 45.
  const int d = x + kWhiteKeyPx * KeyboardOffset - kKeyboardLeft;
  // Anything left of key 0 counts as key 0.
  if (d < 0) return 0;
  const int octave = d / kOctavePx;
  const int c = d % kOctavePx;
  int semitone = -1;
  // Only the upper 44 rows can hit a black key, matching SoftKeyPicture; there black keys are
  // tested first because they overlap the white ones.
  if (y - kKeyboardTop <= 43) {
    static constexpr int kBlackOf[6] = {1, 3, -1, 6, 8, 10};
    for (int k : {0, 1, 3, 4, 5})
      if (c >= 17 * k + 10 && c <= 17 * k + 21) semitone = kBlackOf[k];
  }
  if (semitone < 0) {
    static constexpr int kWhite[6] = {0, 2, 4, 5, 7, 9};
    const int w = c / kWhiteKeyPx;
    // w = 6 is columns 102 to 118, the B.
    semitone = w < 6 ? kWhite[w] : 11;
  }
  // Keeps the result inside the MIDI range even for octaves past the last.
  return std::clamp(12 * octave + semitone, 0, 127);
}

// ------------------------------------------------------------ state

bool TFo_VeskDisp::EditState(const std::function<void(TSamplePlayerState&)>& change) {
  // False when the audio side could not be held off; change is then not run.
  return sampler_.HeldOff([&] { change(sampler_.Player().State()); });
}

float TFo_VeskDisp::SliderValue(int slider) const {
  const TSamplePlayerState& s = sampler_.Player().State();
  switch (slider) {
    // Master level and balance come from the player's accessors, master tune from the state.
    case 6: return sampler_.Player().MasterLevel();
    case 7: return sampler_.Player().MasterBalance();
    case 8: return s.MasterTune;
    // Key sliders show the first key's values; UpdateSummary is the version that marks mixed
    // ranges.
    default: return KeyValue(s.Keys[static_cast<size_t>(std::clamp(FirstKey, 0, 127))], slider);
  }
}

void TFo_VeskDisp::UpdateSummary() {
  const TSamplePlayerState& s = sampler_.Player().State();
  // The range is ordered and clamped so the loops below stay inside the 128 key records.
  const int first = std::clamp(std::min(FirstKey, LastKey), 0, 127);
  const int last = std::clamp(std::max(FirstKey, LastKey), 0, 127);
  for (int p = 0; p < 6; ++p) {
    float v = KeyValue(s.Keys[static_cast<size_t>(first)], p);
    // A value that differs on any key of the range becomes -1, so FormPaint hides that knob and
    // FormMouseDown cannot grab it until a single value is written.
    for (int k = first + 1; k <= last; ++k)
      if (KeyValue(s.Keys[static_cast<size_t>(k)], p) != v) v = -1;
    Summary[static_cast<size_t>(p)] = v;
  }
  // CommonWave likewise becomes -1 when keys of the range use different samples.
  CommonWave = s.Keys[static_cast<size_t>(first)].Wave;
  for (int k = first + 1; k <= last; ++k)
    if (s.Keys[static_cast<size_t>(k)].Wave != CommonWave) CommonWave = -1;
  Summary[6] = sampler_.Player().MasterLevel();
  Summary[7] = sampler_.Player().MasterBalance();
  Summary[8] = s.MasterTune;
}

void TFo_VeskDisp::WriteSlider(int slider, float v) {
  if (slider == 6) {
    // Master level and balance are written without holding the audio side off.
    StoreRelaxed(sampler_.Player().State().MasterLevel, v);
  } else if (slider == 7) {
    StoreRelaxed(sampler_.Player().State().MasterBalance, v);
  } else {
    const int first = std::clamp(std::min(FirstKey, LastKey), 0, 127);
    const int last = std::clamp(std::max(FirstKey, LastKey), 0, 127);
    // Master tune and the key records change only under the hold.
    EditState([&](TSamplePlayerState& s) {
      if (slider == 8) {
        s.MasterTune = v;
        return;
      }
      // Every key of the range receives the same value, which makes the range uniform again.
      for (int k = first; k <= last; ++k) SetKeyValue(s.Keys[static_cast<size_t>(k)], slider, v);
    });
  }
  // The cache takes the value directly, so the knob follows the drag without a full UpdateSummary.
  Summary[static_cast<size_t>(slider)] = v;
}

bool TFo_VeskDisp::TakeRedrawRequest() {
  const uint32_t now = sampler_.Player().RedrawRequests();
  // Only equality is tested, so any change of the counter, wrap included, causes one refresh.
  if (now == redrawSeen_) return false;
  redrawSeen_ = now;
  UpdateSummary();
  FormPaint();
  return true;
}

void TFo_VeskDisp::BlockChanged() {
  // A new state block selects all keys; the selected sample is clamped to the last existing one,
  // for example index 9 with 5 samples becomes 4, and with no samples it becomes 0.
  FirstKey = 0;
  LastKey = 127;
  SelectedSample = std::min(SelectedSample, std::max(0, sampler_.Player().State().SampleCount() - 1));
  ClosePopups();
  UpdateSummary();
  FormPaint();
}

// ------------------------------------------------------------ the face

void TFo_VeskDisp::BeforeShow() {
  // The face is built once; every show resets the list scroll, selection and keyboard scroll.
  if (!built_) Build();
  SetClientSize(kFaceWidth, kFaceHeight);
  SelectedSample = 0;
  ListTop = 0;
  // 26 white keys is three octaves and five white keys, so the leftmost visible key is A2 (key
  // 45).
  KeyboardOffset = 26;
  UpdateSummary();
}

void TFo_VeskDisp::SetVisible(bool visible) {
  TPlugEditor::SetVisible(visible);
  if (visible) FormPaint();
}

void TFo_VeskDisp::Build() {
  built_ = true;
  TGUIDIB face(kFaceWidth, kFaceHeight);
  // A fixed seed gives the same noise at every build.
  TKitRandom rng(0x5A3u);  // the same noise at every build
  face.MakeOpaque();
  face.NoiseGradient(0, 0, kFaceWidth, kFaceHeight, 0xC0CCC0u, 0x909990u, 0x303330u, 0x242624u, true, rng);
  face.BevelFrame(0xFFFFFFu, 0x404040u);
  DarkPanel(face, 8, 31, 192, 261);
  DarkPanel(face, 208, 31, 160, 158);
  DarkPanel(face, 376, 31, 128, 158);

  // The title is drawn twice, a blurred dark copy one pixel lower right and then the light one,
  // giving a shadow.
  FaceCaption(face, 9, 5, "Noramb", 18, 0x606660u, 5);
  FaceCaption(face, 8, 4, "Noramb", 18, 0xF0FFF0u, 1);

  const TGUIListBox list(184, 234, 12, kSamplerFrameLight, kSamplerFrameShadow);
  list.DrawTo(&face, kListLeft, kListTopPx);
  FaceCaption(face, 15, 56, "Name");
  FaceCaption(face, 123, 56, "Key");
  FaceCaption(face, 155, 56, "Tune");
  {
    // Divider lines are drawn as alpha on a separate layer, coloured black, then composed onto the
    // face.
    TGUIDIB lines(kFaceWidth, kFaceHeight);
    lines.AlphaLine(15, 66, 178, 66, 1, 1);
    lines.AlphaLine(120, 56, 120, 284, 1, 1);
    lines.AlphaLine(152, 56, 152, 284, 1, 1);
    lines.FillColor(0x000000u);
    lines.DrawTo(&face, 0, 0);
  }
  const TGUITextBox keyBox(32, 12, kSamplerFrameLight, kSamplerFrameShadow);
  keyBox.DrawTo(&face, 280, 39);
  keyBox.DrawTo(&face, 328, 39);
  FaceCaption(face, 216, 39, "Note");
  FaceCaption(face, 318, 39, "-");
  const TGUITextBox waveBox(80, 12, kSamplerFrameLight, kSamplerFrameShadow);
  waveBox.DrawTo(&face, 280, 58);
  FaceCaption(face, 216, 58, "Wave");
  const TSliderLane2 lane(kSliderTravelPx, 9, 0x808880u, 0xB0B8B0u, 0xAAAAAAu);
  for (int i = 0; i < kSliders; ++i) lane.DrawTo(&face, SliderX(i), SliderY(i));
  for (int i = 0; i < 6; ++i) FaceCaption(face, 216, 77 + 19 * i, kKeyCaptions[i]);
  FaceCaption(face, 384, 39, "Master Level");
  FaceCaption(face, 384, 77, "Master Balance");
  FaceCaption(face, 384, 115, "Master Tune");
  for (const TButtonPlace& b : kButtons) {
    const TGUIButton button(64, 16, kSamplerButtonFace, 0x000000u, false, b.Caption,
                            -3 * static_cast<int>(std::strlen(b.Caption)), 0);
    button.DrawTo(&face, b.X, b.Y);
  }
  DarkPanel(face, 208, 278, 296, 14);
  {
    TGUIDIB frame(296, 14);
    frame.BevelFrame(kSamplerFrameLight, kSamplerFrameShadow);
    frame.OpaqueRect(vcl::Rect(0, 0, 296, 1));
    frame.OpaqueRect(vcl::Rect(0, 13, 296, 14));
    frame.OpaqueRect(vcl::Rect(0, 0, 1, 14));
    frame.OpaqueRect(vcl::Rect(295, 0, 296, 14));
    frame.DrawTo(&face, 208, 278);
  }
  const TGUIHScroll scroll(294, 12);
  scroll.DrawTo(&face, 209, 279);

  // Im_Face keeps the composed face; back_ is the buffer each paint starts from and blits to the
  // window.
  Im_Face = std::make_unique<TGUIDIB>(kFaceWidth, kFaceHeight);
  PutPixels(face, *Im_Face, 0, 0, 0, kFaceWidth);
  Im_SliderT = std::make_unique<TSliderT>(0x808880u);
  Im_SliderT2 = std::make_unique<TSliderT>(0x707770u);
  Im_SoftKey = SoftKeyPicture();
  back_.SetPixelFormat(vcl::pf32bit);
  back_.SetSize(kFaceWidth, kFaceHeight);
}

void TFo_VeskDisp::FormPaint() {
  // Nothing is drawn while hidden or before Build has made the bitmaps.
  if (!Visible() || !built_) return;
  PutPixels(*Im_Face, back_, 0, 0, 0, kFaceWidth);
  const TSamplePlayerState& s = sampler_.Player().State();
  vcl::TCanvas& c = *back_.Canvas();
  c.Font()->SetName("Arial");
  c.Font()->SetHeight(-9);
  c.Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
  c.Font()->SetColor(static_cast<vcl::TColor>(0x000000));
  // Rows are table indexes ListTop + r, never past 127; the selected row is highlighted even when
  // its slot is empty.
  for (int r = 0; r < kListRows; ++r) {
    const int index = ListTop + r;
    if (index > 127) break;
    if (index == SelectedSample) {
      c.Brush()->SetStyle(vcl::bsSolid);
      c.Brush()->SetColor(static_cast<vcl::TColor>(0xA0CCA0));
      c.FillRect(vcl::Rect(14, 69 + kRowPx * r, 182, 79 + kRowPx * r));
    }
    const TSampleData* sample = s.Samples[static_cast<size_t>(index)].get();
    // Empty slots show only the possible highlight.
    if (sample == nullptr) continue;
    c.Brush()->SetStyle(vcl::bsClear);
    c.TextOut(15, 68 + kRowPx * r, Cp932ToUtf8(sample->Name));
    c.TextOut(123, 68 + kRowPx * r, NoteName(sample->RootKey));
    c.TextOut(155, 68 + kRowPx * r, std::to_string(sample->FineTune));
  }
  for (int i = 0; i < kSliders; ++i) {
    const float v = Summary[static_cast<size_t>(i)];
    // Mixed values (-1) draw no knob.
    if (v < 0) continue;
    // The second knob picture marks a value exactly at the slider's marked value, the point it
    // snaps to.
    const TGUIDIB& knob = v == kMarked[i] ? *Im_SliderT2 : *Im_SliderT;
    // Values above 1 are drawn at the lane's end.
    PutPixels(knob, back_, KnobLeft(i, std::min(v, 1.0f)), SliderY(i), 0, kFaceWidth);
  }
  c.Brush()->SetStyle(vcl::bsClear);
  c.TextOut(283, 40, NoteName(FirstKey));
  c.TextOut(331, 40, NoteName(LastKey));
  // CommonWave is checked against the table size and against an empty slot before its name is
  // read.
  if (CommonWave >= 0 && CommonWave < kMaxSamples && s.Samples[static_cast<size_t>(CommonWave)] != nullptr)
    c.TextOut(283, 59, Cp932ToUtf8(CutCp932(s.Samples[static_cast<size_t>(CommonWave)]->Name, 10)));
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(static_cast<vcl::TColor>(0x408840));
  // ListTop 0..127 maps to 0..198 pixels of thumb travel; ListTop 64 gives 99.
  const int listThumb = ListTop * 198 / 127;
  c.FillRect(vcl::Rect(184, 68 + listThumb, 194, 78 + listThumb));
  for (int i = 0; i <= 10; ++i) {
    // Octave i starts 7 * i white keys in; octaves wholly outside the keyboard are skipped and
    // PutPixels cuts the partial ones at its edges.
    const int x = kKeyboardLeft + (7 * i - KeyboardOffset) * kWhiteKeyPx;
    if (x + kOctavePx <= kKeyboardLeft || x >= kKeyboardRight) continue;
    PutPixels(*Im_SoftKey, back_, x, kKeyboardTop, kKeyboardLeft, kKeyboardRight);
    // The octave number (i - 1) is printed only when the octave's left edge is visible and more
    // than one white key of it fits.
    if (x >= kKeyboardLeft && kKeyboardRight - x > kWhiteKeyPx) {
      c.Brush()->SetStyle(vcl::bsClear);
      c.TextOut(x + 4, 262, std::to_string(i - 1));
    }
  }
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(static_cast<vcl::TColor>(0x408840));
  // Offset 0 puts the thumb at 220 and the largest offset at 480; FormMouseDown uses the same
  // formula to find the thumb.
  const int t = KeyboardOffset * 260 / kMaxKeyboardOffset + 220;
  c.FillRect(vcl::Rect(t + 2, 280, t + 12, 290));
  Canvas()->Draw(0, 0, &back_);
}

// ------------------------------------------------------------ the mouse

void TFo_VeskDisp::ClosePopups() {
  if (Li_WaveNO->Visible()) Li_WaveNO->SetVisible(false);
  if (Ed_Edit->Visible()) Ed_Edit->SetVisible(false);
}

void TFo_VeskDisp::StartRepeat(std::function<void()> step) {
  repeatStep_ = std::move(step);
  // The first step runs at once; the timer then supplies the later ones.
  repeatStep_();
  Ti_Repeat->SetInterval(kRepeatFirstMs);
  Ti_Repeat->SetEnabled(true);
}

void TFo_VeskDisp::StopRepeat() {
  Ti_Repeat->SetEnabled(false);
  // Clearing the step makes a stray timer tick do nothing.
  repeatStep_ = nullptr;
}

void TFo_VeskDisp::Ti_RepeatTimer() {
  Ti_Repeat->SetInterval(kRepeatNextMs);
  if (repeatStep_) repeatStep_();
}

void TFo_VeskDisp::ScrollList(int rows) {
  ListTop = std::clamp(ListTop + rows, 0, 127);
  FormPaint();
}

void TFo_VeskDisp::ScrollKeyboard(int keys) {
  // The offset stays within 0..kMaxKeyboardOffset white keys.
  KeyboardOffset = std::clamp(KeyboardOffset + keys, 0, kMaxKeyboardOffset);
  FormPaint();
}

void TFo_VeskDisp::FormMouseDown(vcl::TMouseButton button, int x, int y) {
  // Any press closes the pop-ups and forgets an earlier pending click; only left presses after
  // Build go further.
  ClosePopups();
  PendingClick = kClickNone;
  if (button != vcl::mbLeft || !built_) return;
  // Knobs are tested before the areas: a hit is within 6 pixels of the knob centre and within the
  // 12-pixel lane height; a hidden (-1) knob cannot be hit.
  for (int i = 0; i < kSliders; ++i) {
    const float v = Summary[static_cast<size_t>(i)];
    if (v < 0) continue;
    const int centre = SliderX(i) + RoundPx(static_cast<double>(v) * kSliderTravelPx);
    if (std::abs(x - centre) <= 6 && y >= SliderY(i) && y <= SliderY(i) + 12) {
      Drag = i;
      dragStartX_ = x;
      dragStartValue_ = v;
      SetMouseCapture(true);
      return;
    }
  }
  struct Area {
    int l, t, r, b, click;
  };
  // Areas are tested in order and the first match wins; -1 is the keyboard and -2 the keyboard
  // scroll bar.
  static constexpr Area kAreas[] = {
      {12, 35, 76, 51, kClickAdd},       {80, 35, 144, 51, kClickDelete},     {296, 8, 360, 24, kClickSave},
      {368, 8, 432, 24, kClickLoad},     {440, 8, 504, 24, kClickClear},      {280, 39, 312, 51, kClickFirstKey},
      {328, 39, 360, 51, kClickLastKey}, {280, 58, 360, 70, kClickSampleBox}, {12, 54, 196, 288, kClickList},
      {208, 197, 504, 278, -1},          {208, 278, 504, 373, -2},            {224, 8, 288, 24, kClickLibrary},
  };
  for (const Area& a : kAreas) {
    if (!Inside(x, y, a.l, a.t, a.r, a.b)) continue;
    if (a.click == kClickList) {
      if (x <= 183) {
        // Row from y: with ListTop 0, y = 70 gives 16 / 12 - 1 = 0 and y = 82 gives 1, matching
        // the rows FormPaint highlights.
        SelectedSample = std::clamp((y - kListTopPx) / kRowPx + ListTop - 1, 0, 127);
        // The column chooses the editor FormClick opens: name up to x 119, root key up to 151,
        // fine tune beyond.
        EditMode = x <= 119 ? 0 : (x <= 151 ? 1 : 2);
        PendingClick = kClickList;
        FormPaint();
      } else {
        // List scroll bar: arrows at y 65 and above or from 277, a page of kListRows above or
        // below the 10-pixel thumb, otherwise a thumb drag.
        const int thumb = 68 + ListTop * 198 / 127;
        if (y <= 65) {
          StartRepeat([this] { ScrollList(-1); });
        } else if (y >= 277) {
          StartRepeat([this] { ScrollList(1); });
        } else if (y < thumb) {
          StartRepeat([this] { ScrollList(-kListRows); });
        } else if (y >= thumb + 10) {
          StartRepeat([this] { ScrollList(kListRows); });
        } else {
          Drag = kDragListThumb;
          dragStartY_ = y;
          dragStart_ = ListTop;
          SetMouseCapture(true);
        }
      }
    } else if (a.click == -1) {
      // A press on the keyboard selects one key and makes it the anchor for dragging a range.
      AnchorKey = FirstKey = LastKey = KeyAt(x, y);
      UpdateSummary();
      FormPaint();
      Drag = kDragKeys;
      SetMouseCapture(true);
    } else if (a.click == -2) {
      // Keyboard scroll bar: arrows at x 219 and left or from 493, a jump of 17 white keys either
      // side of the thumb, otherwise a thumb drag.
      const int t = KeyboardOffset * 260 / kMaxKeyboardOffset + 220;
      if (x <= 219) {
        StartRepeat([this] { ScrollKeyboard(-1); });
      } else if (x >= 493) {
        StartRepeat([this] { ScrollKeyboard(1); });
      } else if (x < t + 2) {
        StartRepeat([this] { ScrollKeyboard(-kWhiteKeyPx); });
      } else if (x > t + 12) {
        StartRepeat([this] { ScrollKeyboard(kWhiteKeyPx); });
      } else {
        Drag = kDragKeyboardThumb;
        dragStartX_ = x;
        dragStart_ = KeyboardOffset;
        SetMouseCapture(true);
      }
    } else {
      // Buttons and boxes act only in FormClick, after the press has been recorded here.
      PendingClick = a.click;
    }
    return;
  }
}

void TFo_VeskDisp::FormMouseMove(int x, int y) {
  if (Drag >= 0 && Drag < kSliders) {
    // The drag is relative to where it started: a start value of 0.5 moved 20 pixels right gives
    // 0.75.
    float v = std::clamp(static_cast<float>(x - dragStartX_) / kSliderTravelPx + dragStartValue_, 0.0f, 1.0f);
    const int steps = kSteps[Drag];
    if (steps > 0) v = static_cast<float>(std::nearbyint((steps - 1) * static_cast<double>(v)) / (steps - 1));
    // Within 0.0125 (one pixel) of the marked value the slider snaps to it.
    if (std::fabs(v - kMarked[Drag]) <= 0.0125f) v = kMarked[Drag];
    WriteSlider(Drag, v);
    FormPaint();
  } else if (Drag == kDragListThumb) {
    // The thumb's 198 pixels of travel stand for 128 rows; a 99-pixel drag moves ListTop by 64.
    ListTop = std::clamp(dragStart_ + RoundPx((y - dragStartY_) * 128.0 / 198.0), 0, 127);
    FormPaint();
  } else if (Drag == kDragKeyboardThumb) {
    // 260 pixels of thumb travel stand for 58 white keys.
    KeyboardOffset = std::clamp(dragStart_ + RoundPx((x - dragStartX_) * 58.0 / 260.0), 0, kMaxKeyboardOffset);
    FormPaint();
  } else if (Drag == kDragKeys) {
    const auto select = [this](int key) {
      const int first = std::min(key, AnchorKey);
      const int last = std::max(key, AnchorKey);
      // An unchanged range causes no summary or repaint.
      if (first == FirstKey && last == LastKey) return;
      FirstKey = first;
      LastKey = last;
      UpdateSummary();
      FormPaint();
    };
    if (x < kKeyboardLeft || x >= kKeyboardRight) {
      // Past an edge the keyboard scrolls, and the selection follows it.
      const bool left = x < kKeyboardLeft;
      // Past an edge the repeat is started only once, so holding still there keeps scrolling at
      // the repeat rate; the y of that moment is kept for choosing the key.
      if (!Ti_Repeat->Enabled())
        StartRepeat([this, left, y, select] {
          ScrollKeyboard(left ? -1 : 1);
          // After each scroll step the range extends to the key now at that edge.
          select(KeyAt(left ? kKeyboardLeft : kKeyboardRight - 1, y));
        });
    } else {
      // Coming back inside ends the auto-scroll.
      StopRepeat();
      select(KeyAt(x, y));
    }
  }
}

void TFo_VeskDisp::FormMouseUp() {
  StopRepeat();
  // Capture is released only if a drag took it.
  if (Drag != kDragNone) SetMouseCapture(false);
  Drag = kDragNone;
}

void TFo_VeskDisp::OpenEditor(vcl::TRect where, const std::string& text, bool readOnly, int maxBytes) {
  Ed_Edit->SetBounds(where.Left, where.Top, where.Right - where.Left, where.Bottom - where.Top);
  Ed_Edit->SetReadOnly(readOnly);
  Ed_Edit->SetMaxLength(maxBytes);
  const int mode = EditMode;
  // Ed_EditChange ignores mode -1, so setting the initial text does not write a name or tune back.
  EditMode = -1;  // the text set below is not an edit
  Ed_Edit->SetText(text);
  EditMode = mode;
  Ed_Edit->SetVisible(true);
  Ed_Edit->SetFocus();
}

void TFo_VeskDisp::FormClick() {
  // The pending click is consumed, so each recorded press acts at most once.
  const int click = PendingClick;
  PendingClick = kClickNone;
  const TSamplePlayerState& s = sampler_.Player().State();
  switch (click) {
    case kClickAdd: AddClick(); break;
    case kClickDelete: DeleteClick(); break;
    case kClickSave: SaveClick(); break;
    case kClickLoad: LoadClick(); break;
    case kClickClear: ClearClick(); break;
    case kClickLibrary: LibraryClick(); break;
    case kClickFirstKey:
    case kClickLastKey: {
      // Modes 5 and 6 open a read-only editor; the keys typed there change the range through
      // Ed_EditKeyPress.
      EditMode = click == kClickFirstKey ? 5 : 6;
      const int left = click == kClickFirstKey ? 280 : 328;
      OpenEditor(vcl::Rect(left, 39, left + 32, 51), NoteName(click == kClickFirstKey ? FirstKey : LastKey), true, 0);
      break;
    }
    case kClickSampleBox: {
      const int n = s.SampleCount();
      // With no samples there is nothing to choose, so no list opens.
      if (n == 0) break;
      Li_WaveNO->Clear();
      for (int i = 0; i < n; ++i) Li_WaveNO->Items()->Add(Cp932ToUtf8(s.Samples[static_cast<size_t>(i)]->Name));
      // The list is tall enough for up to 8 names.
      Li_WaveNO->SetBounds(279, 57, 82, 14 + 12 * std::min(n, 8));
      // A mixed range (-1) shows no selected entry.
      Li_WaveNO->SetItemIndex(CommonWave < n ? CommonWave : -1);
      Li_WaveNO->SetVisible(true);
      Li_WaveNO->SetFocus();
      break;
    }
    case kClickList: {
      // An empty slot opens no editor.
      if (SelectedSample >= s.SampleCount()) break;
      const TSampleData& sample = *s.Samples[static_cast<size_t>(SelectedSample)];
      // The editor is placed over the selected row as it is drawn now, 12 pixels per row below the
      // list top.
      const int top = 64 + kRowPx * (SelectedSample - ListTop);
      if (EditMode == 0) {
        OpenEditor(vcl::Rect(12, top, 120, top + 16), Cp932ToUtf8(sample.Name), false, kSampleNameBytes);
      } else if (EditMode == 1) {
        OpenEditor(vcl::Rect(120, top, 152, top + 16), NoteName(sample.RootKey), true, 0);
      } else {
        // Four characters fit any value from -50 to 50.
        OpenEditor(vcl::Rect(152, top, 184, top + 16), std::to_string(sample.FineTune), false, 4);
      }
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ the pop-up editors

void TFo_VeskDisp::Ed_EditChange() {
  // Only the name (mode 0) and fine tune (mode 2) are written back, on each change of the text.
  if (EditMode != 0 && EditMode != 2) return;
  const int index = SelectedSample;
  if (index < 0 || index >= sampler_.Player().State().SampleCount()) return;
  const std::string text = Ed_Edit->Text();
  if (EditMode == 0) {
    // The UTF-8 text is converted to a CP932 field of at most kSampleNameBytes before it is
    // stored.
    const std::string name = Utf8ToCp932Field(text, kSampleNameBytes);
    EditState([&](TSamplePlayerState& s) { s.Samples[static_cast<size_t>(index)]->Name = name; });
  } else {
    long tune = 0;
    char* end = nullptr;
    tune = std::strtol(text.c_str(), &end, 10);
    // Text that is empty or has trailing characters counts as 0: "12x" gives 0, "-7" gives -7; the
    // result is then clamped to -50..50.
    if (end == text.c_str() || *end != '\0') tune = 0;
    const int32_t cents = static_cast<int32_t>(std::clamp(tune, -50L, 50L));
    EditState([&](TSamplePlayerState& s) { s.Samples[static_cast<size_t>(index)]->FineTune = cents; });
  }
}

void TFo_VeskDisp::Ed_EditKeyPress(char key) {
  TSamplePlayerState& s = sampler_.Player().State();
  const bool rootKey = EditMode == 1;
  const bool hasSample = SelectedSample < s.SampleCount();
  // Worked out in 64 bits: a root key read from a state block may be any
  // Int32, and a step or a letter from near its end must not overflow.
  int64_t b = rootKey ? (hasSample ? s.Samples[static_cast<size_t>(SelectedSample)]->RootKey : 60)
                      : (EditMode == 5 ? FirstKey : LastKey);
  // Letters set the note within the octave, '+' and '#' raise by one, '-' lowers by one, '*' means
  // fixed pitch and digits set the octave; a character not in the string is ignored.
  static constexpr char kKeys[] = "C+D-EF#G#A*B0123456789";
  // Lower-case letters act as upper-case ones.
  const char up = (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key;
  const char* at = key == 0 ? nullptr : std::strchr(kKeys, up);
  if (at == nullptr) return;
  // A fixed-pitch root key (-1) counts as key 0 for the letters and octaves.
  const int64_t base = std::max<int64_t>(b, 0);
  // A letter keeps the octave: from 62 (D4), 'G' gives 12 * 5 + 7 = 67; a digit keeps the
  // semitone: from 62, '2' gives 2 + 12 * 3 = 38 (D2).
  switch (*at) {
    case 'C': b = 12 * (base / 12) + 0; break;
    case 'D': b = 12 * (base / 12) + 2; break;
    case 'E': b = 12 * (base / 12) + 4; break;
    case 'F': b = 12 * (base / 12) + 5; break;
    case 'G': b = 12 * (base / 12) + 7; break;
    case 'A': b = 12 * (base / 12) + 9; break;
    case 'B': b = 12 * (base / 12) + 11; break;
    case '+':
    case '#': ++b; break;
    case '-': --b; break;
    case '*':
      // Only a root key may be fixed pitch; the range editors ignore '*'.
      if (!rootKey) return;
      b = -1;
      break;
    default: b = base % 12 + 12 * (*at - '0' + 1); break;
  }
  // A root key ends in -1..127 and a range key in 0..127; B with '9' gives 11 + 120 = 131, clamped
  // to 127.
  const int note = static_cast<int>(std::clamp<int64_t>(b, rootKey ? -1 : 0, 127));
  if (rootKey) {
    // With no sample selected the typed root key changes nothing.
    if (!hasSample) return;
    const int index = SelectedSample;
    EditState([&](TSamplePlayerState& st) { st.Samples[static_cast<size_t>(index)]->RootKey = note; });
  } else if (EditMode == 5) {
    FirstKey = note;
    // Moving one end past the other drags the other end along, so FirstKey stays at or below
    // LastKey.
    LastKey = std::max(LastKey, note);
    UpdateSummary();
  } else {
    LastKey = note;
    FirstKey = std::min(FirstKey, note);
    UpdateSummary();
  }
  const int mode = EditMode;
  // The editor shows the resulting note name without that text counting as an edit.
  EditMode = -1;
  Ed_Edit->SetText(NoteName(note));
  EditMode = mode;
  FormPaint();
}

void TFo_VeskDisp::Li_WaveNOClick() {
  const int index = Li_WaveNO->ItemIndex();
  // A click outside the entries changes nothing.
  if (index < 0 || index >= sampler_.Player().State().SampleCount()) return;
  const int first = std::clamp(std::min(FirstKey, LastKey), 0, 127);
  const int last = std::clamp(std::max(FirstKey, LastKey), 0, 127);
  EditState([&](TSamplePlayerState& s) {
    // Every key of the range is switched to the chosen sample.
    for (int k = first; k <= last; ++k) s.Keys[static_cast<size_t>(k)].Wave = index;
  });
  // The chosen sample also becomes the selected list row.
  CommonWave = SelectedSample = index;
  ClosePopups();
  FormPaint();
}

void TFo_VeskDisp::Bu_EnterClick() {
  ClosePopups();
  FormPaint();
}

// ------------------------------------------------------------ the buttons

void TFo_VeskDisp::RefuseFile(const std::string& text) {
  vcl::Application->MessageBox(text, "Error", vcl::MB_OK);
}

void TFo_VeskDisp::AddClick() {
  // With a full table the button does nothing.
  if (sampler_.Player().State().SampleCount() >= kMaxSamples) return;
  {
    const plug::TOnTopPause pause(*this);
    if (!OD_Wave->Execute()) return;
    // Any refusal by LoadSample (unreadable file, full table, state block too large) shows the
    // same message.
    if (!sampler_.LoadSample(OD_Wave->FileName())) RefuseFile("Can't open " + OD_Wave->FileName());
  }
  UpdateSummary();
  FormPaint();
}

void TFo_VeskDisp::DeleteClick() {
  const int index = SelectedSample;
  bool deleted = false;
  // DeleteSample runs under the hold; if the hold fails, deleted stays false and nothing is
  // redrawn.
  EditState([&](TSamplePlayerState&) { deleted = sampler_.Player().DeleteSample(index); });
  if (!deleted) return;
  UpdateSummary();
  FormPaint();
}

void TFo_VeskDisp::SaveClick() {
  const plug::TOnTopPause pause(*this);
  if (!SD_Save->Execute()) return;
  const TSamplePlayerState& s = sampler_.Player().State();
  // The block is sized from StateSize and filled by SaveState.
  std::vector<uint8_t> block(static_cast<size_t>(s.StateSize()));
  s.SaveState(block.data());
  SafeFileWriter file;
  // A failure of Open, Write or Commit stops at that step and is reported with the writer's error
  // text.
  if (!file.Open(SD_Save->FileName()) || !file.Write(block.data(), block.size()) || !file.Commit())
    RefuseFile("Can't write " + SD_Save->FileName() + ": " + file.Error());
}

void TFo_VeskDisp::LoadClick() {
  const plug::TOnTopPause pause(*this);
  if (!OD_Open->Execute()) return;
  std::vector<uint8_t> block;
  // A file the player does not take changes nothing.
  if (!ReadWholeFile(OD_Open->FileName(), block) ||
      !sampler_.LoadState(block.data(), static_cast<int32_t>(block.size())))
    RefuseFile("Can't open " + OD_Open->FileName());
}

void TFo_VeskDisp::ClearClick() {
  // FreeSamples itself resets the window through BlockChanged when an editor exists.
  sampler_.FreeSamples();
  FormPaint();
}

void TFo_VeskDisp::LibraryClick() {
  // Opens the program library in the plug-in's "Noramb" programs folder with the module's get and
  // set routines, at the window's position, with TakesStateBlock to say whether a block would be
  // taken.
  const plug::TOnTopPause pause(*this);
  plug::files::ShowPlugLibrary2(sampler_.PlugPath() + ProgramsFolderName("Noramb") + "/", ".nr0",
                                sampler_.SetDataProc(), sampler_.GetDataProc(), Left(), Top(), &TakesStateBlock);
}

}  // namespace tw::sampler
