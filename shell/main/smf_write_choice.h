#pragma once
// What the SMF export's options dialog (WindowKind::SmfWriteDialog) answers
// after OK: the form the registry makes implements this.

namespace tw {

class SmfWriteChoice {
 public:
  virtual ~SmfWriteChoice() = default;
  // 0 or 1.
  virtual int SmfFormat() const = 0;
  // The resolution divisor: the file's division is 960 / divisor.
  virtual int SmfDivisor() const = 0;
};

}  // namespace tw
