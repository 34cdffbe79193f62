/*
 * Computes how one audio track's surround position spreads over the speakers of a 5.1 or 6.1
 * layout, and runs the Surround Pan tool window that edits that track's position, trims, front and
 * rear speaker angles and divergences. ComputeSpeakerGains takes values in degrees and percent and
 * returns direct and phantom-pair gains; the window calls it through CalcSpeakerGains on every
 * paint. The window keeps its own Values copy of the track's parameters, loaded when shown and
 * again whenever the timer sees the project's change counter for the track move. Each drag writes
 * back to the project, and position drags also record angle and radius automation. Nothing paints
 * until FormShow has fixed the channel count and built the face.
 */
#include "audioedit/surround/surround_pan.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/automation_capture.h"
#include "audio/engine/live_engine.h"
#include "audioedit/mixers/mixer_common.h"
#include "core/edit/common_helpers.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"
#include "shell/main/main_window.h"
#include "widgets/guidib.h"
#include "widgets/guidraw.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// Speaker indexes of the gain arrays.
enum : int { kSpL = 0, kSpR = 1, kSpC = 2, kSpSL = 4, kSpSR = 5, kSpSC = 6 };

// Track parameter columns.
constexpr int kColAngle = 0;
// Columns 4 and 7 are not used here; the seven trims fill columns 8 to 14, written in
// FormMouseMove as fader index + 6.
constexpr int kColRadius = 1;
constexpr int kColFront = 2;
constexpr int kColRear = 3;
constexpr int kColCentreDiv = 5;
constexpr int kColRearDiv = 6;
constexpr int kColFirstTrim = 8;

// What the window shows for a track that does not exist (the values a new
// track starts with): straight ahead on the circle, both divergences 100 %,
// trims at 0 dB. The gains are computed from the same values.
constexpr int kAbsentAngle = 0;
// A radius of 256 is the rim of the circle, where ComputeSpeakerGains applies no spread (d = 1).
constexpr int kAbsentRadius = 256;
constexpr int kAbsentDivergence = 100;  // percent
// 192 is the trim value the window shows for a track that does not exist; the fader draws it three
// quarters along its 0 to 256 range.
constexpr int kAbsentTrim = 192;

constexpr int kSPanFaceWidth = 552;
constexpr int kSPanFaceHeight = 307;
// Centre of the panning circle in both x and y; a radius of 256 is drawn 128 pixels from here.
constexpr int kSPanCentre = 153;
constexpr int kSPanFaders = 11;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

const vcl::TColor kSPanNormal = vcl::RGB(192, 224, 255);
const vcl::TColor kSPanHighlight = vcl::RGB(255, 192, 192);
const vcl::TColor kSPanLines = vcl::RGB(0, 96, 192);

// The top of fader lane i: rows of 21 pixels, the angle and divergence faders
// 10 pixels further down.
int SPanFaderTop(int i) { return 21 * i + 24 + (i >= 7 ? 10 : 0); }

// Converts a VCL colour to a pixel for the TGUIDIB drawing calls, forcing the top byte to 0xFF and
// swapping the red and blue channels.
TPixel ToPixel(vcl::TColor c) { return 0xFF000000u | SwapRedBlue(static_cast<TPixel>(vcl::ColorToRGB(c)) & 0xFFFFFF); }

// std::nearbyint uses the current rounding mode, which by default rounds halves to the even
// neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// Sine-law panning weight in degrees: sin(B) / sin(A + B), where A is the arc from this speaker to
// the source and B the arc to the other speaker. At A = 0 the gain is 1, at B = 0 it is 0. The
// denominator is zero when A + B is 0 or 180, so callers check for those sums first.
float SineLawGain(float A, float B) {
  return static_cast<float>(std::sin(B * kDegree) / std::sin((A + B) * kDegree));
}

