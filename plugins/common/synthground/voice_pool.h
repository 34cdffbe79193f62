#pragma once
// The voices of a synth library, made at start-up so that a note-on on the
// audio side never allocates. Sounding voices are kept in the order of their
// note-ons; a note-on finding no free voice is dropped whole (its note-off then
// finds nothing of it).

#include <cstdint>
#include <memory>

namespace tw {

template <class Voice>
class TVoicePool {
 public:
  static constexpr int kDefaultVoices = 256;

  explicit TVoicePool(int capacity = kDefaultVoices)
      : capacity_(capacity),
        voices_(new Voice[static_cast<size_t>(capacity)]),
        active_(new Voice*[static_cast<size_t>(capacity)]),
        free_(new Voice*[static_cast<size_t>(capacity)]) {
    for (int i = 0; i < capacity_; ++i) free_[i] = &voices_[capacity_ - 1 - i];
    freeCount_ = capacity_;
  }
  TVoicePool(const TVoicePool&) = delete;
  TVoicePool& operator=(const TVoicePool&) = delete;

  int Capacity() const { return capacity_; }
  int Count() const { return count_; }
  Voice& operator[](int index) { return *active_[index]; }

  // A free voice appended to the sounding ones (as it was left: the caller
  // resets it), or null when all are in use.
  Voice* Add() {
    if (freeCount_ == 0) return nullptr;
    Voice* v = free_[--freeCount_];
    active_[count_++] = v;
    return v;
  }
  // Frees the voice at index; the later ones move up, keeping their order.
  void RemoveAt(int index) {
    Voice* v = active_[index];
    for (int i = index + 1; i < count_; ++i) active_[i - 1] = active_[i];
    --count_;
    free_[freeCount_++] = v;
  }
  void Clear() {
    while (count_ > 0) RemoveAt(count_ - 1);
  }

 private:
  int capacity_;
  std::unique_ptr<Voice[]> voices_;
  std::unique_ptr<Voice*[]> active_;
  std::unique_ptr<Voice*[]> free_;
  int count_ = 0;
  int freeCount_ = 0;
};

}  // namespace tw
