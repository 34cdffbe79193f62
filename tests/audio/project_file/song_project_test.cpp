// Opening song files by their extension, the audio folder found again, the
// plug-ins that are not registered, damaged files refused with everything as
// it was, saves that fail part-way, and the new project.

#include <gtest/gtest.h>

#include "core/playback/transport.h"

#include <cerrno>
#include <filesystem>

#include "audio/regions/audio_regions.h"
#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/ports/midi_scenes.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "platform/os/safe_file.h"
#include "tests/audio/project_file/song_project_world.h"
#include "tests/support/file_size_limit.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::BuildKwf;
using test::OldProject;
using test::OldTrack;
using test::SongProjectTest;

// Each byte becomes one char, so the bytes can be handed to test::WriteFile, which takes a string.
std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A new song's sequence file, with a music track of the given name.
std::vector<uint8_t> SequenceFile(const std::string& trackName = "") {
  // The song is reset to its new state, and track 3 is created only when a name is given, so
  // SequenceFile() with no argument gives a sequence file with no music track 3.
  Song s;
  ResetSongToNew(s);
  if (!trackName.empty()) {
    s.CreateTrack(3);
    s.SetTrackName(3, trackName);
  }
  // A default scene and a default transport are written, so the sequence half carries no stored
  // scene cells or transport settings of its own.
  TDVDGroup scene;
  ByteWriter w;
  WriteRwf(w, s, SongFileTransport{}, scene);
  return w.Data();
}

// Track 3 gets one event, so an opened Standard MIDI File can be told from an empty new song by
// its event count rather than by a track name.
std::vector<uint8_t> MidiFile(const std::string& trackName) {
  Song s;
  ResetSongToNew(s);
  s.CreateTrack(3);
  s.SetTrackName(3, trackName);
  s.InsertEvent(3, 0, 480, 480, 0x403C90, 0, false);
  ByteWriter w;
  // A failed write fails the test through EXPECT_TRUE, but the bytes written so far are still
  // returned.
  EXPECT_TRUE(WriteSmf(w, s, 102, {}));
  return w.Data();
}

// The sequence half comes first and the audio project bytes follow it directly, with nothing
// between them.
std::vector<uint8_t> Combined(const OldProject& p) {
  std::vector<uint8_t> b = SequenceFile("Combined");
  const std::vector<uint8_t> kwf = BuildKwf(p);
  b.insert(b.end(), kwf.begin(), kwf.end());
  return b;
}

// What must not change when a file is refused.
struct Kept {
  // Taken from Snapshot(), so any change to the song or the project that a save would write shows
  // up as a byte difference.
  std::vector<uint8_t> bytes;  // the song and the project as a combined file
  int songUndo = 0, audioUndo = 0, instances = 0;
  std::set<std::string> copies;
  std::string fileName;
  bool songModified = false, audioModified = false, engineOpen = false;
  // The defaulted comparison checks every field, so `Now() == before` fails on any one change:
  // bytes, either undo count, instance count, private copies, file name, either modified flag or
  // the engine state.
  friend bool operator==(const Kept&, const Kept&) = default;
};

class SongFiles : public SongProjectTest {
 protected:
  // A rich project, saved under a name, with undo steps in both halves and
  // the engine open, as the program would have it.
  void SetUpLoaded() {
    // The save happens before the edits, so current.twf on disk differs from what the user has,
    // and each half then holds one undo step and one unsaved change.
    BuildRichProject(*this);
    engine.APlayInitialize();
    ASSERT_TRUE(SaveTwf(files, home.File("current.twf")));
    // Each undo step is saved before its edit, so both undo counts are above zero when a refused
    // open is checked to keep them.
    SaveUndo(song, undo_code::kTrackNames);
    song.SetTrackName(3, "Renamed");
    project.SaveAudioUndo(kAUndoDeleteRange);
    project.SetATrackName(0, "Changed");
  }
  Kept Now() {
    Kept k;
    // Snapshot is taken first, before the counts and flags are read.
    k.bytes = Snapshot();
    k.songUndo = GetUndoCount(song);
    k.audioUndo = project.AUndoCount();
    k.instances = host.PluginCopyCount();
    k.copies = PrivateCopies();
    k.fileName = song.GetSongFileName();
    k.songModified = song.IsModified();
    k.audioModified = project.AudioModified();
    k.engineOpen = shared.EngineOpen();
    return k;
  }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Parent directories are created, so names such as "Songs/x.twf" work. A failed write is
    // reported but does not stop the test.
    const std::string path = home.File(name);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(test::WriteFile(path, AsText(bytes)));
    return path;
  }
};

