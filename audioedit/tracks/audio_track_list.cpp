// The audio-track window's list: one row per strip with its switches, name,
// effect slots, sends, pan, volume and devices, drawn into the list bitmap
// from the engine's values; presses that select, focus and toggle, and the
// in-place editors that write to the engine's setters.

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audioedit/surround/surround_pan.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/edit/common_helpers.h"
#include "core/playback/plug_rec.h"
#include "core/settings/app_setting.h"
#include "core/texts/effect_names.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"

namespace tw {

namespace {

// Column codes of the list.
enum : int {
  // Codes 0 to 6 are the fixed columns in the order of their left edges in kListFixedLines. Codes
  // from 13 on belong to the movable groups that ColumnCode finds by their X offsets. Slot codes
  // run 17..21 and send codes 22..29.
  kListColMarker = 0,
  kListColNumber = 1,
  kListColOn = 2,
  kListColArm = 3,
  kListColMute = 4,
  kListColSolo = 5,
  kListColName = 6,
  kListColPan = 13,
  kListColVolume = 14,
  kListColOutput = 15,
  kListColInput = 16,
  kListColSlot0 = 17,
  kListColSend0 = 22,
};
// These are the left edges in pixels of the seven fixed columns. The name column starts at 87, and
// everything from there rightwards is placed by the *ColumnX fields.
constexpr int kListFixedLines[] = {0, 18, 43, 54, 65, 76, 87};
constexpr int kListSlotWidth = 60;
constexpr int kListSendWidth = 47;

vcl::TColor ListBarColor(int strip, bool focused) {
  // The track colour is cut to its low 24 bits before blending with white. A focused row blends at
  // 0.6 and any other row at 0.3, so focused bars and meters look different.
  return BlendColors(static_cast<vcl::TColor>(TrackColorLight(strip + 19) & 0xFFFFFF), vcl::clWhite, focused ? 0.6 : 0.3);
}

// Zero counts as positive, so a value of 0 is stored with phase +1.
int ListSignOf(int v) { return v < 0 ? -1 : 1; }

// Strips 0..255 are tracks. Negative strips are buses (-8..-1) or masters (below -8).
bool ListIsTrack(int strip) { return strip >= 0 && strip <= 255; }

}  // namespace

// ------------------------------------------------------------ cell texts

std::string TFo_ATrack::NumberText(int strip) const {
  // Masters run from strip -16 to -9 and show as M-1..M-8. Buses run from -8 to -1 and show as
  // B-1..B-8. For example, strip -12 gives "M-5".
  if (strip < -8) return "M-" + std::to_string(strip + 17);
  if (strip < 0) return "B-" + std::to_string(strip + 9);
  // A linked track shows "Lnk" instead of its number. Otherwise the number is 1-based and
  // zero-padded, so strip 4 shows "005".
  if (project_.IsATrackLinked(strip)) return "Lnk";
  char text[16];
  std::snprintf(text, sizeof text, "%03d", strip + 1);
  return text;
}

std::string TFo_ATrack::NameText(int strip) const {
  // Masters are named by every second output name: strip -16 reads output 0 and strip -9 reads
  // output 14.
  if (strip < -8) return CutShownText(project_.GetAudioOutputName(2 * strip + 32), 18);
  if (strip < 0) return Cp932ToUtf8(project_.GetBusName(strip + 8));
  const std::string name = Cp932ToUtf8(project_.GetATrackName(strip));
  return name.empty() ? "(No Name)" : name;
}

bool TFo_ATrack::ReadSlot(int strip, int slot, TEffectSlot& out) const {
  // The slot is reset first, so callers that ignore the return value still see a default slot when
  // the read fails.
  out = TEffectSlot();
  // Any negative strip is routed to the bus functions with strip+8 as the bus index.
  return strip < 0 ? project_.GetBusEffect(strip + 8, slot, out) : project_.GetATrackEffect(strip, slot, out);
}

void TFo_ATrack::StoreSlot(int strip, int slot, const TEffectSlot& s) {
  if (strip < 0) {
    project_.SetBusEffect(strip + 8, slot, s);
  } else {
    project_.SetATrackEffect(strip, slot, s);
  }
}

std::string TFo_ATrack::SlotText(int strip, int slot) const {
  TEffectSlot s;
  if (!ReadSlot(strip, slot, s) || s.EffectType == EFX_NONE) return "";
  if (s.EffectType == EFX_PLUGIN) {
    const std::string name = s.Plug.Name.Str();
    // Only the text before the first '|' of the plugin name is shown, so "Verb|x" shows as "Verb".
    // A suffix is added when the plugin is not loaded.
    return name.substr(0, name.find('|')) + (PluginNotLoaded(s.Plug) ? " (not installed)" : "");
  }
  // Bus rows use the system-effect name table and track rows use the insert-effect table for the
  // same EffectType.
  return strip < 0 ? SystemEffectName(s.EffectType) : InsertEffectName(s.EffectType);
}

std::string TFo_ATrack::OutputText(int strip) const {
  const int o = strip < 0 ? project_.GetBusOutput(strip + 8) : project_.GetATrackOutput(strip);
  // Outputs are shown 1-based with the name of their left (even) channel. Output 2 shows "3|" plus
  // the name of channel 4, cut by CutShownText to 29.
  return CutShownText(std::to_string(o + 1) + "|" + project_.GetAudioOutputName(2 * o), 29);
}

// An input as the cell (pad 20) or the drop-down list (pad 18) shows it.
static std::string ListInputLabel(int a, int pad, const AudioProject& p) {
  // Inputs below pad get one leading space, and the cut limit grows by one so the space does not
  // shorten the name.
  std::string text = a < pad ? " " : "";
  int pair = a / 2 + 1;
  std::string name;
  // Inputs 0..63 are audio inputs in pairs 1..32. Inputs 64..79 are the eight buses as pairs
  // 33..40. Inputs from 80 are output channels as pairs 41 and up. For example, 81 gives "41-R|"
  // plus the name of output 1.
  if (a < 64) {
    name = p.GetAudioInputName(a);
  } else if (a < 80) {
    pair = (a - 64) / 2 + 33;
    name = Cp932ToUtf8(p.GetBusName((a - 64) / 2));
  } else {
    pair = (a - 80) / 2 + 41;
    name = p.GetAudioOutputName(a - 80);
  }
  text += std::to_string(pair) + "-" + (a % 2 == 0 ? "L" : "R") + "|" + name;
  return CutShownText(text, 29 + (a < pad ? 1 : 0));
}

std::string TFo_ATrack::InputText(int track) const { return ListInputLabel(project_.GetATrackInput(track), 20, project_); }

std::string TFo_ATrack::InputItemText(int input, const AudioProject& project) {
  return ListInputLabel(input, 18, project);
}

int32_t TFo_ATrack::StripValue(int strip, int code) const {
  const int bus = strip + 8;
  // The stored sign is carried into the shown value. A volume of 100 with phase -1 reads as -100,
  // and ApplyValue splits it back the same way.
  if (code == kListColPan) return strip < 0 ? project_.GetBusPan(bus) : project_.GetATrackPan(strip);
  if (code == kListColVolume) {
    return strip < 0 ? project_.GetBusVolume(bus) * project_.GetBusPhase(bus)
                     : project_.GetATrackVolume(strip) * project_.GetATrackPhase(strip);
  }
  // Any code other than pan or volume is taken as a send code, so callers must pass
  // kListColSend0..+7.
  const int s = code - kListColSend0;
  return strip < 0 ? project_.GetBusSend(bus, s) * project_.GetBusSendPhase(bus, s)
                   : project_.GetATrackSend(strip, s) * project_.GetATrackSendPhase(strip, s);
}

void TFo_ATrack::ApplyValue(int strip, int code, int v) {
  // The value is clamped to the range last set by ShowValueEditor (-256..256). For example, -300
  // becomes volume 256 with phase -1.
  v = std::clamp(v, ValueMin, ValueMax);
  const int level = v < 0 ? -v : v;
  if (strip < 0) {
    const int bus = strip + 8;
    if (code == kListColPan) project_.SetBusPan(bus, v, 0);
    if (code == kListColVolume) {
      project_.SetBusVolume(bus, level, 0);
      project_.SetBusPhase(bus, ListSignOf(v), 0);
    }
    // Only the eight send codes write here. Slot, name and other codes fall through with no
    // effect.
    if (code >= kListColSend0 && code < kListColSend0 + 8) {
      project_.SetBusSend(bus, code - kListColSend0, level, 0);
      project_.SetBusSendPhase(bus, code - kListColSend0, ListSignOf(v), 0);
    }
    return;
  }
  if (code == kListColPan) project_.SetATrackPan(strip, v, 0);
  if (code == kListColVolume) {
    project_.SetATrackVolume(strip, level, 0);
    project_.SetATrackPhase(strip, ListSignOf(v), 0);
  }
  if (code >= kListColSend0 && code < kListColSend0 + 8) {
    project_.SetATrackSend(strip, code - kListColSend0, level, 0);
    project_.SetATrackSendPhase(strip, code - kListColSend0, ListSignOf(v), 0);
  }
}

int TFo_ATrack::ColumnCode(int x) const {
  // Inside the fixed area the highest edge at or left of x wins. x=50 gives code 2 (On), and a
  // negative x gives 0.
  if (x < 87) {
    for (int i = 6; i >= 0; --i) {
      if (x >= kListFixedLines[i]) return i;
    }
    return 0;
  }
  // A group whose X is zero or less is hidden and never matches. Slots are 60 px each, so
  // EffectColumnX+130 gives slot 2 (code 19).
  if (EffectColumnX > 0 && x >= EffectColumnX && x < EffectColumnX + 5 * kListSlotWidth) {
    return kListColSlot0 + (x - EffectColumnX) / kListSlotWidth;
  }
  if (BusColumnX > 0 && x >= BusColumnX && x < BusColumnX + 8 * kListSendWidth) {
    return kListColSend0 + (x - BusColumnX) / kListSendWidth;
  }
  if (OutColumnX > 0 && x >= OutColumnX && x < OutColumnX + OutGroupWidth) {
    const int d = x - OutColumnX;
    // The output group holds pan in the first 47 px, volume in the next 47, and the output device
    // in the rest.
    return d < 47 ? kListColPan : d < 94 ? kListColVolume : kListColOutput;
  }
  if (InColumnX > 0 && x >= InColumnX && x < InColumnX + 210) return kListColInput;
  // Any x that matches no group falls back to the name column, including gaps between groups.
  return kListColName;
}

// --------------------------------------------------------------- drawing

void TFo_ATrack::DrawColumnLines(vcl::TCanvas& c, int y1, int y2) {
  c.Pen()->SetColor(vcl::clBtnShadow);
  // Fixed edges are always drawn. Each visible group adds its own separators on top.
  std::vector<int> xs(std::begin(kListFixedLines), std::end(kListFixedLines));
  if (EffectColumnX > 0) {
    for (int i = 0; i < 5; ++i) xs.push_back(EffectColumnX + i * kListSlotWidth);
  }
  if (BusColumnX > 0) {
    for (int i = 0; i < 8; ++i) xs.push_back(BusColumnX + i * kListSendWidth);
  }
  if (OutColumnX > 0) {
    xs.push_back(OutColumnX);
    xs.push_back(OutColumnX + 47);
    // The line between volume and output device is drawn only when the group is wider than the two
    // value cells.
    if (OutGroupWidth > 94) xs.push_back(OutColumnX + 94);
  }
  if (InColumnX > 0) xs.push_back(InColumnX);
  for (int x : xs) {
    c.MoveTo(x, y1);
    c.LineTo(x, y2);
  }
}

void TFo_ATrack::DrawRow(vcl::TCanvas& c, int strip, int top, bool withMeter) {
  const bool focused = strip == FocusRow;
  const int y = top + 3;
  // SignalSeen and MeterSeen are indexed from kStripFirst, so strip must lie in
  // kStripFirst..kStripLast.
  const size_t seen = static_cast<size_t>(strip - kStripFirst);
  c.Pen()->SetMode(vcl::pmCopy);
  // Signal and meter bars are drawn only on single-row refreshes. A full rebuild passes false and
  // leaves them out.
  if (withMeter) {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(ListBarColor(strip, focused));
    if (SignalSeen[seen] != 0) c.FillRect(vcl::Rect(21, y, 40, top + 15));
    // The meter width scales 200 to 128 px. A reading of 100 fills 64 px from x=90.
    if (MeterSeen[seen] > 0) c.FillRect(vcl::Rect(90, y, 90 + MeterSeen[seen] * 128 / 200, top + 15));
  }
  auto text = [&c](int x, int ty, const std::string& s, vcl::TColor color) {
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->SetColor(color);
    c.TextOut(x, ty, s);
  };
  auto bar = [&](int x1, int x2) {
    // The ends are swapped so callers can pass a bar whose end lies left of its start.
    if (x2 <= x1) std::swap(x1, x2);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(ListBarColor(strip, focused));
    c.FillRect(vcl::Rect(x1, y, x2, top + RowHeight - 1));
  };
  text(21, y, NumberText(strip), vcl::clBlack);
  const bool track = ListIsTrack(strip);
  if (track && project_.IsATrackSelected(strip)) DrawMarkerBox(c, 5, top + 5);
  // Track rows with no track stop after the number and selection marker, so they show no switches
  // or values.
  if (track && !project_.ATrackExists(strip)) return;
  const int bus = strip + 8;
  const bool master = strip < -8;
  if (track ? project_.GetATrackEnabled(strip) : project_.GetBusEnabled(bus)) text(46, y, "P", vcl::clOlive);
  if (track && project_.GetATrackRecArm(strip)) text(57, y, "R", vcl::clRed);
  if (track ? project_.GetATrackMute(strip) : project_.GetBusMute(bus)) text(68, y, "M", vcl::clBlue);
  if (track ? project_.GetATrackSolo(strip) : project_.GetBusSolo(bus)) text(79, y, "S", vcl::clGreen);
  text(90, y, NameText(strip), track ? static_cast<vcl::TColor>(TrackColor(strip + 3) & 0xFFFFFF) : vcl::clBlack);
  if (EffectColumnX > 0) {
    for (int s = 0; s < 5; ++s) {
      TEffectSlot slot;
      ReadSlot(strip, s, slot);
      // A slot that is switched off keeps its name but is drawn in button-face grey.
      text(EffectColumnX + s * kListSlotWidth + 3, y, SlotText(strip, s), slot.On != 0 ? vcl::clBlack : vcl::clBtnFace);
    }
  }
  if (BusColumnX > 0 && !master) {
    // Track rows draw all eight sends. A bus row draws only the buses above its own, so bus -6
    // (bus 2) starts at send 3. Master rows draw none.
    for (int s = track ? 0 : bus + 1; s < 8; ++s) {
      const int x0 = BusColumnX + s * kListSendWidth + 3;
      const int v = StripValue(strip, kListColSend0 + s);
      // The send bar shows the magnitude over 42 px per 256, so 128 and -128 both draw 21 px.
      bar(x0, x0 + (v < 0 ? -v : v) * 42 / 256);
      text(x0, y, std::to_string(v), vcl::clBlack);
    }
  }
  if (OutColumnX > 0) {
    const int cx = OutColumnX;
    const bool surround = SurroundModeSeen != 0;
    if (track && surround) {
      const int angle = project_.GetATrackParam(strip, 0);
      // The angle maps onto a 43 px cell with 0 at the centre. An angle of 0 gives cx+23, which is
      // an empty bar. An angle of 180 gives (7740+7482)/360+3 = cx+45, and -180 gives cx+3.
      bar(cx + 23, cx + (angle * 43 + 7482) / 360 + 3);
      text(cx + 3, y, std::to_string(angle), vcl::clBlack);
    } else if (!surround) {
      const int pan = StripValue(strip, kListColPan);
      // Pan 0 gives 248*43/512+3 = cx+23, 256 gives cx+45, and -256 gives cx+3. The bar grows from
      // the centre either way.
      bar(cx + 23, cx + (pan + 248) * 43 / 512 + 3);
      text(cx + 3, y, std::to_string(pan), vcl::clBlack);
    }
    const int volume = StripValue(strip, kListColVolume);
    bar(cx + 50, cx + 50 + (volume < 0 ? -volume : volume) * 42 / 256);
    text(cx + 50, y, std::to_string(volume), vcl::clBlack);
    // The output device is hidden for masters and in surround mode, the same as its header and
    // drop-down.
    if (!surround && !master) text(cx + 97, y, OutputText(strip), vcl::clBlack);
  }
  if (InColumnX > 0 && track) text(InColumnX + 3, y, InputText(strip), vcl::clBlack);
}

void TFo_ATrack::Bi_TrackPaint(vcl::TObject* /*Sender*/, bool Rebuild) {
  // Without Rebuild the bitmap is only copied again. With Rebuild every row is redrawn and
  // FocusRow is re-read from FocusStrip first.
  if (Closing || ListBitmap == nullptr) return;
  if (Rebuild) {
    FocusRow = FocusStrip();
    vcl::TCanvas& c = *ListBitmap->Canvas();
    const int w = ListBitmap->Width();
    const int h = ListBitmap->Height();
    c.Pen()->SetMode(vcl::pmCopy);
    for (int y = 0; y < kHeaderHeight; ++y) {
      // The header gets a vertical gradient from button face to shadow, one line per pixel,
      // reaching full shadow at y=17.
      c.Pen()->SetColor(BlendColors(vcl::clBtnFace, vcl::clBtnShadow, y / 17.0));
      c.MoveTo(0, y);
      c.LineTo(w, y);
    }
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(BlendColors(vcl::clWindow, vcl::clBtnFace, 0.5));
    c.FillRect(vcl::Rect(0, kHeaderHeight, w, h));
    // The focused row, if it is scrolled into view, gets the plain window colour instead of the
    // shaded background.
    if (RowShown(FocusRow)) {
      const int top = ListRowTop(FocusRow);
      c.Brush()->SetColor(vcl::clWindow);
      c.FillRect(vcl::Rect(1, top + 1, w - 1, top + RowHeight + 1));
    }
    DrawColumnLines(c, 0, h);
    c.MoveTo(0, 0);
    c.LineTo(w, 0);
    c.MoveTo(0, kHeaderHeight);
    c.LineTo(w, kHeaderHeight);
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->SetColor(vcl::clWhite);
    c.TextOut(21, 3, "Tr.");
    c.TextOut(46, 3, "P");
    c.TextOut(57, 3, "R");
    c.TextOut(68, 3, "M");
    c.TextOut(79, 3, "S");
    c.TextOut(90, 3, "Track Name");
    for (int s = 0; EffectColumnX > 0 && s < 5; ++s) c.TextOut(EffectColumnX + s * kListSlotWidth + 3, 3, "EFX" + std::to_string(s + 1));
    for (int s = 0; BusColumnX > 0 && s < 8; ++s) c.TextOut(BusColumnX + s * kListSendWidth + 3, 3, "Bus" + std::to_string(s + 1));
    if (OutColumnX > 0) {
      c.TextOut(OutColumnX + 3, 3, SurroundModeSeen != 0 ? "S-Pan" : "Pan");
      c.TextOut(OutColumnX + 50, 3, "Vol");
      if (SurroundModeSeen == 0) c.TextOut(OutColumnX + 97, 3, "Output Device");
    }
    if (InColumnX > 0) c.TextOut(InColumnX + 3, 3, "Input Device");
    // One extra row past the visible height is drawn so a partly shown last row is filled. Rows
    // past kStripLast get only their separator line.
    for (int n = 0; n <= (h - kHeaderHeight) / (RowHeight + 1); ++n) {
      const int line = (n + 1) * (RowHeight + 1) + kHeaderHeight;
      c.Pen()->SetColor(vcl::clBtnShadow);
      c.MoveTo(0, line - 1 + 1);
      c.LineTo(w, line);
      const int strip = n + ScrollTop();
      if (strip <= kStripLast) DrawRow(c, strip, n * (RowHeight + 1) + kHeaderHeight, false);
      // The thread yields after each row to let other threads run while the whole list is redrawn.
      std::this_thread::yield();
    }
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(w - 1, 0);
    c.LineTo(w - 1, h);
  }
  const int bar = Pa_Track->Height();
  // The list is drawn below the Pa_Track panel, so the bitmap is copied offset by that panel's
  // height.
  Canvas()->CopyRect(vcl::Rect(0, bar, ListBitmap->Width(), bar + ListBitmap->Height()), ListBitmap->Canvas(),
                     vcl::Rect(0, 0, ListBitmap->Width(), ListBitmap->Height()));
}

void TFo_ATrack::RefreshTrack(int Strip) {
  if (Closing || ListBitmap == nullptr || Strip < kStripFirst || Strip > kStripLast) return;
  const int y = ListRowTop(Strip);
  // Rows scrolled above the header or below the bitmap are skipped, so a refresh of an unseen
  // strip does nothing.
  if (y <= kHeaderHeight - 1 || y >= ListBitmap->Height()) return;
  vcl::TCanvas& c = *ListBitmap->Canvas();
  const int w = ListBitmap->Width();
  c.Pen()->SetMode(vcl::pmCopy);
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(Strip == FocusRow ? vcl::clWindow : BlendColors(vcl::clWindow, vcl::clBtnFace, 0.5));
  c.FillRect(vcl::Rect(1, y + 1, w - 1, y + RowHeight + 1));
  // Here the meters are included. This row's drawing can therefore differ from the one made by a
  // full rebuild.
  DrawRow(c, Strip, y, true);
  DrawColumnLines(c, y + 1, y + RowHeight + 1);
  c.Pen()->SetColor(vcl::clBtnShadow);
  c.MoveTo(0, y + RowHeight + 1);
  c.LineTo(w, y + RowHeight + 1);
  const int bar = Pa_Track->Height();
  // The copied band is clipped to the bitmap so the last, partly shown row does not read past its
  // bottom.
  const int bottom = std::min(ListBitmap->Height(), y + RowHeight + 2);
  Canvas()->CopyRect(vcl::Rect(0, bar + y, w, bar + bottom), &c, vcl::Rect(0, y, w, bottom));
}

// ----------------------------------------------------------------- press

void TFo_ATrack::ShowValueEditor(int strip, int code, int x, int top) {
  // The range serves all value editors and is read by ApplyValue and Sc_ValueScroll.
  ValueMax = 256;
  ValueMin = -256;
  // The tags carry the column code and strip to Ed_ValueChange and Sc_ValueScroll, because the
  // editors are shared by all rows.
  Ed_Value->SetTag(code);
  Sc_Value->SetTag(strip);
  // The flag makes Ed_ValueChange ignore the text being set here, so opening the editor writes
  // nothing back.
  applyingValue_ = true;
  Ed_Value->SetText(std::to_string(StripValue(strip, code)));
  applyingValue_ = false;
  Ed_Value->SetBounds(x, top, 34, 21);
  Sc_Value->SetBounds(x + 34, top, 14, 21);
  Ed_Value->Show();
  Sc_Value->Show();
  Ed_Value->BringToFront();
  Sc_Value->BringToFront();
  if (Ed_Value->CanFocus()) Ed_Value->SetFocus();
  Ed_Value->SelectAll();
  // Key preview is turned off so keystrokes reach the editor. EraseInputBoxes turns it back on.
  SetKeyPreview(false);
  editorOpen_ = true;
}

void TFo_ATrack::Bi_TrackMouseDown(vcl::TMouseButton Button, int Y, int X, vcl::TShiftState Shift) {
  if (Button == vcl::mbRight) return;
  SetEditTarget(0);
  // R is the 1-based strip, and 0 means the header. With ScrollTop -16 and Y three rows below the
  // header, R is -12 and the strip is -13, a master.
  const int R = Y > kHeaderHeight - 1 ? (Y - kHeaderHeight) / (RowHeight + 1) + ScrollTop() + 1 : 0;
  ListDragging = true;
  if (Bu_Enter->CanFocus()) Bu_Enter->SetFocus();
  DblClickRow = -1;
  // Any open editor is committed before focus moves, so its tags still point at the old strip when
  // it is written.
  EraseInputBoxes();
  // Presses in the header, or outside strips -16..255, stop after committing editors.
  if (Y <= kHeaderHeight - 1 || R < -15 || R > 256) return;
  const int strip = R - 1;
  const int before = FocusRow;
  SetFocusStrip(strip);
  FocusRow = strip;
  const int code = ColumnCode(X);
  EffectMenuPending = false;
  const bool ctrl = (Shift & vcl::ssCtrl) != 0;
  if (!ListIsTrack(strip)) {
    if (before != strip) RefreshTrack(before);
    RefreshTrack(strip);
  } else {
    const int t = strip;
    // This lambda makes t the only selected track and rebuilds the whole list, since any row may
    // lose its marker.
    auto only = [this, t] {
      for (int u = 0; u < 256; ++u) project_.SetATrackSelected(u, u == t);
      Bi_TrackPaint(this, true);
    };
    if (code == kListColMarker) {
      project_.SetATrackSelected(t, !project_.IsATrackSelected(t));
      if (before != strip) RefreshTrack(before);
      RefreshTrack(strip);
    } else if (code == kListColNumber) {
      if (project_.IsATrackSelected(t)) {
        if (ctrl) {
          project_.SetATrackSelected(t, false);
          if (before != strip) RefreshTrack(before);
          RefreshTrack(strip);
        } else {
          only();
        }
      } else if ((Shift & vcl::ssShift) != 0) {
        // LastRow holds the previous R, which is 1-based, so subtracting one gives the anchor
        // strip. It is floored at track 0 when the last press was on a bus, master or the header.
        const int anchor = std::max(0, LastRow - 1);
        for (int u = std::min(anchor, t); u <= std::max(anchor, t); ++u) project_.SetATrackSelected(u, true);
        Bi_TrackPaint(this, true);
      } else {
        if (!ctrl) {
          for (int u = 0; u < 256; ++u) project_.SetATrackSelected(u, false);
        }
        project_.SetATrackSelected(t, true);
        Bi_TrackPaint(this, true);
      }
      // Only presses on the number column arm the double-click action.
      DblClickRow = t;
    } else if (code >= kListColOn && code <= kListColSlot0) {
      // Presses on codes from On through the first effect slot also make this track the only
      // selected one, before the switch below acts.
      only();
    }
  }
  const int bus = strip + 8;
  const bool track = ListIsTrack(strip);
  // LaneTop plus the row top places an editor over the row in form coordinates, one pixel higher.
  const int top = LaneTop + ListRowTop(strip) - 1;
  switch (code) {
    case kListColOn:
      if (track) {
        project_.SetATrackEnabled(strip, !project_.GetATrackEnabled(strip));
      } else {
        project_.SetBusEnabled(bus, !project_.GetBusEnabled(bus));
      }
      break;
    case kListColArm:
      if (track) project_.SetATrackRecArm(strip, !project_.GetATrackRecArm(strip));
      break;
    case kListColMute:
      if (!track) project_.SetBusMute(bus, !project_.GetBusMute(bus));
      // Mute and solo toggle only for tracks that exist, while On and Arm toggle regardless.
      if (track && project_.ATrackExists(strip)) project_.SetATrackMute(strip, !project_.GetATrackMute(strip));
      break;
    case kListColSolo:
      if (!track) project_.SetBusSolo(bus, !project_.GetBusSolo(bus));
      if (track && project_.ATrackExists(strip)) project_.SetATrackSolo(strip, !project_.GetATrackSolo(strip));
      break;
    case kListColName:
      // Only tracks and buses can be renamed. Master names come from the output devices.
      if (strip >= -8) {
        Ed_String->SetBounds(87, top, 135, 21);
        Ed_String->SetTag(strip);
        Ed_String->SetText(Cp932ToUtf8(track ? project_.GetATrackName(strip) : project_.GetBusName(bus)));
        Ed_String->Show();
        Ed_String->BringToFront();
        if (Ed_String->CanFocus()) Ed_String->SetFocus();
        Ed_String->SelectAll();
        SetKeyPreview(false);
        editorOpen_ = true;
      }
      break;
    case kListColPan:
      // In a surround layout a track's cell opens a new surround pan window
      // for it at every press.
      if (SurroundModeSeen != 0) {
        if (track) OpenSurroundPan(strip, Engine());
        return;
      }
      // The pan editor covers the first 47 px cell of the output group, and the volume editor
      // covers the next one.
      ShowValueEditor(strip, code, OutColumnX, top);
      break;
    case kListColVolume: ShowValueEditor(strip, code, OutColumnX + 47, top); break;
    case kListColOutput:
      // The output drop-down needs the output view button down. It lists the eight outputs by
      // their left channel, and the item index is the output number.
      if (strip >= -8 && Bu_OutView->Down() && SurroundModeSeen == 0) {
        Co_OutDev->Items()->Clear();
        for (int i = 0; i < 8; ++i) {
          Co_OutDev->Items()->Add(std::to_string(i + 1) + "|" + project_.GetAudioOutputName(2 * i));
        }
        Co_OutDev->SetBounds(OutColumnX + 94, top, 211, 21);
        Co_OutDev->SetTag(strip);
        Co_OutDev->SetItemIndex(track ? project_.GetATrackOutput(strip) : project_.GetBusOutput(bus));
        Co_OutDev->Show();
        Co_OutDev->BringToFront();
        if (Co_OutDev->CanFocus()) Co_OutDev->SetFocus();
        SetKeyPreview(false);
        editorOpen_ = true;
        ListDragging = false;
        Co_OutDev->SetDroppedDown(true);
      }
      break;
    case kListColInput:
      if (track && Bu_InView->Down()) {
        Co_InDev->Items()->Clear();
        // The item index equals the input number, from 0 to kMaxInputChannel, so the current input
        // selects itself.
        for (int i = 0; i <= kMaxInputChannel; ++i) Co_InDev->Items()->Add(InputItemText(i, project_));
        Co_InDev->SetBounds(InColumnX, top, 211, 21);
        Co_InDev->SetTag(strip);
        Co_InDev->SetItemIndex(project_.GetATrackInput(strip));
        Co_InDev->Show();
        Co_InDev->BringToFront();
        if (Co_InDev->CanFocus()) Co_InDev->SetFocus();
        SetKeyPreview(false);
        editorOpen_ = true;
        ListDragging = false;
        Co_InDev->SetDroppedDown(true);
      }
      break;
    default:
      // The slot menu is not opened here. Bi_TrackClick pops it up once the press completes.
      if (code >= kListColSlot0 && code < kListColSlot0 + 5) {
        EffectMenuPending = true;
        MenuStrip = strip;
        MenuSlot = code - kListColSlot0;
      } else if (code >= kListColSend0 && code < kListColSend0 + 8) {
        const int s = code - kListColSend0;
        // A bus cannot edit sends to itself or to lower buses, which matches the cells DrawRow
        // leaves empty.
        if (!track && strip >= -8 && s < bus + 1) break;
        ShowValueEditor(strip, code, BusColumnX + s * kListSendWidth, top);
      }
      break;
  }
  // These are stored so a drag can tell when the pointer enters a new cell and a shift press can
  // find its anchor.
  LastRow = R;
  LastColumn = code;
}

void TFo_ATrack::Bi_TrackMouseMove(vcl::TShiftState /*Shift*/, int Y, int X) {
  if (!ListDragging) return;
  const int rows = (ListBitmap->Height() - kHeaderHeight) / (RowHeight + 1);
  // Dragging below the last whole row or into the header scrolls by one row per move event and
  // does nothing else.
  if (Y >= kHeaderHeight + rows * (RowHeight + 1) && Sc_Track->Position() < Sc_Track->Max() - Sc_Track->PageSize() + 1) {
    ScrollListTo(Sc_Track->Position() + 1);
    return;
  }
  if (Y <= kHeaderHeight - 1 && Sc_Track->Position() > Sc_Track->Min()) {
    ScrollListTo(Sc_Track->Position() - 1);
    return;
  }
  const int R = Y > kHeaderHeight - 1 ? (Y - kHeaderHeight) / (RowHeight + 1) + ScrollTop() + 1 : 0;
  if (R < -15 || R > 256) return;
  const int before = FocusRow;
  SetFocusStrip(R - 1);
  FocusRow = R - 1;
  const int code = ColumnCode(X);
  // Moves within the same cell are ignored, so a drag toggles each marker only once per row
  // entered.
  if (R == LastRow && code == LastColumn) return;
  EraseInputBoxes();
  // Dragging over the marker or number columns flips the selection of each track row it enters.
  if ((code == kListColMarker || code == kListColNumber) && ListIsTrack(R - 1)) {
    project_.SetATrackSelected(R - 1, !project_.IsATrackSelected(R - 1));
    if (before != R - 1) RefreshTrack(before);
    RefreshTrack(R - 1);
  } else if (before != R - 1) {
    RefreshTrack(before);
    RefreshTrack(R - 1);
  }
  LastRow = R;
  LastColumn = code;
}

void TFo_ATrack::Bi_TrackMouseUp(vcl::TMouseButton Button) {
  if (Button != vcl::mbRight) ListDragging = false;
}

void TFo_ATrack::Bi_TrackClick(vcl::TObject* /*Sender*/) {
  if (!EffectMenuPending) return;
  EffectMenuPending = false;
  // The menu opens at the top-left of the pressed slot cell, placed below the Pa_Track panel and
  // header with the current scroll applied.
  const vcl::TPoint at{MenuSlot * kListSlotWidth + EffectColumnX,
                       (MenuStrip - ScrollTop()) * (RowHeight + 1) + Pa_Track->Height() + kHeaderHeight};
  const vcl::TPoint screen = ClientToScreen(at);
  Po_PlugIn->Popup(screen.X, screen.Y);
}

void TFo_ATrack::Bi_TrackDblClick(vcl::TObject* /*Sender*/) {
  if (DblClickRow < 0) return;
  // Depending on the setting, a double-click on the number either requests the edit window or
  // toggles the track's link flag.
  if (AppSetting != nullptr && AppSetting->GetAOpenOnDblClick()) {
    OpenEditWindow();
  } else {
    project_.SetATrackLinked(DblClickRow, !project_.IsATrackLinked(DblClickRow));
  }
}

// This only raises OpenEditPending. No window is opened here.
void TFo_ATrack::OpenEditWindow() { OpenEditPending = true; }

// ------------------------------------------------------------- editors

bool TFo_ATrack::EraseInputBoxes() {
  // When no editor was opened this returns false at once, without touching key preview.
  if (!editorOpen_) return false;
  editorOpen_ = false;
  bool open = false;
  if (Ed_String->Visible()) {
    open = true;
    // The name is converted with Utf8ToCp932Field and a limit of 18 before storing. Negative tags
    // go to the bus of tag+8.
    const std::string name = Utf8ToCp932Field(Ed_String->Text(), 18);
    const int strip = Ed_String->Tag();
    Ed_String->Hide();
    if (strip < 0) {
      project_.SetBusName(strip + 8, name);
    } else {
      project_.SetATrackName(strip, name);
    }
  }
  if (Ed_Value->Visible()) {
    open = true;
    // The value is applied once more from the edit's text before hiding, so a typed number is kept
    // even if it was never applied.
    Ed_ValueChange(Ed_Value);
    Ed_Value->Hide();
    Sc_Value->Hide();
  }
  if (Co_OutDev->Visible()) {
    open = true;
    Co_OutDevClick(Co_OutDev);
    Co_OutDev->Hide();
  }
  if (Co_InDev->Visible()) {
    open = true;
    Co_InDevClick(Co_InDev);
    Co_InDev->Hide();
  }
  SetKeyPreview(true);
  return open;
}

void TFo_ATrack::Ed_ValueChange(vcl::TObject* /*Sender*/) {
  // Text set by ShowValueEditor is ignored here. Every other change writes straight to the engine.
  if (applyingValue_) return;
  const int strip = Sc_Value->Tag();
  const int code = Ed_Value->Tag();
  const std::string text = Ed_Value->Text();
  int v = 0;
  try {
    size_t used = 0;
    v = std::stoi(text, &used);
    // Only a fully numeric text is accepted. "12a" parses 2 of 3 characters and is rejected.
    if (used != text.size()) throw std::invalid_argument(text);
  } catch (...) {
    // A rejected text re-applies the engine's current value, so the engine is left unchanged apart
    // from clamping.
    v = StripValue(strip, code);
  }
  ApplyValue(strip, code, v);
}

void TFo_ATrack::Sc_ValueScroll(vcl::TObject* /*Sender*/, vcl::TScrollCode ScrollCode, int& /*ScrollPos*/) {
  if (ScrollCode != vcl::scLineUp && ScrollCode != vcl::scLineDown) return;
  const int strip = Sc_Value->Tag();
  const int code = Ed_Value->Tag();
  // Each step starts from the engine's value, not from the edit's text, and stays within
  // ValueMin..ValueMax. The new number is only put into the edit, to be applied when
  // Ed_ValueChange reads it.
  const int v = std::clamp(StripValue(strip, code) + (ScrollCode == vcl::scLineUp ? 1 : -1), ValueMin, ValueMax);
  Ed_Value->SetText(std::to_string(v));
}

void TFo_ATrack::Co_InDevClick(vcl::TObject* /*Sender*/) {
  // A drop-down with no selection (-1) leaves the input as it is.
  if (Co_InDev->ItemIndex() >= 0) project_.SetATrackInput(Co_InDev->Tag(), Co_InDev->ItemIndex());
}

void TFo_ATrack::Co_OutDevClick(vcl::TObject* /*Sender*/) {
  const int item = Co_OutDev->ItemIndex();
  if (item < 0) return;
  // A negative tag marks a bus row, whose bus index is tag+8.
  if (Co_OutDev->Tag() < 0) {
    project_.SetBusOutput(Co_OutDev->Tag() + 8, item);
  } else {
    project_.SetATrackOutput(Co_OutDev->Tag(), item);
  }
}

// ------------------------------------------------------ effect slot menu

void TFo_ATrack::Po_PlugInPopup(vcl::TObject* /*Sender*/) {
  TEffectSlot s;
  ReadSlot(MenuStrip, MenuSlot, s);
  PP_Library->SetVisible(true);
  // The library item is enabled only for a switched-on plugin slot whose GetIsSSynth entry is set
  // and whose IsSSynth is positive.
  PP_Library->SetEnabled(s.On != 0 && s.EffectType == EFX_PLUGIN && s.Plug.GetIsSSynth != nullptr &&
                         s.Plug.IsSSynth > 0);
}

void TFo_ATrack::PP_EditClick(vcl::TObject* Sender) {
  TEffectSlot s;
  // Plugin slots open the plugin's own window through CallPlug. Every other slot type, including
  // an empty slot, opens the built-in effect editor.
  if (ReadSlot(MenuStrip, MenuSlot, s) && s.EffectType == EFX_PLUGIN) {
    CallPlug(s.Plug.Show);
  } else {
    PP_TWXEffectClick(Sender);
  }
}

void TFo_ATrack::PP_TWXEffectClick(vcl::TObject* /*Sender*/) {
  WindowRequest request;
  request.owner = Owner();
  request.slot = MenuSlot;
  if (MenuStrip < 0) {
    request.track = MenuStrip + 8;
    OpenKind(WindowKind::SystemEffectEditor, request);
  } else {
    // Opening an insert editor on a track with no track enables it first, so the editor has a
    // track to work on.
    if (!project_.ATrackExists(MenuStrip)) project_.SetATrackEnabled(MenuStrip, true);
    request.track = MenuStrip;
    OpenKind(WindowKind::InsertEffectEditor, request);
  }
  EffectMenuPending = false;
}

void TFo_ATrack::PP_NoEffectClick(vcl::TObject* /*Sender*/) {
  TEffectSlot s;
  ReadSlot(MenuStrip, MenuSlot, s);
  // Only the type and on flag are cleared. The slot's other fields are stored back unchanged.
  s.EffectType = EFX_NONE;
  s.On = 0;
  StoreSlot(MenuStrip, MenuSlot, s);
}

void TFo_ATrack::PP_PlugInClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (item == nullptr) return;
  TEffectSlot s;
  ReadSlot(MenuStrip, MenuSlot, s);
  s.EffectType = EFX_PLUGIN;
  s.On = 1;
  // The plugin is chosen by the menu caption.
  s.Plug.Name = item->Caption();
  StoreSlot(MenuStrip, MenuSlot, s);
  // The slot is read back after storing, and the plugin window opens only if the stored slot
  // really holds a plugin.
  if (ReadSlot(MenuStrip, MenuSlot, s) && s.EffectType == EFX_PLUGIN) CallPlug(s.Plug.Show);
}

void TFo_ATrack::PP_LibraryClick(vcl::TObject* /*Sender*/) {
  // The library window is opened modally. Without a window service the click does nothing.
  if (windows_ == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.track = MenuStrip;
  request.slot = MenuSlot;
  windows_->ShowModal(WindowKind::OnlineLibrary, request);
}

}  // namespace tw
