#pragma once
// Names of the built-in effect types: for every 16-bit type code an
// eight-character label for narrow places (audio track list, mixer strips)
// and a long name for the effect editors, separately for insertion effects
// (audio-track slots) and system effects (bus and master slots); and the two
// menu lists of the codes the editors offer, with the conversions between a
// code and its position there. Names are UTF-8.

#include <string>

namespace tw {

// The menu lists as the status object holds them: each code as four
// upper-case hexadecimal digits, one after another, in menu order.
const std::string& InsertEffectCodesText();  // 44 codes
const std::string& SysEffectCodesText();     // 54 codes

// Long names; empty for a code no table holds (EFX_NONE and EFX_PLUGIN
// included).
std::string GetIEffectName(int code);
std::string GetSEffectName(int code);
// Labels (at most eight characters, one is longer); empty for unknown codes.
std::string InsertEffectName(int code);
std::string SystemEffectName(int code);

// Position of a code in its menu list; -1 when the code is -1 or not listed.
int InsertEffectCodeToIndex(int code);
int SysEffectCodeToIndex(int code);
// The code at a position; -1 for a negative index or one past the end.
int InsertEffectIndexToCode(int index);
int SysEffectIndexToCode(int index);
// The list lengths: the text's length div 4.
int InsertEffectTypeCount();
int SysEffectTypeCount();

}  // namespace tw