SpeakerGains ComputeSpeakerGains(int channelCount, int angle, int radius, int front, int rear, int centreDiv,
                                 int rearDiv) {
  SpeakerGains r;
  // Any layout other than 5.1 (6) or 6.1 (7) gets the SpeakerGains value as it was constructed,
  // with nothing computed.
  if (channelCount != 6 && channelCount != 7) return r;
  const float g = static_cast<float>(angle);
  const float F = static_cast<float>(front);
  const float R = static_cast<float>(rear);
  const float d = static_cast<float>(radius) / 256.0f;
  int caseNo = 0;
  // l and h are the two speakers either side of the angle, m the arc from l and o the arc still to
  // go to h. third is a third speaker for the tie case. p1 and p2 form a phantom pair spanning two
  // speakers, and a and e are the arcs from each.
  int l = 0, h = 0, third = -1, p1 = -1, p2 = -1;
  float m = 0, o = 0, a = 0, e = 0;
  // Angles grow clockwise from straight ahead, so this case is between L and C and the next
  // between C and R. Both also set up the L/R phantom pair over the 2F span. Example with F = 30,
  // g = 0: case 2 with m = 0, o = 30 puts all of G[C] = 1 and G[R] = 0, and a = e = 30 gives P[L]
  // = P[R] = sin 30 / sin 60, about 0.577.
  if (-F <= g && g < 0) {
    caseNo = 1, l = kSpL, h = kSpC, m = g + F, o = -g, third = kSpR, p1 = kSpL, p2 = kSpR, a = g + F, e = 2 * F - a;
  } else if (0 <= g && g < F) {
    caseNo = 2, l = kSpC, h = kSpR, m = g, o = F - g, third = kSpL, p1 = kSpL, p2 = kSpR, a = F + g, e = 2 * F - a;
  } else if (F <= g && g < 180 - R) {
    // Between R and SR: the arc from F to 180 - R.
    caseNo = 3, l = kSpR, h = kSpSR, m = g - F, o = 180 - R - g;
  } else if (R - 180 <= g && g < -F) {
    // Between SL and L, the mirror image of case 3.
    caseNo = 4, l = kSpSL, h = kSpL, m = g - (R - 180), o = -F - g;
  } else if (channelCount == 6) {
    // In 5.1 the rear arc crosses ±180, so negative angles are moved into 180..360 to make m a
    // plain distance from SR.
    const float g2 = g < 0 ? g + 360 : g;
    caseNo = 5, l = kSpSR, h = kSpSL, m = g2 - (180 - R), o = 2 * R - m;
  } else if (-180 <= g && g < R - 180) {
    // 6.1 only: the left half of the rear arc, between SC at 180 and SL. The SR/SL phantom pair
    // spans the full 2R rear arc, with a measured from SR.
    caseNo = 6, l = kSpSC, h = kSpSL, m = g + 180, o = R - m, third = kSpSR, p1 = kSpSR, p2 = kSpSL, a = R + m,
    e = 2 * R - a;
  } else {
    // The right half of the rear arc, between SR and SC, with the same SR/SL phantom pair.
    caseNo = 7, l = kSpSR, h = kSpSC, m = g - (180 - R), o = R - m, third = kSpSL, p1 = kSpSR, p2 = kSpSL, a = m,
    e = 2 * R - a;
  }
  auto& G = r.Gains;
  auto& P = r.PairGains;
  // A sum of 0 or 180 would divide by sin 0, so the position is split evenly instead: 0.5 each, or
  // a third each when the case has a third speaker.
  if (m + o != 0 && m + o != 180) {
    G[l] = SineLawGain(m, o);
    G[h] = SineLawGain(o, m);
  } else if (third < 0) {
    G[l] = G[h] = 0.5f;
  } else {
    G[l] = G[h] = G[third] = 0.33333334f;
  }
  if (p1 >= 0) {
    if (a + e != 0 && a + e != 180) {
      P[p1] = SineLawGain(a, e);
      P[p2] = SineLawGain(e, a);
    } else {
      P[p1] = P[p2] = 0.5f;
    }
  }
  // Spread by radius: towards the centre every speaker gets a share of its
  // arc of the circle.
  const float k = 1.0f / std::sqrt(static_cast<float>(channelCount - 1));
  // Each speaker's share in the spread is its arc A over B, weighted by k. For 6 channels k = 1 /
  // sqrt 5, about 0.447, and B = 144. At radius 0 (d = 0), with R = 70, L gets 0.447 * 110 / 144,
  // about 0.34.
  const float B = 720.0f / static_cast<float>(channelCount - 1);
  auto spread = [&](float& gain, float A) { gain = d * gain + (1 - d) * k * A / B; };
  spread(G[kSpL], 180 - R);
  spread(G[kSpR], 180 - R);
  spread(G[kSpC], 2 * F);
  // Phantom pairs exist only for the front cases, and for the rear cases of 6.1, so only those
  // pair gains are spread and blended.
  const bool front2 = caseNo == 1 || caseNo == 2;
  const bool rear2 = caseNo == 6 || caseNo == 7;
  if (front2) {
    spread(P[kSpL], 180 - R + F);
    spread(P[kSpR], 180 - R + F);
  }
  if (channelCount == 6) {
    spread(G[kSpSL], 180 + R - F);
    spread(G[kSpSR], 180 + R - F);
  } else {
    spread(G[kSpSL], 180 - F);
    spread(G[kSpSR], 180 - F);
    if (rear2) {
      spread(P[kSpSL], 180 + R - F);
      spread(P[kSpSR], 180 + R - F);
    }
    spread(G[kSpSC], 2 * R);
  }
  // Divergence: the phantom pair takes over from the centre speaker.
  if (front2) {
    // Example: centreDiv 50 with the case-2 numbers above gives G[L] = 0.5 * 0 + 0.5 * 0.577 and
    // G[C] = 0.5.
    const float cd = static_cast<float>(centreDiv) / 100.0f;
    G[kSpL] = cd * G[kSpL] + (1 - cd) * P[kSpL];
    G[kSpR] = cd * G[kSpR] + (1 - cd) * P[kSpR];
  }
  // The centre speaker is scaled by the centre divergence in every case, not only when the
  // position lies in the front arc.
  G[kSpC] = static_cast<float>(centreDiv) * G[kSpC] / 100.0f;
  if (rear2) {
    const float sd = static_cast<float>(rearDiv) / 100.0f;
    G[kSpSL] = sd * G[kSpSL] + (1 - sd) * P[kSpSL];
    G[kSpSR] = sd * G[kSpSR] + (1 - sd) * P[kSpSR];
  }
  // Speaker index 3 has no case or spread here, so its gain keeps the value SpeakerGains was
  // constructed with.
  if (channelCount == 7) G[kSpSC] = static_cast<float>(rearDiv) * G[kSpSC] / 100.0f;
  return r;
}

