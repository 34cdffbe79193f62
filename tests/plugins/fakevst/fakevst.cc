// A VST 2 library for Plexhost's tests, built in several variants from the
// FAKE_* definitions its CMakeLists.txt passes. Every call it receives, and
// every answer it gets from the host, is appended as a line "<variant> <what>"
// to the file named by TW_TEST_PLUGIN_LOG (no variable, no log); unloading the
// library logs "freed".
//
// Its sound: an effect writes half its input to each output; an instrument
// writes 0.25 while a note is held. process adds that onto the outputs,
// processReplacing overwrites them.
//
// Its state: FAKE_PARAMS parameters ("Gain 0", "Gain 1" ...; parameter i
// starts at (i + 1) / 64), and with FAKE_CHUNK a program chunk of that many
// bytes (byte i is i * 7 + 3) that effSetChunk replaces; FAKE_CHUNK_GROWS
// makes it one byte longer at every effGetChunk, FAKE_TEXT_CHUNK reads a
// chunk it is given as pairs of zero-terminated texts. Program names can be
// renamed. With FAKE_EDITOR it has an editor of FAKE_RECT_WIDTH x
// FAKE_RECT_HEIGHT pixels (240 x 120 unless given); FAKE_NIL_RECT answers
// effEditGetRect with 1 but no rectangle. FAKE_LATE_RECT gives the rectangle
// only while the editor is open, answering before with 0 (FAKE_LATE_RECT=0)
// or with 1 and a rectangle of 0 x 0 (FAKE_LATE_RECT=1); FAKE_EMPTY_RECT
// answers 1 and 0 x 0 always. Every
// effEditIdle names the thread it came on: the thread that opened the
// effect is the user-interface thread. State that the host's two sides reach
// is atomic, as a real library's must be.

#include <fpu_control.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugins/vsthost/vst2_abi.h"

#ifndef FAKE_NAME
#error FAKE_NAME names the variant
#endif
#ifndef FAKE_MAGIC
#define FAKE_MAGIC kEffectMagic
#endif
#ifndef FAKE_INPUTS
#define FAKE_INPUTS 2
#endif
#ifndef FAKE_OUTPUTS
#define FAKE_OUTPUTS 2
#endif
#ifndef FAKE_FLAGS
#define FAKE_FLAGS effFlagsCanReplacing
#endif
#ifndef FAKE_PROGRAMS
#define FAKE_PROGRAMS 0
#endif
#ifndef FAKE_PARAMS
#define FAKE_PARAMS 0
#endif
#ifndef FAKE_CHUNK
#define FAKE_CHUNK 0
#endif
#ifndef FAKE_RECT_WIDTH
#define FAKE_RECT_WIDTH 240
#endif
#ifndef FAKE_RECT_HEIGHT
#define FAKE_RECT_HEIGHT 120
#endif
#if defined(FAKE_EDITOR) || defined(FAKE_NIL_RECT) || defined(FAKE_LATE_RECT) || defined(FAKE_EMPTY_RECT)
#define FAKE_ANY_EDITOR 1
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tw::vst2;

// Not every variant uses every part below.
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

void Log(const std::string& line) {
  const char* file = std::getenv("TW_TEST_PLUGIN_LOG");
  if (file == nullptr) return;
  if (std::FILE* f = std::fopen(file, "ab")) {
    std::fprintf(f, "%s %s\n", FAKE_NAME, line.c_str());
    std::fclose(f);
  }
}