TEST(SongFileNames, TheExtensionIsUpperCasedWithABackupsTildeDropped) {
  const struct {
    const char* name;
    const char* ext;
  } cases[] = {{"song.twf", ".TWF"}, {"/a/b/song.twf~", ".TWF"}, {"x.Kwf", ".KWF"}, {"x.rwf~", ".RWF"},
               {"tune.mid", ".MID"}, {"tune", ""},        {"/a.b/tune", ""},   {"a.tar.twf", ".TWF"}};
  // A trailing '~' is dropped and the extension is upper-cased. Only a dot after the last
  // separator counts, so "/a.b/tune" has none and "a.tar.twf" gives ".TWF".
  for (const auto& c : cases) EXPECT_EQ(SongFileExtension(c.name), c.ext) << c.name;
}

// The name is kept for combined files and for ".mid" in either case. It is dropped for ".kwf",
// ".RWF" and ".smf", even though ".smf" opens.
TEST_F(SongFiles, EachKindOpensByItsExtensionAndKeepsItsNameOnlyWhenSaveCanWriteItAgain) {
  OldProject p;
  p.name = "From File";
  p.tracks.push_back(OldTrack{});
  const std::vector<uint8_t> twf = Combined(p);
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    bool keepsName;
    const char* track;        // the MIDI track 3's name (nullptr: the track is there)
    const char* projectName;  // the audio side's
  } cases[] = {
      {"song.twf~", twf, true, "Combined", "From File"},
      {"Song.TWF", twf, true, "Combined", "From File"},
      {"take.kwf", BuildKwf(p), false, "", "From File"},
      {"seq.RWF", SequenceFile("Sequence"), false, "Sequence", "New Project"},
      {"tune.MID", MidiFile("Standard"), true, nullptr, "New Project"},
      {"tune.mid", MidiFile("Standard"), true, nullptr, "New Project"},
      {"tune.smf", MidiFile("Other"), false, nullptr, "New Project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a saved, named project with audio track 100 made, so the later
    // ATrackExists(100) check shows the open replaced the whole project, not just part of it.
    ASSERT_TRUE(SaveTwf(files, home.File("before.twf")));
    project.SetATrackName(100, "Before");
    const std::string path = Put(c.name, c.bytes);
    std::string error;
    ASSERT_TRUE(OpenSongFile(files, path, &error)) << error;
    // When the name is not kept the song has no file name, so a later save must ask for one.
    EXPECT_EQ(song.GetSongFileName(), c.keepsName ? path : "");
    if (c.track != nullptr) {
      EXPECT_EQ(song.GetTrackName(3), c.track);
    } else {
      EXPECT_GT(song.GetEventCount(), 0) << "the Standard MIDI File's note";
    }
    // Kinds without an audio half (sequence and MIDI files) come with a new project named "New
    // Project".
    EXPECT_EQ(project.GetProjectName(), c.projectName);
    EXPECT_FALSE(project.ATrackExists(100)) << "the project before is gone";
    // p's one track is expected back as audio track 3. Opens without an audio half leave no track
    // 3.
    EXPECT_EQ(project.ATrackExists(3), std::string(c.projectName) == "From File");
    // After every kind of open, neither half is modified, the song's undo is empty and the engine
    // is open again.
    EXPECT_FALSE(song.IsModified());
    EXPECT_FALSE(project.AudioModified());
    EXPECT_EQ(GetUndoCount(song), 0);
    EXPECT_TRUE(shared.EngineOpen());
  }
}

