/*
 * Registers the wave editor's window with the program's window registry.
 */
#include "audioedit/audioedit_windows.h"
#include "audioedit/wave/wave_editor.h"

namespace tw {

void RegisterWaveEditorWindows(WindowRegistry& windows) { RegisterWaveEditorWindow(windows); }

}  // namespace tw