// Numbers as text without std::to_string, whose tables would keep the
// library loaded after the last dlclose.
std::string Num(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// While set, every process call waits at its start (a test holds a block
// inside the VST with it); gInside counts the calls under way.
std::atomic<int> gHold{0};
std::atomic<int> gInside{0};
// effEditIdle calls that came on another thread than the user-interface thread.
std::atomic<int> gEditIdleElsewhere{0};

const char* const kProgramNames[] = {"Init", "Bright", "Dark", "Wide", "Deep"};
constexpr int kMaxPrograms = FAKE_PROGRAMS > 0 ? FAKE_PROGRAMS : 1;
constexpr int kMaxParams = FAKE_PARAMS > 0 ? FAKE_PARAMS : 1;

struct Fake {
  AEffect effect{};
  AudioMasterCallback host = nullptr;
  std::atomic<VstIntPtr> program{0};
  int notes = 0;
  std::thread::id uiThread;
  std::atomic<float> params[kMaxParams];
  std::string names[kMaxPrograms];
  std::vector<unsigned char> chunk;
  ERect rect{0, 0, FAKE_RECT_HEIGHT, FAKE_RECT_WIDTH};
  ERect empty{0, 0, 0, 0};
  bool editorOpen = false;
};

// Instances the host never closed are deleted when the library goes.
constexpr int kMaxLive = 64;
Fake* gLive[kMaxLive] = {};

Fake* Of(AEffect* e) { return static_cast<Fake*>(e->object); }

void Forget(Fake* f) {
  for (Fake*& live : gLive) {
    if (live == f) live = nullptr;
  }
  delete f;
}

// How the floating-point unit stands inside the VST: "ok" for the control
// word 0x133F and every SSE exception masked.
std::string FloatState() {
  fpu_control_t word = 0;
  _FPU_GETCW(word);
  const unsigned csr = _mm_getcsr();
  // Bit 6 of the x87 control word is reserved and reads as 1.
  if ((word & 0xFFBF) == 0x133F && (csr & 0x1F80) == 0x1F80) return "ok";
  return Hex(word & 0xFFFF) + "/" + Hex(csr);
}

std::string Text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A short fingerprint of bytes (FNV-1a), for the log.
std::string Fingerprint(const unsigned char* bytes, size_t n) {
  unsigned hash = 2166136261u;
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return Hex(hash);
}

std::string EventsText(const VstEvents* events) {
  std::string text = Num(events->numEvents) + ":";
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const auto* ev = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
    char item[16];
    std::snprintf(item, sizeof item, " %02x%02x%02x", ev->midiData[0], ev->midiData[1],
                  ev->midiData[2]);
    text += item;
    if (ev->type != kVstMidiType || ev->byteSize != 24 || ev->noteOffVelocity != 64 ||
        ev->deltaFrames != 0 || ev->midiData[3] != 0) {
      text += "(bad)";
    }
  }
  return text;
}

void CountNotes(Fake* f, const VstEvents* events) {
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const auto* ev = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
    const int kind = ev->midiData[0] & 0xF0;
    if (kind == 0x90 && ev->midiData[2] != 0) {
      ++f->notes;
    } else if ((kind == 0x80 || kind == 0x90) && f->notes > 0) {
      --f->notes;
    }
  }
}

