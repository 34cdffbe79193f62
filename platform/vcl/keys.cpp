// Key events of the window system as the virtual-key codes of the original
// platform: the numeric keypad keeps codes of its own, punctuation keys are
// named by their place on the keyboard (the X11 key code when the event has
// one, else the US layout of the character), letters and digits by their
// character.

#include <QtCore/QHash>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl::detail {
namespace {

// One punctuation key, named by its physical place. The table is read both ways: event to virtual
// key when decoding a key, and virtual key to scan code and characters when building one.
struct Punct {
  quint32 scan;  // X11 key code (evdev + 8)
  WORD vk;
  char plain;
  char shifted;
};

// The punctuation keys by place; the characters are those of the US layout.
constexpr Punct kPunct[] = {
    {20, VK_OEM_MINUS, '-', '_'},  {21, VK_OEM_PLUS, '=', '+'},   {34, VK_OEM_4, '[', '{'},
    {35, VK_OEM_6, ']', '}'},      {47, VK_OEM_1, ';', ':'},      {48, VK_OEM_7, '\'', '"'},
    {49, VK_OEM_3, '`', '~'},      {51, VK_OEM_5, '\\', '|'},     {59, VK_OEM_COMMA, ',', '<'},
    {60, VK_OEM_PERIOD, '.', '>'}, {61, VK_OEM_2, '/', '?'},      {94, VK_OEM_102, '<', '>'},
    {97, VK_OEM_102, '\\', '_'},   {132, VK_OEM_5, '\\', '|'},
};

// Main-row digits by place, with their shifted US characters.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// A Qt key that maps straight to a virtual key. Several Qt keys share one code (Tab and Backtab,
// Return and Enter), so a reverse lookup takes the first entry listed.
struct Named {
  int qt;
  WORD vk;
};

constexpr Named kNamed[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},     {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},      {Qt::Key_Menu, VK_APPS},     {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Clear, VK_CLEAR},
};

// X11 key codes of the keypad (NumLock on).
constexpr quint32 kKeypadScan[] = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81};

}  // namespace

// Tries the sources in a fixed order and the first match wins: keypad keys, function keys, named
// keys, letters, main-row digits by key code, digits by Qt key, punctuation by key code, then the
// character. It returns 0 when nothing matches. Keypad comes first so that keypad 5 gives
// VK_NUMPAD5 rather than '5'.
WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods, quint32 scanCode, const QString& text) {
  if (mods & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Slash: return VK_DIVIDE;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      default: break;
    }
  }
  // F1 to F24 are contiguous in both Qt and the virtual-key codes, so an offset maps one onto the
  // other; for example, F5 gives VK_F1 + 4.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
  for (const Named& n : kNamed) {
    if (n.qt == qtKey) return n.vk;
  }
  // Letters map to their upper-case code whatever the Shift state is.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<WORD>('A' + (qtKey - Qt::Key_A));
  // Main-row digits: by place when the key code is known (10..19 are 1..9, 0).
  if (scanCode >= 10 && scanCode <= 19) return static_cast<WORD>(scanCode == 19 ? '0' : '1' + (scanCode - 10));
  // Reached when the key code is unknown or outside the main digit row; a shifted digit key whose
  // Qt key is '!' is left for the character path below.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>('0' + (qtKey - Qt::Key_0));
  // A zero key code means unknown, so only a real key code can match a place in the table.
  for (const Punct& p : kPunct) {
    if (scanCode != 0 && p.scan == scanCode) return p.vk;
  }
  // Without a key code: the character of the US layout.
  const QChar ch = text.size() == 1 ? text[0] : QChar(qtKey < 0x80 ? qtKey : 0);
  if (!ch.isNull()) {
    const char c = ch.toLatin1();
    for (int d = 0; d < 10; ++d) {
      if (c == kShiftedDigits[d]) return static_cast<WORD>('0' + d);
    }
    for (const Punct& p : kPunct) {
      // Entries with key code 94 and up are skipped, so '<' gives VK_OEM_COMMA and '\\' gives
      // VK_OEM_5 rather than VK_OEM_102.
      if (p.scan >= 94) continue;
      if (c == p.plain || c == p.shifted) return p.vk;
    }
    if (c >= 'a' && c <= 'z') return static_cast<WORD>(c - 'a' + 'A');
  }
  return 0;
}