// ------------------------------------------------------------------ the form

TFo_SPan::TFo_SPan(vcl::TComponent* owner, AudioProject* project, AudioEngine* engine)
    : vcl::TForm(owner),
      project_(project != nullptr ? *project : LiveAudioProject()),
      engine_(engine != nullptr ? *engine : LiveAudioEngine()),
      buffer_(std::make_unique<vcl::TBitmap>(1, 1)) {
  // Both tool windows are created here, but the buffer stays 1×1 and the face unbuilt until
  // FormShow, so FormPaint draws nothing before then.
  SetName("Fo_SPan");
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetCaption("Surround Pan");
  SetClientSize(kSPanFaceWidth, kSPanFaceHeight);
  Im_SPan = new vcl::TImage(this);
  Im_SPan->SetVisible(false);
  Im_FaderT = new vcl::TImage(this);
  Im_FaderT->SetVisible(false);
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  // The timer stays off until FormShow, so polling never reads a track before the layout is known.
  Ti_Check->SetInterval(50);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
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
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

TFo_SPan::~TFo_SPan() {
  // A drag cut short by the window going still ends its automation touch.
  if (DragMode == 1) {
    engine_.AutoWriteRelease(Track, kAutoAngle);
    engine_.AutoWriteRelease(Track, kAutoRadius);
  }
}

// labelRow_ holds one five-character cell per fader. A row shorter than 5 * (i + 1) characters
// yields an empty label, as it does for every fader after the second in the stereo row.
std::string TFo_SPan::FaderLabel(int i) const {
  const size_t at = static_cast<size_t>(5 * i);
  return at < labelRow_.size() ? labelRow_.substr(at, 5) : std::string();
}

// Builds the face once per show: background, circle display, fader label column at x 312, eleven
// fader lanes at x 342 with value boxes at x 490, an embossed title, and the circle and cross
// lines. The face is drawn under every paint.
void TFo_SPan::BuildFace() {
  face_ = std::make_unique<TGUIDIB>(kSPanFaceWidth, kSPanFaceHeight);
  face_->MakeOpaque();
  const TPixel shadow = ToPixel(vcl::clBtnShadow);
  face_->MetalGradient(128, 0, 256, 256, BlendColor(0xFFFFFFFFu, shadow, 0.6f), ScaleBrightness(shadow, 0.9f),
                       ScaleBrightness(shadow, 0.1f), ScaleBrightness(shadow, 0.05f));
  face_->BevelFrame(0xFFFFFFFFu, 0xFF444444u);
  const TDisplay field(291, 291, 0x004080, 0x001830, 0x000000, 0x80A0C0);
  field.DrawTo(face_.get(), 8, 8);
  TGUIDIB labels(40, kSPanFaceHeight);
  vcl::TFont* font = labels.Canvas()->Font();
  font->SetName("Arial");
  font->SetCharset(vcl::ANSI_CHARSET);
  font->SetStyle(0);
  labels.AlphaText(0, 8, "Trim", 8, 4, 1);
  for (int i = 0; i < kSPanFaders; ++i) {
    // Each label sits 3 pixels below the top of its lane, as given by SPanFaderTop.
    labels.AlphaText(0, 21 * i + 27 + (i >= 7 ? 10 : 0), FaderLabel(i), 8, 4, 1);
  }
  labels.FillColor(0xFF102030u);
  labels.DrawTo(face_.get(), 312, 0);
  const TFaderTP lane;
  const TDisplay value(53, 16, 0x004080, 0x002040, 0x000000, 0x80A0C0);
  for (int i = 0; i < kSPanFaders; ++i) {
    lane.DrawTo(face_.get(), 342, SPanFaderTop(i));
    value.DrawTo(face_.get(), 490, SPanFaderTop(i) + 2);
  }
  TGUIDIB title(224, 40);
  title.Canvas()->Font()->SetName("Arial");
  title.AlphaText(1, 1, "Surround Pan", 28, 4, 2);
  title.FillColor(0xFFFFFFFFu);
  title.DrawTo(face_.get(), 328, 263);
  // The dark copy of the title is drawn one pixel up and left of the light one, over it, for a
  // raised look.
  TGUIDIB titleDark(224, 40);
  titleDark.Canvas()->Font()->SetName("Arial");
  titleDark.AlphaText(0, 0, "Surround Pan", 28, 4, 1);
  titleDark.FillColor(ScaleBrightness(shadow, 0.5f));
  titleDark.DrawTo(face_.get(), 328, 263);
  vcl::TCanvas* c = face_->Canvas();
  c->Pen()->SetColor(kSPanLines);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsClear);
  // The outer ring is roughly 128 pixels around the centre, matching a radius of 256; the inner
  // ring marks about half that.
  c->Ellipse(24, 24, 283, 283);
  c->Ellipse(88, 88, 219, 219);
  c->MoveTo(kSPanCentre, 9);
  c->LineTo(kSPanCentre, 298);
  c->MoveTo(9, kSPanCentre);
  c->LineTo(298, kSPanCentre);
  c->Brush()->SetStyle(vcl::bsSolid);
  Im_SPan->Picture()->Assign(face_.get());
  knob_ = std::make_unique<TFaderT>();
  Im_FaderT->Picture()->Assign(knob_.get());
  SetClientSize(kSPanFaceWidth, kSPanFaceHeight);
  // The buffer must match the face, since FormPaint copies the face to (0, 0) and blits the whole
  // buffer.
  buffer_->SetSize(kSPanFaceWidth, kSPanFaceHeight);
}

