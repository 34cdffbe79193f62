#pragma once
// The binary interface between the program and its plug-in libraries. Every
// entry point is a C function exported by its exact name; the calling
// convention is the platform's default (TW_STDCALL is empty on x86-64).
// Samples are 32-bit floats with full scale +-1.0.

#include <cstdint>
#include <string>
#include <string_view>

#define TW_STDCALL

// Exports one plug-in entry point by its exact name from a library built with
// hidden visibility.
#define TW_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace tw {

using TPlugVoidProc = void(TW_STDCALL*)();  // Show, Hide, Start, Stop, Clear, Destroy
using TPlugSetDataProc = void(TW_STDCALL*)(void* block, int32_t size);
// Either sets block to the library's own block and size to its length, or
// (variable-size libraries) answers block == nullptr or size == 0 with the size
// only and fills a given block of that size.
using TPlugGetDataProc = void(TW_STDCALL*)(void** block, int32_t* size);
using TPlugSetTextProc = void(TW_STDCALL*)(const char* text);
using TPlugSetPlugPathProc = void(TW_STDCALL*)(const char* path);
using TPlugPostWaveProc = int32_t(TW_STDCALL*)(float** channels, int32_t sampleRate,
                                               int32_t channelCount, int32_t frames);
using TPlugPostWaveDataProc = int32_t(TW_STDCALL*)(float* data, int32_t sampleRate,
                                                   int32_t channelCount, int32_t frames);
using TPlugGetPlugNameProc = const char*(TW_STDCALL*)();
using TPlugGetIntProc = int32_t(TW_STDCALL*)();  // GetPlugVersion, GetActiveChanged, GetIsSSynth, GetPlugChanged
using TPlugGetActivePlugProc = bool(TW_STDCALL*)();
using TPlugPostMIDIMessageProc = void(TW_STDCALL*)(uint32_t msg);  // status | data1 << 8 | data2 << 16
using TPlugPostMIDIMessage2Proc = void(TW_STDCALL*)(uint32_t msg, int32_t arg);
using TPlugSetCBPostMIDIMessageProc = void(TW_STDCALL*)(void* callback);

// The folder of a synth that keeps its programs as files (Kalvex, Dorine,
// Noramb), beside its library: its name followed by "programs"
// ("Kalvexprograms"). The synth's own Library and the program's online
// library, which files downloaded programs there, both name it through this
// one spelling: folder names are case-sensitive.
inline std::string ProgramsFolderName(std::string_view synth) { return std::string(synth) + "programs"; }

}  // namespace tw
