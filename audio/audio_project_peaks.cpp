/*
 * Lets the peak cache read an audio project's folder and entry count, and its entry file names
 * converted from code page 932 to UTF-8.
 */
#include "audio/audio_project_peaks.h"

#include "platform/os/cp932.h"

namespace tw {

std::string AudioProjectPeakSource::AudioFolder() const { return project_.GetAudioFolder(); }

int AudioProjectPeakSource::AudioEntryCount() const { return project_.GetAudioEntryCount(); }

std::string AudioProjectPeakSource::AudioEntryFileName(int index) const {
  if (index < 0 || index >= project_.GetAudioEntryCount()) return {};
  return Cp932ToUtf8(project_.GetAudioEntry(index).FileName.View());
}

}  // namespace tw