void TFo_SPan::FormShow(vcl::TObject* /*Sender*/) {
  // The mode read here is kept, so the timer can close the window if it changes; labels, channel
  // count and face are valid for this mode only.
  SurroundModeSeen = project_.GetSurroundMode();
  if (SurroundModeSeen == 1) {
    ChannelCount = 6;
    labelRow_ = "    L    R    C   SW   SL   SR     F RadR RadC Div     ";
    layoutName_ = "5.1ch";
  } else if (SurroundModeSeen == 2) {
    ChannelCount = 7;
    labelRow_ = "    L    R    C   SW   SL   SR   SCF RadR RadC DivSCDiv";
    layoutName_ = "6.1ch";
  } else {
    // Channel count 0 makes ComputeSpeakerGains skip its work, and FormPaint then draws only the
    // L/R spokes without gain texts or rear speakers.
    ChannelCount = 0;
    labelRow_ = "    L    R";
    layoutName_.clear();
  }
  BuildFace();
  // The caption shows the track number counting from 1.
  SetCaption("Surround Pan (" + layoutName_ + ") Track " + std::to_string(Track + 1));
  LoadTrackParams();
  Ti_Check->SetEnabled(true);
  Repaint();
}

void TFo_SPan::LoadTrackParams() {
  // Front and rear angles are read even for a track that does not exist. Fader values run from 0
  // to 256, so degrees are scaled by 256 / 90: 30° becomes 85.33, which rounds to 85.
  Values[9] = RoundHalfEven(project_.GetATrackParam(Track, kColFront) * 256.0 / 90.0);
  Values[10] = RoundHalfEven(project_.GetATrackParam(Track, kColRear) * 256.0 / 90.0);
  if (project_.ATrackExists(Track)) {
    Values[0] = project_.GetATrackParam(Track, kColAngle);
    Values[1] = project_.GetATrackParam(Track, kColRadius);
    Values[11] = RoundHalfEven(project_.GetATrackParam(Track, kColCentreDiv) * 256.0 / 100.0);
    Values[12] = RoundHalfEven(project_.GetATrackParam(Track, kColRearDiv) * 256.0 / 100.0);
    for (int i = 0; i < 7; ++i) Values[static_cast<size_t>(2 + i)] = project_.GetATrackParam(Track, kColFirstTrim + i);
  } else {
    Values[0] = kAbsentAngle;
    Values[1] = kAbsentRadius;
    // 100 % becomes 256, the right end of the fader.
    Values[11] = Values[12] = RoundHalfEven(kAbsentDivergence * 256.0 / 100.0);
    for (int i = 0; i < 7; ++i) Values[static_cast<size_t>(2 + i)] = kAbsentTrim;
  }
  // Stored so that Ti_CheckTimer reloads only when the project reports a change to this track.
  ChangeGenSeen = project_.GetATrackChangeGen(Track);
}