// The stored backslash folder does not exist here, so its last name, "Takes", is joined to the
// opened file's folder. The result is "Songs/Takes/" even though that folder was never created.
TEST_F(SongFiles, AStoredAudioFolderThatIsGoneIsLookedForBesideTheOpenedFile) {
  OldProject p;
  p.folder = "D:\\Old\\Takes\\";
  const std::string moved = Put("Songs/x.twf", Combined(p));
  ASSERT_TRUE(OpenSongFile(files, moved));
  EXPECT_EQ(project.GetAudioFolder(), home.File("Songs/Takes/"));

  // A folder that exists is kept, whichever separator it was stored with;
  // a folder the project names is saved with "/".
  fs::create_directories(home.File("Keep/Takes"));
  // An existing folder stored with backslashes still counts as existing and comes back with "/"
  // separators and a trailing "/".
  std::string stored = home.File("Keep/Takes");
  std::replace(stored.begin(), stored.end(), '/', '\\');
  p.folder = stored;
  ASSERT_TRUE(OpenSongFile(files, Put("Songs/y.twf", Combined(p))));
  EXPECT_EQ(project.GetAudioFolder(), home.File("Keep/Takes/"));
  // With a bare file name the opened file's folder is empty, so only the stored folder's last
  // name, "T/", is left.
  EXPECT_EQ(RepairedAudioFolder("", "/x/a.twf"), "") << "no folder: nothing to look for";
  EXPECT_EQ(RepairedAudioFolder("/gone/T/", "a.twf"), "T/");
}

