#include "audio/peak_cache_project.h"

#include "platform/os/cp932.h"

namespace tw {

std::string TAudioProjectPeakSource::AudioFolder() const { return project_.GetAudioFolder(); }

int TAudioProjectPeakSource::AudioEntryCount() const { return project_.GetAudioEntryCount(); }

std::string TAudioProjectPeakSource::AudioEntryFileName(int index) const {
  if (index < 0 || index >= project_.GetAudioEntryCount()) return {};
  return Cp932ToUtf8(project_.GetAudioEntry(index).FileName.View());
}

}  // namespace tw