void TFo_SPan::CalcSpeakerGains() {
  // A track that does not exist reads 0 for its own columns; its gains follow
  // the position the window shows for it instead.
  const bool exists = project_.ATrackExists(Track);
  auto own = [&](int col, int absent) { return exists ? project_.GetATrackParam(Track, col) : absent; };
  const SpeakerGains g = ComputeSpeakerGains(
      ChannelCount, own(kColAngle, kAbsentAngle), own(kColRadius, kAbsentRadius),
      project_.GetATrackParam(Track, kColFront), project_.GetATrackParam(Track, kColRear),
      own(kColCentreDiv, kAbsentDivergence), own(kColRearDiv, kAbsentDivergence));
  Gains = g.Gains;
  PairGains = g.PairGains;
}

// ------------------------------------------------------------------ drawing

void TFo_SPan::Repaint() {
  // Paints straight away instead of waiting for the window to be invalidated, so drags show their
  // values at once.
  FormPaint(this);
}

void TFo_SPan::FormPaint(vcl::TObject* /*Sender*/) {
  // Before FormShow there is no face, and after FormClose the window is being freed; both skip
  // painting.
  if (!face_ || closing_) return;
  CalcSpeakerGains();
  vcl::TCanvas& c = *buffer_->Canvas();
  c.Draw(0, 0, face_.get());
  c.Font()->SetName("Arial");
  c.Font()->SetCharset(vcl::ANSI_CHARSET);
  c.Font()->SetHeight(-11);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Pen()->SetWidth(1);
  const bool speakers = ChannelCount != 0;
  auto text = [&](int x, int y, const std::string& s, bool lit) {
    c.Font()->SetColor(lit ? kSPanHighlight : kSPanNormal);
    c.TextOut(x, y, s);
  };
  auto gain = [&](int speaker) { return FormatDB(AmpToDB(Gains[static_cast<size_t>(speaker)])); };
  // A pair of speakers: two spokes of 128 pixels from the centre, deg degrees
  // either side of straight up; the offset of the right one's label.
  auto spokes = [&](double deg, bool lit) {
    const int sx = RoundHalfEven(128 * std::sin(deg * kDegree));
    const int sy = RoundHalfEven(128 * std::cos(deg * kDegree));
    c.Pen()->SetColor(lit ? kSPanHighlight : kSPanLines);
    c.MoveTo(kSPanCentre, kSPanCentre);
    c.LineTo(kSPanCentre + sx, kSPanCentre - sy);
    c.MoveTo(kSPanCentre, kSPanCentre);
    c.LineTo(kSPanCentre - sx, kSPanCentre - sy);
    // The label anchor is pushed to 134/128 of the spoke, six pixels past its end. Example at 30°:
    // sx = 64 and sy = 111, giving (67, -116).
    return vcl::Point(sx * 134 / 128, -sy * 134 / 128);
  };
  text(149, 12, "C", false);
  if (speakers) text(133, 24, gain(kSpC), false);
  // Front speakers.
  {
    const bool lit = DragMode == 9;
    const vcl::TPoint at = spokes(Values[9] * 90.0 / 256.0, lit);
    const int x = at.X, y = at.Y;
    text(149 + x, 147 + y, "R", lit);
    if (speakers) text(117 + x, 159 + y, gain(kSpR), lit);
    text(149 - x, 147 + y, "L", lit);
    if (speakers) text(149 - x, 159 + y, gain(kSpL), lit);
  }
  // Rear speakers.
  if (speakers) {
    const bool lit = DragMode == 10;
    const vcl::TPoint at = spokes(180.0 - Values[10] * 90.0 / 256.0, lit);
    const int x = at.X, y = at.Y;
    text(145 + x, 147 + y, "SR", lit);
    text(117 + x, 135 + y, gain(kSpSR), lit);
    text(145 - x, 147 + y, "SL", lit);
    text(149 - x, 135 + y, gain(kSpSL), lit);
    if (ChannelCount == 7) {
      text(145, 283, "SC", false);
      text(129, 271, gain(kSpSC), false);
    }
  }
  // The position.
  {
    const bool lit = DragMode == 1;
    const double angle = Values[0] * kDegree;
    // Radius 0 to 256 is halved to pixels, and the angle is measured clockwise from straight up,
    // the same convention FormMouseMove reads back.
    const int x = kSPanCentre + RoundHalfEven(std::sin(angle) * Values[1] / 2.0);
    const int y = kSPanCentre - RoundHalfEven(std::cos(angle) * Values[1] / 2.0);
    c.Pen()->SetColor(lit ? kSPanHighlight : kSPanNormal);
    c.Ellipse(x - 4, y - 4, x + 5, y + 5);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(lit ? vcl::RGB(255, 224, 224) : vcl::RGB(240, 240, 255));
    c.Ellipse(x - 2, y - 2, x + 3, y + 3);
    c.Brush()->SetStyle(vcl::bsClear);
    text(16, 16, "Rad = " + std::to_string(Values[0]), lit);
    text(16, 30, "R = " + std::to_string(Values[1]), lit);
  }
  // The faders.
  for (int i = 0; i < kSPanFaders; ++i) {
    const int v = Values[static_cast<size_t>(i + 2)];
    const int top = SPanFaderTop(i);
    // The knob moves half a pixel per unit, so 0 to 256 covers 128 pixels of the lane.
    knob_->DrawTo(buffer_.get(), 344 + v / 2, top + 3);
    std::string shown;
    if (i == 7 || i == 8) {
      shown = std::to_string(v * 90 / 256);
    } else if (i >= 9) {
      shown = std::to_string(v * 100 / 256) + "%";
    } else {
      // Trim values are shown as level text, clamped to the table's 0 to 256 range.
      shown = GetLevelTableText(std::clamp(v, 0, 256));
    }
    text(492, top + 2, shown, DragMode == i + 2);
  }
  c.Brush()->SetStyle(vcl::bsSolid);
  Canvas()->Draw(0, 0, buffer_.get());
}

