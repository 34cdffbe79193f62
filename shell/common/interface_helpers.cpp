/*
 * Shared helpers for the shell's windows: port names for MIDI outputs and plug-in synth tracks,
 * the edit position, the step-preview switch, a folder browser, a load-error box, a nested plug-in
 * menu built from the host's list, and small drawing, text-fitting and message-decoding utilities.
 * Several functions come in two forms. One takes the sequencer, settings or host as arguments; the
 * parameterless one passes the live program objects.
 */
#include "shell/common/interface_helpers.h"

#include <cstdio>
#include <utility>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/plugin_host.h"
#include "core/playback/plug_rec.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/ascii_case.h"
#include "platform/os/cp932.h"
#include "platform/os/program_folder.h"
#include "widgets/guidib.h"

namespace tw {

namespace {

// Ports 0 to 63 are MIDI outputs; 64 to 319 are plug-in synth tracks.
constexpr int kSynthPortBase = 64;
constexpr int kPortTotal = 320;
constexpr char kFolderTitle[] = "Choose a folder";
constexpr int32_t kFileUnreadable = 0x7F000025;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Trailing slashes are stripped and exactly one is added, e.g. "C:/app//" gives "C:/app/".
std::string WithFinalSlash(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/";
}

// An entry's path relative to the plug-in folder or the VST folder, else its
// bare file name.
std::string PluginRelativePath(const std::string& path, const std::string& programFolder,
                               const std::string& vstFolder) {
  // The comparison is case-insensitive through ASCII upper case. The substring is cut from the
  // original path, which keeps its case; ASCII upper-casing keeps the length, so the prefix size
  // still fits.
  const std::string upper = UpperAscii(path);
  const std::string plugin = WithFinalSlash(programFolder) + "plugin/";
  if (StartsWith(upper, UpperAscii(plugin))) return path.substr(plugin.size());
  if (!vstFolder.empty()) {
    const std::string vst = WithFinalSlash(vstFolder);
    if (StartsWith(upper, UpperAscii(vst))) return path.substr(vst.size());
  }
  return ExtractFileName(path);
}

// "a/b/x.tfx" -> "a/b"; "x.tfx" -> "".
std::string FolderPart(const std::string& relative) {
  std::string folder = ExtractFilePath(relative);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

// Drops the last UTF-8 character.
void DropLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

}  // namespace

std::string GetPortDisplayName(int port, Sequencer& seq) {
  char head[16];
  if (port >= 0 && port < kSynthPortBase) {
    // Port 0 gives " 1|" followed by the output device's name.
    std::snprintf(head, sizeof head, "%2d|", port + 1);
    return head + MIDIOutDeviceName(GetOutDevice(port));
  }
  if (port >= kSynthPortBase && port < kPortTotal) {
    const int track = port - kSynthPortBase;
    // Port 64 is track 0 and gives "A  1|"; the name is that of the plug-in in synth slot 0, or
    // nothing when the slot is empty.
    std::snprintf(head, sizeof head, "A%3d|", track + 1);
    const TPlugRec* synth = seq.Engine().SynthSlotPlugin(track, 0);
    return head + (synth != nullptr ? Cp932ToUtf8(PluginLongName(synth->Name.View())) : std::string());
  }
  // Any port outside 0 to 319, negatives included.
  return "----";
}

std::string GetPortDisplayName(int port) { return GetPortDisplayName(port, LiveSequencer()); }

int GetEditPosition(const Sequencer& seq) {
  const int stop = seq.output.GetPlayStopTick();
  // A nonzero play-stop tick takes precedence over the song position.
  return stop > 0 ? stop : seq.song.GetSongPosition();
}

int GetEditPosition() { return GetEditPosition(LiveSequencer()); }

bool IsStepPreviewActive(const TAppSetting& setting, int playMode, bool useAsio) {
  // Step preview needs the setting on, and either play mode 0 or ASIO in use.
  return setting.GetStepPreview() && (playMode == 0 || useAsio);
}

bool IsStepPreviewActive() {
  if (AppSetting == nullptr) return false;
  return IsStepPreviewActive(*AppSetting, LiveAudioProject().GetPlayMode(), LiveAudioEngine().GetUseAsio());
}

bool BrowseForFolder(std::string& path) {
  std::string chosen = path;
  // The choice is copied back only on success, so a cancelled dialog leaves path as it was.
  if (!vcl::SelectDirectory(kFolderTitle, "", chosen)) return false;
  path = chosen;
  return true;
}

void ShowFileLoadError() { vcl::Application->MessageBox(GetUIText(kFileUnreadable), AppTitle(), vcl::MB_OK); }

// Returns the first folder of path below root. For example, root "a" and "a/b/c" give "b"; "a"
// itself gives ""; an empty root and "x/y" give "x". A path outside root yields its own first
// part.
std::string PlugInSubfolder(const std::string& root, const std::string& path) {
  std::string rest = path;
  if (!root.empty()) {
    if (StartsWith(path, root + "/")) {
      rest = path.substr(root.size() + 1);
    } else if (path == root) {
      rest.clear();
    }
  }
  const size_t slash = rest.find('/');
  return slash == std::string::npos ? rest : rest.substr(0, slash);
}

// Consumes plug-in entries whose folder is folder or lies below it. index is shared with the
// recursive calls and advanced past everything consumed. It returns at the first entry outside
// folder, so only contiguous entries of a folder land in one submenu. The result counts the items
// added, submenus' contents included.
int BuildPlugInMenu(vcl::TComponent* owner, bool synthsOnly, int& index, const std::string& folder,
                    vcl::TMenuItem* parentItem, const vcl::TNotifyEvent& onClick, const PluginHost& host,
                    const std::string& programFolder, const std::string& vstFolder) {
  int added = 0;
  while (index >= 0 && index < host.PluginCount()) {
    const std::string relative = PluginRelativePath(host.GetPluginPath(index), programFolder, vstFolder);
    const std::string part = FolderPart(relative);
    if (part != folder) {
      // Hands that entry back to the caller's level, which continues from the same index.
      if (!folder.empty() && !StartsWith(part, folder + "/")) return added;
      const std::string name = PlugInSubfolder(folder, part);
      auto* submenu = new vcl::TMenuItem(owner);
      submenu->SetCaption(Cp932ToUtf8(name));
      parentItem->Add(submenu);
      const int inside = BuildPlugInMenu(owner, synthsOnly, index, folder.empty() ? name : folder + "/" + name,
                                         submenu, onClick, host, programFolder, vstFolder);
      // A submenu that got no items, e.g. a folder of effects when synthsOnly, is removed and
      // freed.
      if (inside == 0) {
        parentItem->Remove(submenu);
        submenu->Free();
      }
      added += inside;
      continue;
    }
    if (!synthsOnly || host.PluginIsSynth(index) > 0) {
      auto* item = new vcl::TMenuItem(owner);
      item->SetCaption(Cp932ToUtf8(host.GetPluginLongName(index)));
      // The tag carries the plug-in's index so the shared onClick can tell which one was chosen.
      item->SetTag(index);
      item->OnClick = onClick;
      parentItem->Add(item);
      ++added;
    }
    ++index;
  }
  return added;
}

int BuildPlugInMenu(vcl::TComponent* owner, bool synthsOnly, int& index, const std::string& folder,
                    vcl::TMenuItem* parentItem, const vcl::TNotifyEvent& onClick) {
  const std::string vst = AppSetting != nullptr ? AppSetting->VSTFolder : std::string();
  return BuildPlugInMenu(owner, synthsOnly, index, folder, parentItem, onClick, LivePluginHost(), ProgramFolder(),
                         vst);
}

vcl::TColor BlendColors(vcl::TColor a, vcl::TColor b, double f) {
  const vcl::TColor x = vcl::ColorToRGB(a) & 0xFFFFFF;
  const vcl::TColor y = vcl::ColorToRGB(b) & 0xFFFFFF;
  // f 0 gives a and f 1 gives b; e.g. f 0.25 between channel values 0 and 200 gives 50.
  auto mix = [f](int p, int q) { return static_cast<int>((1 - f) * p + f * q); };
  return vcl::RGB(mix(vcl::GetRValue(x), vcl::GetRValue(y)), mix(vcl::GetGValue(x), vcl::GetGValue(y)),
                  mix(vcl::GetBValue(x), vcl::GetBValue(y)));
}

void DrawMarkerBox(vcl::TCanvas& canvas, int x, int y) {
  // The pen and brush are saved and restored so the caller's canvas state survives the 9-by-9
  // rounded box.
  const vcl::TColor penColor = canvas.Pen()->Color();
  const vcl::TPenStyle penStyle = canvas.Pen()->Style();
  const vcl::TColor brushColor = canvas.Brush()->Color();
  const vcl::TBrushStyle brushStyle = canvas.Brush()->Style();
  canvas.Pen()->SetColor(vcl::clGray);
  canvas.Pen()->SetStyle(vcl::psSolid);
  canvas.Brush()->SetColor(vcl::clBlack);
  canvas.Brush()->SetStyle(vcl::bsSolid);
  canvas.RoundRect(x, y, x + 9, y + 9, 3, 3);
  canvas.Pen()->SetColor(penColor);
  canvas.Pen()->SetStyle(penStyle);
  canvas.Brush()->SetColor(brushColor);
  canvas.Brush()->SetStyle(brushStyle);
}

void RefreshScrollBar(vcl::TScrollBar& bar) {
  const vcl::TScrollBarKind kind = bar.Kind();
  // Switching the kind away and back leaves the bar as it was, but makes it apply its kind again.
  bar.SetKind(kind == vcl::sbHorizontal ? vcl::sbVertical : vcl::sbHorizontal);
  bar.SetKind(kind);
}

void FillFaceGradient(vcl::TImage& image) {
  const int w = image.Width();
  const int h = image.Height();
  if (w <= 0 || h <= 0) return;
  // The button-face colour has red and blue swapped for the DIB's pixel order; the gradient ends
  // at 80 % brightness, the noise at 30 %.
  const TPixel face = SwapRedBlue(static_cast<TPixel>(vcl::ColorToRGB(vcl::clBtnFace)));
  const TPixel end = ScaleBrightness(face, 0.8f);
  const TPixel noise = ScaleBrightness(face, 0.3f);
  TGUIDIB dib(w, h);
  dib.NoiseGradient(0, 0, w - 1, h - 1, end, end, noise, noise, true);
  dib.MakeOpaque();
  image.Picture()->Assign(&dib);
  image.Invalidate();
}

std::string TruncateToWidth(const std::string& text, vcl::TCanvas& canvas, int width) {
  std::string result = text;
  while (!result.empty() && canvas.TextWidth(result) > width) DropLastCharacter(result);
  return result;
}

void NormalizeRect(vcl::TRect& rect, vcl::TRect& out) {
  // rect itself is normalized as well as out.
  if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
  if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
  out = rect;
}

WheelMessageStep DecodeWheelMessage(vcl::WPARAM wParam, bool roll) {
  const auto low = static_cast<uint16_t>(wParam & 0xFFFF);
  const auto high = static_cast<uint16_t>((wParam >> 16) & 0xFFFF);
  // The signed step comes from the high word, where Windows puts the wheel delta, or from the low
  // word when roll; the other word is returned unsigned.
  return {static_cast<int16_t>(roll ? low : high), roll ? high : low};
}

}  // namespace tw