// A stored plug-in that is not installed here, or is registered yet would
// not load, keeps its slot as stored (on, name, state block) with nothing
// loaded: it is named in one Load message, shown as not installed, carried
// through a copy of its track and an undo, and written back unchanged, so
// that where the plug-in is installed the saved song loads it with its state.
TEST_F(SongFiles, PlugInsThatAreNotInstalledKeepTheirSlotsAsStoredAndAreNamedInOneLoadMessage) {
  OldProject p;
  OldTrack t;
  t.slots[0].type = EFX_PLUGIN;
  t.slots[0].on = 1;
  t.slots[0].plugName = "MSyn|Missing Synth";
  t.slots[0].block = {1, 2, 3};
  t.slots[1].type = EFX_PLUGIN;
  t.slots[1].on = 0;
  t.slots[1].plugName = "TstGain|Test Gain";
  t.slots[1].block = {0, 0, 0x80, 0x3F, 4, 0, 0, 0, 1, 0, 0, 0};
  t.slots[2].type = EFX_PLUGIN;
  t.slots[2].on = 1;
  t.slots[2].plugName = "TstBroken|Broken Lib";  // registered, its library is gone
  t.slots[2].block = {9, 8, 7, 6};
  p.tracks.push_back(t);
  p.buses[3].slots[4].type = EFX_PLUGIN;
  p.buses[3].slots[4].plugName = "Gone Verb";  // a name without "|" is its own long name
  // Registered under a library path that does not exist, so the name is known but cannot load.
  host.AddPluginEntry(home.File("nowhere/Broken.tfx"), "TstBroken|Broken Lib", 0);
  const std::vector<uint8_t> stored = BuildKwf(p);
  ASSERT_TRUE(OpenSongFile(files, Put("missing.kwf", stored)));
  // Exactly one message is shown. It lists Missing Synth by the part after "|" and Gone Verb as
  // stored, and it does not name the registered but broken entry.
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0], "Load|Missing Synth is not found.\nGone Verb is not found.|0");

  // This Kept is a local type for one slot's expectation and hides the file-level Kept inside this
  // test.
  struct Kept {
    TEffectSlot slot;
    uint8_t on;
    const char* name;
    std::vector<uint8_t> block;
  };
  auto expectKept = [&](const std::vector<Kept>& cases) {
    for (const Kept& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.slot.EffectType, EFX_PLUGIN);
      EXPECT_EQ(c.slot.On, c.on);
      EXPECT_EQ(c.slot.Plug.Name.Str(), c.name);
      EXPECT_TRUE(PluginNotLoaded(c.slot.Plug));
      EXPECT_EQ(State(c.slot), c.block) << "the stored block is kept";
    }
  };
  // p.buses[3] reads back as bus -5, and its slot stored with no on flag stays off.
  expectKept({{TrackSlot(3, 0), 1, "MSyn|Missing Synth", {1, 2, 3}},
              {TrackSlot(3, 2), 1, "TstBroken|Broken Lib", {9, 8, 7, 6}},
              {BusSlot(-5, 4), 0, "Gone Verb", {}}});
  // Test Gain is registered, so it loads with its stored block. It is the only instance made,
  // which makes the instance count 1.
  const TEffectSlot gain = TrackSlot(3, 1);
  EXPECT_EQ(gain.EffectType, EFX_PLUGIN);
  EXPECT_EQ(gain.On, 0) << "a slot stored off stays off";
  EXPECT_FALSE(PluginNotLoaded(gain.Plug));
  EXPECT_EQ(State(gain), t.slots[1].block);
  EXPECT_EQ(host.PluginCopyCount(), 1);

  // Copied onto another track, cut, and the cut undone: the slots stay kept.
  AudioRegions& regions = project.Regions();
  // The selection is set so that only the named track is chosen for each step: track 3 is copied,
  // pasted onto track 7, then cut from 3, and the cut is undone.
  for (int u = 0; u < kAudioTrackCount; ++u) project.SetATrackSelected(u, u == 3);
  regions.CopyAudioTracks();
  for (int u = 0; u < kAudioTrackCount; ++u) project.SetATrackSelected(u, u == 7);
  regions.PasteAudioTracks();
  for (int u = 0; u < kAudioTrackCount; ++u) project.SetATrackSelected(u, u == 3);
  regions.CutAudioTracks();
  EXPECT_FALSE(project.ATrackExists(3));
  project.AudioUndoRedo(false);
  ASSERT_TRUE(project.ATrackExists(3));
  // Both the restored original and the pasted copy keep the unloaded slots with their stored
  // blocks.
  for (int track : {3, 7})
    expectKept({{TrackSlot(track, 0), 1, "MSyn|Missing Synth", {1, 2, 3}},
                {TrackSlot(track, 2), 1, "TstBroken|Broken Lib", {9, 8, 7, 6}}});

  // Saved here, the slots hold what was read.
  ASSERT_TRUE(SaveTwf(files, home.File("kept.twf")));
  // The selection is cleared before the reopen, so no track is selected going in.
  for (int u = 0; u < kAudioTrackCount; ++u) project.SetATrackSelected(u, false);
  shell.messages.clear();
  ASSERT_TRUE(OpenSongFile(files, home.File("kept.twf")));
  // The saved file again produces one Load message, because the same plug-ins are still missing.
  EXPECT_EQ(shell.messages.size(), 1u);
  expectKept({{TrackSlot(7, 0), 1, "MSyn|Missing Synth", {1, 2, 3}},
              {TrackSlot(3, 2), 1, "TstBroken|Broken Lib", {9, 8, 7, 6}},
              {BusSlot(-5, 4), 0, "Gone Verb", {}}});
  EXPECT_EQ(State(TrackSlot(7, 1)), t.slots[1].block);

  // Where the library is installed, the saved song loads it with its state.
  host.ClearPluginRegistry();
  Register("Gain", "TstGain|Test Gain");
  Register("Blob", "TstBroken|Broken Lib");
  ASSERT_TRUE(OpenSongFile(files, home.File("kept.twf")));
  const TEffectSlot loaded = TrackSlot(3, 2);
  EXPECT_FALSE(PluginNotLoaded(loaded.Plug));
  EXPECT_EQ(loaded.On, 1);
  EXPECT_EQ(State(loaded), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST_F(SongFiles, ALinkedSequenceFileIsReadIntoTheSongAndAMissingOneLeavesItNew) {
  // The sequence file sits in the same folder as the project that links it.
  Put("Old/linked.rwf", SequenceFile("Linked"));
  OldProject p;
  // An older project version that names a linked sequence file.
  p.version = 110;
  p.linked = "linked.rwf";
  p.timing.Tempo = 90;
  ASSERT_TRUE(OpenSongFile(files, Put("Old/old.kwf", BuildKwf(p))));
  EXPECT_EQ(song.GetTrackName(3), "Linked");
  EXPECT_EQ(song.GetTempo(), 90) << "the project's timing wins";
  const std::vector<uint8_t> again = Snapshot();
  // The second save writes a combined file with no link, and its size is checked against the
  // linked sequence plus the audio half.
  EXPECT_EQ(again.size(), SequenceFile("Linked").size() + 10116 + 0) << "saved again, nothing links any more";

  // A linked file that is not found does not refuse the open. The song is left new, without track
  // 3.
  p.linked = "D:\\Elsewhere\\gone.rwf";
  ASSERT_TRUE(OpenSongFile(files, Put("Old/other.kwf", BuildKwf(p))));
  EXPECT_FALSE(song.TrackExists(3));
}

// ---------------------------------------------------------------- damage

// A project with a bit of everything, its field boundaries marked.
OldProject DamageProject() {
  // Every section is made non-empty: two tracks, a Gain and a built-in effect, a Blob on a bus,
  // three events, two entries, a grouping preset, a mix and a stored scene. This way a cut can
  // fall inside each kind of record.
  OldProject p;
  OldTrack a;
  a.slot = 0;
  a.slots[0].on = 1;
  a.slots[0].type = EFX_PLUGIN;
  a.slots[0].plugName = "TstGain|Test Gain";
  a.slots[0].block = std::vector<uint8_t>(12, 1);
  a.slots[2].on = 1;
  a.slots[2].type = 0x0101;
  OldTrack b;
  b.slot = 3;
  p.tracks = {a, b};
  p.buses[8].slots[1].on = 1;
  p.buses[8].slots[1].type = EFX_PLUGIN;
  p.buses[8].slots[1].plugName = "TstBlob|Test Blob";
  p.buses[8].slots[1].block = {9, 8, 7, 6, 5};
  p.events = {{0, 0, 0, 0, 0}, {0, 5000, 0, kStopMarker, 0}, {3, 100, 0, 0x1000000 | 256, 1}};
  p.entries = {{"A", "REC0.WAF", 100, 16}, {"", "REC1.WAF", 300, 24}};
  p.midiFaders.current = "Now";
  p.midiFaders.presets = {"One"};
  p.liveMix.name = "Live";
  p.liveMix.strips = {{0x7477, 1, {{3, -5}, {2, 1}}}};
  p.storedMixes = {p.liveMix};
  p.sceneName = "Cur";
  p.scenes = {{"Stored", 0x10}};
  return p;
}

TEST_F(SongFiles, ADamagedFileIsRefusedAndLeavesSongProjectUndoPresetsAndInstancesAsTheyWere) {
  SetUpLoaded();
  const Kept before = Now();
  // The rich project holds four plug-in instances. A refused open must neither add any nor free
  // any.
  ASSERT_EQ(before.instances, 4);

  std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
  // Cut at every field boundary.
  std::vector<size_t> marks;
  // BuildKwf records each field boundary in marks, and 0 is added so an empty file is tried too.
  // Marks at or past the end are skipped, since those copies would be whole.
  const std::vector<uint8_t> whole = BuildKwf(DamageProject(), &marks);
  marks.insert(marks.begin(), 0);
  for (size_t m : marks) {
    if (m < whole.size()) damaged.emplace_back("cut at " + std::to_string(m), std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(m)));
  }
  // More than 300 cuts shows the boundaries were actually recorded, not that a handful of offsets
  // were tried.
  ASSERT_GT(damaged.size(), 300u);
  // Each copy starts from a valid DamageProject with exactly one change, so each refusal is due to
  // that one value.
  auto with = [&](const std::string& what, auto change) {
    OldProject p = DamageProject();
    change(p);
    damaged.emplace_back(what, BuildKwf(p));
  };
  with("slot 256", [](OldProject& p) { p.tracks[1].slot = 256; });
  with("slot -1", [](OldProject& p) { p.tracks[0].slot = -1; });
  // Track b is given slot 0, the same slot as track a.
  with("a slot given twice", [](OldProject& p) { p.tracks[1].slot = 0; });
  // Each count is tried as a negative value, as a value above the records actually written, and as
  // a far larger one.
  for (int32_t n : {-1, 257, 200}) with("track count " + std::to_string(n), [n](OldProject& p) { p.counts.tracks = n; });
  for (int32_t n : {-1, 4, 0x7FFFFFFF}) with("event count " + std::to_string(n), [n](OldProject& p) { p.counts.events = n; });
  for (int32_t n : {-1, 3, 1025}) with("entry count " + std::to_string(n), [n](OldProject& p) { p.counts.entries = n; });
  for (int32_t n : {-1, 2, 1000000}) with("grouping count " + std::to_string(n), [n](OldProject& p) { p.counts.midiFaders = n; });
  for (int32_t n : {-1, 2, 1000000}) with("mix count " + std::to_string(n), [n](OldProject& p) { p.counts.storedMixes = n; });
  for (int32_t n : {-1, 2, 0x10000000}) with("strip count " + std::to_string(n), [n](OldProject& p) { p.counts.strips = n; });
  for (int32_t n : {-1, 3, 0x10000000}) with("control count " + std::to_string(n), [n](OldProject& p) { p.counts.controls = n; });
  for (int32_t n : {-1, 2, 0x7FFFFFFF}) with("scene count " + std::to_string(n), [n](OldProject& p) { p.counts.scenes = n; });
  // The plug-in state size words say more bytes than follow, or a negative amount.
  with("a state size past the end", [](OldProject& p) { p.tracks[0].slots[0].sizeWord = 0x7FFFFFF0; });
  with("a state size past the file", [](OldProject& p) { p.buses[8].slots[1].sizeWord = 120000; });
  with("a negative state size", [](OldProject& p) { p.tracks[0].slots[0].sizeWord = -1; });
  // Level steps, sends and channel levels outside their ranges are refused, not clamped.
  with("volume step 257", [](OldProject& p) { p.tracks[1].volume = 257; });
  with("volume step -1", [](OldProject& p) { p.buses[2].volume = -1; });
  with("send step 300", [](OldProject& p) { p.tracks[0].sends[7] = 300; });
  with("bus send step -2", [](OldProject& p) { p.buses[0].sends[1] = -2; });
  with("channel level 999", [](OldProject& p) { p.tracks[0].params[12] = 999; });
  with("surround mode 4", [](OldProject& p) { p.surround[0] = 4; });
  with("surround mode -1", [](OldProject& p) { p.surround[0] = -1; });
  with("rate 0", [](OldProject& p) { p.rate = 0; });
  with("rate -44100", [](OldProject& p) { p.rate = -44100; });
  with("entry width 8", [](OldProject& p) { p.entries[1].bits = 8; });
  with("entry length -1", [](OldProject& p) { p.entries[0].bytes = -1; });
  with("event of track 256", [](OldProject& p) { p.events[2].track = 256; });
  with("event of track -1", [](OldProject& p) { p.events[0].track = -1; });
  with("fader group 17", [](OldProject& p) { p.midiFaders.groups[200] = 17; });
  // Versions below and above those the reader takes are both refused.
  with("version 99", [](OldProject& p) { p.version = 99; });
  with("version 123", [](OldProject& p) { p.version = 123; });
  with("a song timing index", [](OldProject& p) { p.timing.Transport.OffsetIndex = 3; });
  // Version 111 with a plug-in copied into slot 1.
  with("a plug-in in an old slot record", [](OldProject& p) {
    p.version = 111;
    p.tracks[0].slots[1] = p.tracks[0].slots[0];
  });
  {
    std::vector<uint8_t> bad = whole;
    // One byte of the leading magic is changed.
    bad[3] = 'G';
    damaged.emplace_back("magic", bad);
  }

  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    const std::string kwf = Put("damaged.kwf", bytes);
    std::string error;
    EXPECT_FALSE(OpenSongFile(files, kwf, &error));
    EXPECT_FALSE(error.empty());
    // Copies longer than four bytes and under 2000 are also tried behind a valid sequence half. A
    // refusal of the audio half must refuse the combined file too.
    if (bytes.size() > 4 && bytes.size() < 2000) {
      // As the second half of a combined file too.
      std::vector<uint8_t> twf = SequenceFile("Never");
      twf.insert(twf.end(), bytes.begin(), bytes.end());
      EXPECT_FALSE(OpenSongFile(files, Put("damaged.twf", twf)));
    }
    // The loop stops at the first failing copy, so one fault does not repeat for hundreds of
    // copies.
    if (HasFailure()) break;
  }
  // After all the copies, the state equals the one taken before them, and no message was shown.
  EXPECT_TRUE(Now() == before) << "nothing changed";
  EXPECT_TRUE(shell.messages.empty());
  // A damaged sequence half, a Standard MIDI File that is none, a file that
  // is not there.
  std::vector<uint8_t> twf = SequenceFile("Never");
  // The sequence half is damaged at byte 4, the MIDI file is a bare "MThd" and one byte, and the
  // last path does not exist. None may change anything either.
  twf[4] = 99;
  EXPECT_FALSE(OpenSongFile(files, Put("badseq.twf", twf)));
  EXPECT_FALSE(OpenSongFile(files, Put("nothing.mid", {'M', 'T', 'h', 'd', 0})));
  EXPECT_FALSE(OpenSongFile(files, home.File("not there.twf")));
  EXPECT_TRUE(Now() == before);
}