// ------------------------------------------------------------------ mouse

void TFo_SPan::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int X,
                             int Y) {
  // The press point is kept for every button, even while closing, so that FormDblClick can replay
  // it.
  DownX = X;
  DownY = Y;
  if (Button != vcl::mbLeft || closing_) return;
  DragMode = 0;
  // The circle area and the fader lanes do not overlap in x, so at most one of these sets
  // DragMode.
  if (X > 7 && X < 299 && Y > 7 && Y < 299) {
    DragMode = 1;
    // Angle and radius automation are touched only for position drags. FormMouseUp, or the
    // destructor, must release them.
    engine_.AutoWriteTouch(Track, kAutoAngle);
    engine_.AutoWriteTouch(Track, kAutoRadius);
  }
  for (int i = 0; i < kSPanFaders; ++i) {
    const int top = SPanFaderTop(i);
    if (X > 341 && X < 486 && Y >= top && Y < top + 18) DragMode = i + 2;
  }
  // Remembered for FormDblClick, which replays this press after FormMouseUp has cleared DragMode.
  LastDragMode = DragMode;
  Repaint();
}

void TFo_SPan::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (DragMode == 0 || closing_) return;
  if (DragMode == 1) {
    const double dx = X - kSPanCentre;
    const double dy = kSPanCentre - Y;
    // atan2(dx, dy) measures clockwise from straight up, in -180..180. Example: dx = 40, dy = 30
    // gives 53°, and the distance of 50 pixels is doubled to radius 100.
    const int angle = RoundHalfEven(std::atan2(dx, dy) * 360.0 / (2.0 * 3.14159265358979323846));
    const int radius = std::min(256, 2 * RoundHalfEven(std::sqrt(dx * dx + dy * dy)));
    project_.SetATrackParam(Track, kColAngle, angle, 0);
    engine_.AutoWriteValue(Track, kAutoAngle, angle);
    project_.SetATrackParam(Track, kColRadius, radius, 0);
    engine_.AutoWriteValue(Track, kAutoRadius, radius);
    Values[0] = angle;
    Values[1] = radius;
  } else {
    // Fader value is twice the pixels right of x 350, clamped: X = 414 gives 128.
    const int v = std::clamp(2 * (X - 350), 0, 256);
    Values[static_cast<size_t>(DragMode)] = v;
    // Maps the fader back to its column. Faders 2 to 8 hold trims in columns 8 to 14, and 9 and 10
    // hold front and rear in degrees (128 becomes 45). Faders 11 and 12 hold divergences in
    // percent (128 becomes 50).
    if (DragMode <= 8) {
      project_.SetATrackParam(Track, DragMode + 6, v, 0);
    } else if (DragMode <= 10) {
      project_.SetATrackParam(Track, DragMode - 7, v * 90 / 256, 0);
    } else {
      project_.SetATrackParam(Track, DragMode - 6, v * 100 / 256, 0);
    }
  }
  Repaint();
}

