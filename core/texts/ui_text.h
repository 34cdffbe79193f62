#pragma once
// The user-interface text table. Every caption, hint and message the program
// shows is fetched by a 32-bit text id, group << 16 | index (index below
// 0x1000): group 0x0000 the main window's menu captions, 0x4000 their hints
// plus the main window's control hints and messages, 0x4001..0x403B one
// group per window (index 0 the caption, 0x800.. control hints, 0xE00.. and
// 0xF00.. menu items and messages), 0x7F00 common words. A control hint
// written "$" and eight hexadecimal digits is a text id.
//
// The texts are English, UTF-8 and built in (core/texts/ui_text_data.inc). A
// "*" marks the place of GetUITextArg's argument. A few texts embed the
// application title, joined at each lookup.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// The idle text "Ready", shown for ids outside the table.
extern const char kReadyText[];

// The application title that composed texts embed; the main window sets it
// once at start-up.
void SetAppTitle(std::string_view title);
std::string AppTitle();

// The table's text for id. An id of a group the table does not have gives
// "Ready"; an id the table does not hold within one of its groups gives the
// empty text ("Ready" for the unused ranges 0x700..0xFFF of group 0x0000,
// 0x700..0x7FF and 0x900..0xEFF of group 0x4000, 0x101..0xFFF of 0x7F00).
std::string GetUIText(int32_t id);
// GetUIText, then the first "*" replaced by arg; a text without "*" comes
// back unchanged.
std::string GetUITextArg(int32_t id, std::string_view arg);
// True when the table holds the id (with or without a known text).
bool UITextHeld(int32_t id);
// The number of ids the table holds.
int UITextCount();

// The ids the table holds whose text is empty because no window shows them,
// each with the reason (sorted by id).
struct UnshownUIText {
  int32_t id;
  const char* reason;
};
std::span<const UnshownUIText> UnshownUITexts();

// A hint of "$" and hexadecimal digits: its text; any other hint as it is.
// "$" followed by anything but a hexadecimal number shows "Ready" (the text of
// 0x7FFFFFFF).
std::string ResolveHint(std::string_view hint);

// The Undo and Redo menu captions for a MIDI undo code: "&Undo" or "&Redo" +
// the code's label, for example "&Undo - Cut - Track"; codes without a label
// give none.
std::string UndoMenuCaption(int code, bool redo);
// " - " + the label of an audio undo code, the argument of the Undo and Redo
// captions; empty for codes without a label.
std::string AudioUndoCaption(int code);
// A control-change number's name + "(" + number + ")", for example
// "Volume(7)"; numbers without a name (and above 127) give "(" + number + ")".
std::string ControllerName(int number);

// The two fonts every window uses. The window layer applies them; faces that
// the machine lacks fall back to its Japanese sans-serif and monospace fonts,
// which also show the Japanese a song may hold. The face names are the fonts'
// own family names, not interface text.
struct FontChoice {
  int Height;         // negative: character height in pixels
  const char* Face;
  int PixelsPerInch;  // 0: the screen's
  int Charset;        // 128 Shift-JIS, 1 default
  bool FixedPitch;    // false: the face's own pitch
  bool Bold, Italic, Underline, StrikeOut;
};
// Height -13, "ＭＳ Ｐゴシック" (MS PGothic), 96 pixels per inch, Shift-JIS character set,
// fixed pitch (although the face is proportional), no style.
FontChoice DialogFontChoice();
// Height -13, "ＭＳ ゴシック" (MS Gothic).
FontChoice FixedFontChoice();

}  // namespace tw