VstIntPtr Dispatcher(AEffect* e, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                     float opt) {
  Fake* f = Of(e);
#ifdef FAKE_EMPTY
  // Does nothing at all, so that a benchmark times the host alone.
  if (opcode != effClose) return 0;
#endif
  switch (opcode) {
    case effOpen:
      f->uiThread = std::this_thread::get_id();
      Log("effOpen");
      return 0;
    case effClose:
      Log("effClose");
      Forget(f);
      return 0;
    case effSetProgram:
      f->program.store(value);
      Log("effSetProgram " + Num(value));
      return 0;
    case effGetProgram:
      return f->program.load();
    case effGetProgramName: {
      const VstIntPtr p = f->program.load();
      const std::string name = p >= 0 && p < FAKE_PROGRAMS ? f->names[p] : "?";
      std::strcpy(static_cast<char*>(ptr), name.c_str());
      Log("effGetProgramName " + name);
      return 0;
    }
    case effSetProgramName: {
      const VstIntPtr p = f->program.load();
      const char* name = static_cast<const char*>(ptr);
      if (p >= 0 && p < FAKE_PROGRAMS) f->names[p] = name;
      Log("effSetProgramName " + std::string(name));
      return 0;
    }
    case effGetParamName:
    case effGetParamDisplay:
    case effGetParamLabel: {
      if (index < 0 || index >= FAKE_PARAMS) return 0;
      std::string text = opcode == effGetParamName      ? "Gain " + Num(index)
                         : opcode == effGetParamDisplay ? Num(std::lround(f->params[index].load() * 100))
                                                        : std::string("%");
      std::strcpy(static_cast<char*>(ptr), text.c_str());
      return 0;
    }
    case effSetSampleRate:
      Log("effSetSampleRate " + Num(static_cast<int>(opt)));
      return 0;
    case effSetBlockSize:
      Log("effSetBlockSize " + Num(value));
      return 0;
    case effMainsChanged:
      Log("effMainsChanged " + Num(value));
      return 0;
    case effIdentify:
      Log("effIdentify");
      return 0;
    case effGetVstVersion:
      Log("effGetVstVersion " + Num(value));
      return 2400;
    case effProcessEvents: {
      const auto* events = static_cast<const VstEvents*>(ptr);
      CountNotes(f, events);
      Log("effProcessEvents " + EventsText(events));
      return 1;
    }
    case effEditIdle:
      if (std::this_thread::get_id() == f->uiThread) {
        Log("effEditIdle");
      } else {
        ++gEditIdleElsewhere;
        Log("effEditIdle elsewhere");
      }
      return 0;
#if FAKE_CHUNK > 0
    case effGetChunk:
#ifdef FAKE_CHUNK_GROWS
      f->chunk.push_back(static_cast<unsigned char>(f->chunk.size()));
#endif
      Log("effGetChunk " + Num(index) + " " + Num(static_cast<long long>(f->chunk.size())));
      *static_cast<void**>(ptr) = f->chunk.data();
      return static_cast<VstIntPtr>(f->chunk.size());
    case effSetChunk: {
      const auto* bytes = static_cast<const unsigned char*>(ptr);
      f->chunk.assign(bytes, bytes + value);
      Log("effSetChunk " + Num(index) + " " + Num(value) + " " + Fingerprint(bytes, value));
#ifdef FAKE_TEXT_CHUNK
      // Read as pairs of texts, a name and a value, as libraries that keep
      // their state as text do: the value is read wherever the name ended.
      for (VstIntPtr at = 0; at < value;) {
        const auto* text = reinterpret_cast<const char*>(bytes);
        const size_t name = std::strlen(text + at);
        at += static_cast<VstIntPtr>(name) + 1;
        const size_t got = std::strlen(text + at);
        at += static_cast<VstIntPtr>(got) + 1;
        Log("chunk texts " + Num(static_cast<long long>(name)) + " " + Num(static_cast<long long>(got)));
      }
#endif
      return 1;
    }
#endif
#ifdef FAKE_ANY_EDITOR
    case effEditGetRect:
      Log("effEditGetRect");
#if defined(FAKE_EDITOR)
      *static_cast<ERect**>(ptr) = &f->rect;
#elif defined(FAKE_EMPTY_RECT)
      *static_cast<ERect**>(ptr) = &f->empty;
#elif defined(FAKE_LATE_RECT)
      if (f->editorOpen) {
        *static_cast<ERect**>(ptr) = &f->rect;
      } else {
        if (FAKE_LATE_RECT == 0) return 0;
        *static_cast<ERect**>(ptr) = &f->empty;
      }
#endif
      return 1;
    case effEditOpen:
      f->editorOpen = true;
      Log(std::string("effEditOpen ") + (ptr != nullptr ? "window" : "nil"));
      return 1;
    case effEditClose:
      f->editorOpen = false;
      Log("effEditClose");
      return 0;
    case effEditTop:
      Log("effEditTop");
      return 0;
    case effEditSleep:
      Log("effEditSleep");
      return 0;
#endif
    case effIdle:
      Log("effIdle");
      return 0;
    case effSetEditKnobMode:
      Log("effSetEditKnobMode " + Num(value));
      return 0;
    default:
      Log("dispatcher " + Num(opcode) + " " + Num(index) + " " +
          Num(value));
      return 0;
  }
}