// ---------------------------------------------------------------- saves

TEST_F(SongFiles, ASaveThatFailsPartWayLeavesTheOldFileItsNameAndBothModifiedFlags) {
  SetUpLoaded();
  const std::string target = home.File("current.twf");
  const std::string old = test::ReadFile(target);
  ASSERT_FALSE(old.empty());
  // Saving to named.twf makes it the song's file name, and the edits that follow set both modified
  // flags again.
  ASSERT_TRUE(SaveTwf(files, home.File("named.twf")));
  project.SetATrackName(0, "Modified");
  song.SetTrackName(3, "Modified");
  ASSERT_TRUE(song.IsModified());
  ASSERT_TRUE(project.AudioModified());
  // After a failed save to target, the old file's bytes, the name named.twf and both modified
  // flags must all be untouched.
  auto check = [&](const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(test::ReadFile(target), old);
    EXPECT_EQ(song.GetSongFileName(), home.File("named.twf"));
    EXPECT_TRUE(song.IsModified());
    EXPECT_TRUE(project.AudioModified());
  };
  {
    // The limit lasts only for this block's scope, and the error text must say the file is too
    // large.
    test::FileSizeLimit full(150000);  // the file system fills in the audio half
    std::string error;
    EXPECT_FALSE(SaveTwf(files, target, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }
  check("the file size limit");
  const struct {
    SafeFileStep step;
    int error;
  } faults[] = {{SafeFileStep::kCreate, EROFS}, {SafeFileStep::kWrite, ENOSPC}, {SafeFileStep::kSync, EIO},
                {SafeFileStep::kRename, EIO}};
  for (const auto& f : faults) {
    // Each fault lasts one loop pass and makes the given step of the safe file write fail with
    // that errno.
    SafeFileFault fault(f.step, f.error);
    EXPECT_FALSE(SaveTwf(files, target));
    check("step " + std::to_string(static_cast<int>(f.step)));
  }
  // With no fault left, the save succeeds, takes target as the name and clears both flags.
  EXPECT_TRUE(SaveTwf(files, target));
  EXPECT_EQ(song.GetSongFileName(), target);
  EXPECT_FALSE(song.IsModified());
  EXPECT_FALSE(project.AudioModified());
}

// ---------------------------------------------------------------- new project

// A save while the wave editor previews a take of another rate in six
// channels between its own loop points writes the project's rate, surround
// mode and loop indexes, and the file opens again as the project was.
TEST_F(SongFiles, ASaveDuringThePreviewWritesTheProjectsOwnValues) {
  SetUpLoaded();
  // Surround mode 0 and loop indexes 11 and 12 are set first, so the values the preview changes
  // are known.
  project.SetSurroundMode(0);
  Transport& tr = sequencer.transport;
  tr.SetLoopStartIndex(11);
  tr.SetLoopEndIndex(12);
  const int32_t rate = project.GetSampleRate();
  // An 8-byte head followed by zeros, written as six takes for a six-channel preview.
  std::string take(8 + 2205 * 2, '\0');
  take[0] = static_cast<char>(0x22);  // 22050 Hz
  take[1] = static_cast<char>(0x56);
  for (int c = 0; c < 6; ++c) ASSERT_TRUE(test::WriteFile(home.File("p" + std::to_string(c) + ".WAF"), take));
  ASSERT_TRUE(project.Regions().EnterWaveEditPreview({"p0.WAF", "p1.WAF", "p2.WAF", "p3.WAF", "p4.WAF", "p5.WAF"}, 6));
  // The preview changes the project's sample rate and its loop start index, and the save must
  // still write the values from before.
  ASSERT_EQ(project.GetSampleRate(), 22050) << "the preview's rate";
  ASSERT_EQ(tr.GetLoopStartIndex(), 14);
  const std::string path = home.File("during.twf");
  std::string error;
  ASSERT_TRUE(SaveTwf(files, path, &error)) << error;
  // Saving does not leave the preview.
  EXPECT_TRUE(project.Regions().InPreview()) << "the save leaves the preview as it was";
  project.Regions().LeaveWaveEditPreview();
  // The reopened file has the rate, surround mode and loop indexes that were set before the
  // preview.
  ASSERT_TRUE(OpenSongFile(files, path, &error)) << error;
  EXPECT_EQ(project.GetSampleRate(), rate);
  EXPECT_EQ(project.GetSurroundMode(), 0);
  EXPECT_EQ(tr.GetLoopStartIndex(), 11);
  EXPECT_EQ(tr.GetLoopEndIndex(), 12);
}

TEST_F(SongFiles, ANewProjectLeavesThePreviewAndReopensTheEngineOnTheDefaults) {
  SetUpLoaded();
  // The clipboard holds a copy of track 0 with its Gain.
  project.SetATrackSelected(0, true);
  project.Regions().CopyAudioTracks();
  project.SetATrackSelected(0, false);
  // The wave editor previews a take.
  std::string take(8 + 4410 * 2, '\0');
  take[0] = static_cast<char>(0x44);
  take[1] = static_cast<char>(0xAC);
  ASSERT_TRUE(test::WriteFile(home.File("preview.WAF"), take));
  ASSERT_TRUE(project.Regions().EnterWaveEditPreview({"preview.WAF"}, 1));
  // While previewing, the engine plays the preview layer, not the live one.
  ASSERT_EQ(shared.AudioLayer.load(), kPreviewLayer);

  // NewProject must leave the preview, switch back to the live layer and open the engine again.
  NewProject(files);
  EXPECT_FALSE(project.Regions().InPreview());
  EXPECT_EQ(shared.AudioLayer.load(), kLiveLayer);
  EXPECT_TRUE(shared.EngineOpen()) << "opened again";
  EXPECT_EQ(project.GetProjectName(), "New Project");
  EXPECT_EQ(project.GetProjectComment(), "");
  EXPECT_EQ(project.GetAudioFolder(), "");
  EXPECT_EQ(project.GetSampleRate(), 44100);
  EXPECT_EQ(project.GetSurroundMode(), 1) << "the surround settings stay";
  for (int t = 0; t < kAudioTrackCount; ++t) EXPECT_FALSE(project.ATrackExists(t)) << t;
  EXPECT_EQ(project.GetAudioEventCount(), 0);
  EXPECT_EQ(project.GetAudioEntryCount(), 0);
  // Buses are reset to their default names and volume steps, and effect slots are emptied, shown
  // here on bus -8.
  EXPECT_EQ(project.GetBusName(0), "Bus - 1");
  EXPECT_EQ(project.GetBusVolume(0), 192);
  EXPECT_EQ(BusSlot(-8, 4).EffectType, EFX_NONE);
  EXPECT_EQ(project.ATrackSoloCount(), 0);
  EXPECT_EQ(project.GetArmedTrackCount(), 0);
  EXPECT_EQ(project.AUndoCount(), 0);
  EXPECT_EQ(project.GetSelectedATrackCount(), 0);
  EXPECT_EQ(song.GetSongTitle(), "New Song");
  EXPECT_FALSE(song.TrackExists(3));
  EXPECT_EQ(song.GetSongFileName(), "");
  EXPECT_FALSE(song.IsModified());
  EXPECT_FALSE(project.AudioModified());
  EXPECT_EQ(midiFaders.PresetCount(), 0);
  EXPECT_EQ(audioFaders.PresetCount(), 0);
  EXPECT_EQ(engine.GetSCMixers()->PresetCount(), 0);
  EXPECT_EQ(sequencer.scenes.Count(), 0);
  EXPECT_EQ(engine.Takes().Recorder().TakeNumber(), 0);
  // The project's instances are gone; the clipboard keeps its own.
  EXPECT_EQ(host.PluginCopyCount(), 1);
  EXPECT_EQ(PrivateCopies().size(), 1u);
  // The clipboard's copied track still has its plug-in loaded after the new project.
  EXPECT_EQ(project.Layer(kClipboardLayer).Track(0)->Slots[0].Plug.Loaded, 1);
}

}  // namespace
}  // namespace tw