// Combines the keyboard modifiers and the held mouse buttons into one shift state; any other
// modifier is ignored.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// The inverse of VirtualKeyOf: it builds the Qt key, modifiers, X11 key code and text that a real
// event for this key and shift state would carry.
KeyChord QtKeyOf(WORD vk, TShiftState shift) {
  KeyChord k;
  if (shift & ssShift) k.mods |= Qt::ShiftModifier;
  if (shift & ssCtrl) k.mods |= Qt::ControlModifier;
  if (shift & ssAlt) k.mods |= Qt::AltModifier;
  const bool shifted = shift & ssShift;
  // Text goes with the key only when neither Ctrl nor Alt is held, apart from the cases handled
  // below.
  const bool printable = !(shift & (ssCtrl | ssAlt));
  // Keypad digits carry KeypadModifier and the keypad key codes, so VirtualKeyOf maps them back to
  // VK_NUMPAD0 to VK_NUMPAD9.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    k.qtKey = Qt::Key_0 + (vk - VK_NUMPAD0);
    k.mods |= Qt::KeypadModifier;
    k.scanCode = kKeypadScan[vk - VK_NUMPAD0];
    k.text = QString(QChar('0' + (vk - VK_NUMPAD0)));
    return k;
  }
  switch (vk) {
    case VK_MULTIPLY: k.qtKey = Qt::Key_Asterisk; k.scanCode = 63; k.text = "*"; k.mods |= Qt::KeypadModifier; return k;
    case VK_ADD: k.qtKey = Qt::Key_Plus; k.scanCode = 86; k.text = "+"; k.mods |= Qt::KeypadModifier; return k;
    case VK_SUBTRACT: k.qtKey = Qt::Key_Minus; k.scanCode = 82; k.text = "-"; k.mods |= Qt::KeypadModifier; return k;
    case VK_DIVIDE: k.qtKey = Qt::Key_Slash; k.scanCode = 106; k.text = "/"; k.mods |= Qt::KeypadModifier; return k;
    case VK_DECIMAL: k.qtKey = Qt::Key_Period; k.scanCode = 91; k.text = "."; k.mods |= Qt::KeypadModifier; return k;
    default: break;
  }
  if (vk >= VK_F1 && vk <= VK_F24) {
    k.qtKey = Qt::Key_F1 + (vk - VK_F1);
    // F1 to F10 have consecutive key codes 67 to 76 (F5 gives 67 + 4 = 71), F11 and F12 have codes
    // of their own, and higher keys get 0.
    k.scanCode = vk <= VK_F10 ? 67 + (vk - VK_F1) : (vk == VK_F11 ? 95 : vk == VK_F12 ? 96 : 0);
    return k;
  }
  if (vk >= 'A' && vk <= 'Z') {
    k.qtKey = Qt::Key_A + (vk - 'A');
    // Key codes indexed by letter, 'A' first.
    static const quint32 letterScan[26] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                           57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
    k.scanCode = letterScan[vk - 'A'];
    const char c = static_cast<char>(shifted ? vk : vk - 'A' + 'a');
    // With Ctrl the text is the control character, so Ctrl+C gives 'C' - 'A' + 1 = 3; with Alt the
    // line below clears it.
    k.text = printable ? QString(QChar(c)) : QString(QChar(static_cast<char>(vk - 'A' + 1)));
    if (shift & ssAlt) k.text.clear();
    return k;
  }
  if (vk >= '0' && vk <= '9') {
    const int d = vk - '0';
    // Digit 0 gets code 19 and digit d gets 9 + d, so 5 gives 14. VirtualKeyOf turns 14 back into
    // '1' + 4 = '5'.
    k.scanCode = d == 0 ? 19 : 9 + d;
    const char c = shifted ? kShiftedDigits[d] : static_cast<char>(vk);
    // A shifted digit's Qt key is the shifted character itself; for example, Shift+2 gives '@'.
    k.qtKey = shifted ? static_cast<int>(static_cast<unsigned char>(c)) : Qt::Key_0 + d;
    if (printable) k.text = QString(QChar(c));
    return k;
  }
  // The first entry with this code wins, so VK_OEM_5 gets key code 51 and VK_OEM_102 gets 94.
  for (const Punct& p : kPunct) {
    if (p.vk == vk) {
      const char c = shifted ? p.shifted : p.plain;
      k.qtKey = static_cast<int>(static_cast<unsigned char>(c));
      k.scanCode = p.scan;
      if (printable) k.text = QString(QChar(c));
      return k;
    }
  }
  // The first match wins here too, so VK_TAB gives Key_Tab and VK_RETURN gives Key_Return.
  for (const Named& n : kNamed) {
    if (n.vk == vk) {
      k.qtKey = n.qt;
      break;
    }
  }
  // Gives a few keys their control text and key code; other named keys, such as Home, keep key
  // code 0.
  switch (vk) {
    case VK_RETURN: k.text = "\r"; k.scanCode = 36; break;
    case VK_ESCAPE: k.text = QString(QChar(27)); k.scanCode = 9; break;
    case VK_BACK: k.text = "\b"; k.scanCode = 22; break;
    case VK_TAB: k.text = "\t"; k.scanCode = 23; break;
    case VK_SPACE: k.text = " "; k.scanCode = 65; break;
    case VK_DELETE: k.scanCode = 119; break;
    case VK_LEFT: k.scanCode = 113; break;
    case VK_RIGHT: k.scanCode = 114; break;
    case VK_UP: k.scanCode = 111; break;
    case VK_DOWN: k.scanCode = 116; break;
    default: break;
  }
  // Return and Escape keep their text even when Ctrl or Alt is held.
  if (!printable && vk != VK_RETURN && vk != VK_ESCAPE) k.text.clear();
  return k;
}

