#pragma once
// Serves the peak cache from an audio project: its audio folder and the take
// files of the live layer's entries. The entry names are stored as code page
// 932 bytes; the peak cache works on file-system paths (UTF-8).

#include "audio/audio_project.h"
#include "audio/peak_cache.h"

namespace tw {

class AudioProjectPeakSource : public PeakCacheProject {
 public:
  explicit AudioProjectPeakSource(const AudioProject& project) : project_(project) {}

  std::string AudioFolder() const override;
  int AudioEntryCount() const override;
  std::string AudioEntryFileName(int index) const override;

 private:
  const AudioProject& project_;
};

}  // namespace tw