void TFo_SPan::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int /*X*/,
                           int /*Y*/) {
  if (Button != vcl::mbLeft) return;
  if (DragMode == 1) {
    engine_.AutoWriteRelease(Track, kAutoAngle);
    engine_.AutoWriteRelease(Track, kAutoRadius);
  }
  DragMode = 0;
  Repaint();
}

void TFo_SPan::FormDblClick(vcl::TObject* /*Sender*/) {
  // Replays the remembered drag at the last press point, so a double click sets the value under
  // the pointer once, then ends the drag.
  DragMode = LastDragMode;
  FormMouseMove(this, 0, DownX, DownY);
  DragMode = 0;
  Repaint();
}

void TFo_SPan::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Skips its check while the sequencer is busy, and once closing.
  if (closing_ || engine_.Seq().song.IsSequencerBusy()) return;
  FollowRedrawDelay(*Ti_Check);
  if (project_.GetSurroundMode() != SurroundModeSeen) {
    // The face, labels and channel count were built for the old mode, so the window closes instead
    // of drawing with them.
    Close();
    return;
  }
  if (project_.GetATrackChangeGen(Track) != ChangeGenSeen) {
    LoadTrackParams();
    Repaint();
  }
}

void TFo_SPan::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  // closing_ stops painting and mouse handling from running during teardown, since caFree frees
  // the form.
  closing_ = true;
  Action = vcl::caFree;
}

TFo_SPan* OpenSurroundPan(int track, AudioEngine& engine) {
  // Owned by the main window if there is one, otherwise by the application, so the form is
  // destroyed with its owner.
  vcl::TComponent* owner = Main != nullptr ? static_cast<vcl::TComponent*>(Main) : vcl::Application;
  auto* form = new TFo_SPan(owner, &engine.Project(), &engine);
  // The track must be set before Show, because FormShow reads it for the caption and the
  // parameters.
  form->SetTrack(track);
  form->Show();
  return form;
}

}  // namespace tw
