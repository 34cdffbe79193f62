#pragma once
// Helpers that windows all over the program share and that need the engine,
// the plug-in registry or the window layer: the display name of an output
// port, the edit position, the step preview's switch, the folder dialog, the
// message of an unreadable file, the plug-in menu and a few drawing aids.
// (The ones that need none of these are in core/edit/common_helpers.h.)
// User-interface thread only.

#include <cstdint>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class PluginHost;
class Sequencer;
class TAppSetting;

// Ports 0..63: the port number 1..64 right-aligned in two characters, "|"
// and the name of the port's MIDI output device; ports 64..319: "A", the
// soft-synth number 1..256 right-aligned in three characters, "|" and the
// name of the soft synth of audio track port - 64 (empty without one);
// any other port "----".
std::string GetPortDisplayName(int port, Sequencer& seq);
std::string GetPortDisplayName(int port);

// The roll editors' preview stop tick when it is above 0, else the song
// position.
int GetEditPosition(const Sequencer& seq);
int GetEditPosition();

// The step preview of the roll editors plays the other tracks' notes: the
// setting StepPreview is on and the play mode is MIDI only or the engine runs
// on ASIO.
bool IsStepPreviewActive(const TAppSetting& setting, int playMode, bool useAsio);
// The same with the program's settings and engine (false without settings).
bool IsStepPreviewActive();

// The folder dialog, titled "Choose a folder", starting at path. True
// and path the chosen folder when the user chose one; false, path unchanged,
// when cancelled.
bool BrowseForFolder(std::string& path);

// The message box of a file that is broken or cannot be read (text
// 0x7F000025), OK only, captioned with the program's title.
void ShowFileLoadError();

// Builds menu items from the plug-in registry into parentItem, from entry
// index on, and returns how many were added at this level and below. An
// entry's path is taken relative to programFolder + "plugin/", else to
// vstFolder + "/" (compared in upper case), else as its bare file name; the
// entries of one folder below these become a submenu named after the folder
// (a submenu that receives no item is dropped). With synthsOnly only soft
// synths are added. Each item is captioned with the plug-in's long name, its
// Tag is its registry index and onClick its handler. Callers start with
// index 0 and folder "".
int BuildPlugInMenu(vcl::TComponent* owner, bool synthsOnly, int& index, const std::string& folder,
                    vcl::TMenuItem* parentItem, const vcl::TNotifyEvent& onClick, const PluginHost& host,
                    const std::string& programFolder, const std::string& vstFolder);
// The same over the program's registry, program folder and VST folder.
int BuildPlugInMenu(vcl::TComponent* owner, bool synthsOnly, int& index, const std::string& folder,
                    vcl::TMenuItem* parentItem, const vcl::TNotifyEvent& onClick);

// The first folder name of path below root: path without root and the "/"
// after it (nothing removed when root is empty), cut before its first "/".
std::string PlugInSubfolder(const std::string& root, const std::string& path);

// Each colour component (1 - f) * a + f * b, truncated (system colours
// taken as their RGB values).
vcl::TColor BlendColors(vcl::TColor a, vcl::TColor b, double f);
// A rounded box from (x, y) to (x + 9, y + 9), corners of 3, grey pen, black
// fill; the canvas's pen and brush stay as they were.
void DrawMarkerBox(vcl::TCanvas& canvas, int x, int y);
// Makes a scroll bar redraw completely (its kind switched and back).
void RefreshScrollBar(vcl::TScrollBar& bar);
// Fills the image with the widget kit's noise gradient over its whole size:
// the button face at brightness 0.8, noise of the button face at 0.3, grey.
void FillFaceGradient(vcl::TImage& image);
// The text with characters dropped from its end until it is at most width
// pixels wide on the canvas (never splitting a character).
std::string TruncateToWidth(const std::string& text, vcl::TCanvas& canvas, int width);
// Left and Right, and Top and Bottom, swapped where they are reversed; out
// receives the result.
void NormalizeRect(vcl::TRect& rect, vcl::TRect& out);

// A wheel step sent to a window as a message: the wheel message carries the
// key state in the low word of wParam and the signed distance in the high
// word, the registered roll message (roll) the other way round.
struct WheelMessageStep {
  int delta;
  uint16_t keys;
};
WheelMessageStep DecodeWheelMessage(vcl::WPARAM wParam, bool roll);

}  // namespace tw
