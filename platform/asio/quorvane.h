#pragma once
// The ASIO bridge library, libquorvane.so: the program loads it by name and
// binds its 13 entries by name (all plain C). This stand-in runs its "driver"
// on a JACK server:
//   - the driver list is the names of the JACK servers running on the machine;
//   - InitializeASIO opens a client on the server of that name; its channels
//     are the server's physical ports: an input channel is a port of ours
//     that the physical capture port feeds, an output channel a port of ours
//     connected to the physical playback port, named after the physical port;
//   - testapi runs the client: each server cycle calls the input procedure,
//     then the output procedure, with the cycle's float32 buffers (type 19),
//     on the server's thread, until the stop query answers true (or the
//     server goes away);
//   - the sample position is the server's frame time of the current cycle,
//     counted from the driver's first cycle (0 there), as a driver's
//     position starts when the driver starts;
//   - the only rate it can take is the server's; the control panel shows
//     nothing.
// One client per loaded copy of the library.

#include <cstdint>

extern "C" {

// Sample types of a channel's buffer (the driver's numbering).
enum : int32_t {
  kAsioInt16Msb = 0,
  kAsioInt24Msb = 1,
  kAsioInt32Msb = 2,
  kAsioFloat32Msb = 3,
  kAsioFloat64Msb = 4,
  kAsioInt32Msb16 = 8,
  kAsioInt32Msb18 = 9,
  kAsioInt32Msb20 = 10,
  kAsioInt32Msb24 = 11,
  kAsioInt16Lsb = 16,
  kAsioInt24Lsb = 17,
  kAsioInt32Lsb = 18,
  kAsioFloat32Lsb = 19,
  kAsioFloat64Lsb = 20,
  kAsioInt32Lsb16 = 24,
  kAsioInt32Lsb18 = 25,
  kAsioInt32Lsb20 = 26,
  kAsioInt32Lsb24 = 27,
};

// Size of every name buffer the entries fill (zero-terminated).
enum : int32_t { kQuorvaneNameBytes = 256 };

// A 64-bit value as two words, high first.
struct QuorvaneWide {
  uint32_t hi;
  uint32_t lo;
};

// Answers nonzero when the running driver should stop.
typedef int32_t (*QuorvaneStopQuery)(void);
// The program's input and output procedures: channel count, frames, the
// channels' buffers and their sample types; result 0.
typedef int32_t (*QuorvaneBufferProc)(int32_t channels, int32_t frames, void* const* buffers,
                                      const int32_t* types);

// The entries, by name.
typedef int32_t (*QuorvaneInitializeProc)(const char* driver, QuorvaneStopQuery stop, QuorvaneBufferProc output,
                                          QuorvaneBufferProc input);  // 0: failure
typedef void (*QuorvaneTestApiProc)(const char* driver, QuorvaneStopQuery stop, QuorvaneBufferProc output,
                                    QuorvaneBufferProc input);
typedef void (*QuorvaneVoidProc)(void);                           // DestroyASIO
typedef int32_t (*QuorvaneIntProc)(void);                         // ASIOControlPanel, GetTestInt
typedef void (*QuorvaneNameProc)(int32_t index, char* name);      // GetInputName, GetOutputName
typedef void (*QuorvaneDriverNumProc)(int32_t* count);            // GetDriverNum
typedef void (*QuorvaneDriverNamesProc)(char (*names)[kQuorvaneNameBytes], int32_t count);
typedef int32_t (*QuorvaneRateProc)(double rate);                 // ASIOCanSampleRate, ASIOSetSampleRate
typedef int32_t (*QuorvaneGetRateProc)(double* rate);             // ASIOGetSampleRate
typedef int32_t (*QuorvanePositionProc)(QuorvaneWide* samples, QuorvaneWide* stampNs);

}  // extern "C"

namespace tw {

// The library's file name, found the way the dynamic loader finds libraries
// (the program folder is on the program's run path).
inline constexpr char kQuorvaneLibrary[] = "libquorvane.so";

}  // namespace tw