void Render(AEffect* e, float** inputs, float** outputs, int32_t frames, bool accumulate) {
  ++gInside;
  while (gHold.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Fake* f = Of(e);
  const VstIntPtr rate = f->host(e, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
  const VstIntPtr block = f->host(e, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
  const VstIntPtr idle = f->host(e, audioMasterIdle, 0, 0, nullptr, 0.0f);
  Log(std::string(accumulate ? "process " : "processReplacing ") + Num(frames) +
      " rate " + Num(rate) + " block " + Num(block) + " idle " +
      Num(idle) + " fpu " + FloatState());
  for (int32_t c = 0; c < e->numOutputs; ++c) {
    for (int32_t i = 0; i < frames; ++i) {
      const float v = e->numInputs > 0 ? 0.5f * inputs[c % e->numInputs][i]
                                       : (f->notes > 0 ? 0.25f : 0.0f);
      outputs[c][i] = accumulate ? outputs[c][i] + v : v;
    }
  }
  --gInside;
}

void Process(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  Render(e, inputs, outputs, frames, true);
}

void ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
#ifdef FAKE_EMPTY
  (void)e, (void)inputs, (void)outputs, (void)frames;
#else
  Render(e, inputs, outputs, frames, false);
#endif
}

void SetParameter(AEffect* e, int32_t index, float value) {
  if (index >= 0 && index < FAKE_PARAMS) Of(e)->params[index].store(value);
  Log("setParameter " + Num(index) + " " + Text(value));
}

float GetParameter(AEffect* e, int32_t index) {
  return index >= 0 && index < FAKE_PARAMS ? Of(e)->params[index].load() : 0.0f;
}

AEffect* Create(AudioMasterCallback host, const char* entry) {
  Log(entry);
#ifdef FAKE_NO_EFFECT
  (void)host;
  return nullptr;
#else
  Fake* f = new Fake;
  for (Fake*& live : gLive) {
    if (live == nullptr) {
      live = f;
      break;
    }
  }
  f->host = host;
  AEffect& e = f->effect;
  e.magic = FAKE_MAGIC;
  e.dispatcher = Dispatcher;
#ifndef FAKE_NO_PROCESS
  e.process = Process;
#endif
  e.processReplacing = ProcessReplacing;
  e.setParameter = SetParameter;
  e.getParameter = GetParameter;
  for (int i = 0; i < kMaxParams; ++i) f->params[i].store(static_cast<float>(i + 1) / 64.0f);
  for (int i = 0; i < kMaxPrograms; ++i) f->names[i] = i < 5 ? kProgramNames[i] : "Program " + Num(i);
  for (int i = 0; i < FAKE_CHUNK; ++i) f->chunk.push_back(static_cast<unsigned char>(i * 7 + 3));
  e.numPrograms = FAKE_PROGRAMS;
  e.numParams = FAKE_PARAMS;
  e.numInputs = FAKE_INPUTS;
  e.numOutputs = FAKE_OUTPUTS;
  e.flags = FAKE_FLAGS;
  e.object = f;
  e.uniqueID = 0x46616B65;
  Log("host version " + Num(host(&e, audioMasterVersion, 0, 0, nullptr, 0.0f)));
  return &e;
#endif
}

__attribute__((destructor)) void Freed() {
  for (Fake*& live : gLive) {
    delete live;
    live = nullptr;
  }
  Log("freed");
}

}  // namespace

#ifdef FAKE_PLUGIN_MAIN
FAKE_EXPORT AEffect* VSTPluginMain(AudioMasterCallback host) { return Create(host, "VSTPluginMain"); }
#endif

#ifdef FAKE_MAIN
// Older libraries name their entry "main"; it is no program entry here.
FAKE_EXPORT AEffect* FakeOldMain(AudioMasterCallback host) __asm__("main");
FAKE_EXPORT AEffect* FakeOldMain(AudioMasterCallback host) { return Create(host, "main"); }
#endif

// For the tests that hold a block inside the VST.
FAKE_EXPORT void FakeVstSetHold(int hold) { gHold.store(hold); }
FAKE_EXPORT int FakeVstInside() { return gInside.load(); }
// How many effEditIdle calls came on another thread than the user-interface thread.
FAKE_EXPORT int FakeVstEditIdleElsewhere() { return gEditIdleElsewhere.load(); }