// Finds the key and Shift state that type c on the US layout, with shift cleared first. It returns
// false for a character that no key in the tables types.
bool VirtualKeyOfChar(char c, WORD& vk, TShiftState& shift) {
  shift = 0;
  if (c >= 'a' && c <= 'z') {
    vk = static_cast<WORD>(c - 'a' + 'A');
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    vk = static_cast<WORD>(c);
    shift = ssShift;
    return true;
  }
  if (c >= '0' && c <= '9') {
    vk = static_cast<WORD>(c);
    return true;
  }
  switch (c) {
    case ' ': vk = VK_SPACE; return true;
    // Both carriage return and line feed are typed with Return.
    case '\r':
    case '\n': vk = VK_RETURN; return true;
    case '\t': vk = VK_TAB; return true;
    case '\b': vk = VK_BACK; return true;
    case 27: vk = VK_ESCAPE; return true;
    default: break;
  }
  for (int d = 0; d < 10; ++d) {
    if (c == kShiftedDigits[d]) {
      vk = static_cast<WORD>('0' + d);
      shift = ssShift;
      return true;
    }
  }
  // Skips the same extra keys as VirtualKeyOf and sets Shift only when c is the key's shifted
  // character, so ':' gives VK_OEM_1 with Shift.
  for (const Punct& p : kPunct) {
    if (p.scan >= 94) continue;
    if (c == p.plain || c == p.shifted) {
      vk = p.vk;
      if (c == p.shifted) shift = ssShift;
      return true;
    }
  }
  return false;
}

}  // namespace tw::vcl::detail
