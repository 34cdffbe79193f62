#include "plugins/common/effectlib/log_table.h"

#include <cmath>

namespace tw::plug {

TLogTable::TLogTable() {
  // Four decades of level; decade d covers 10^-d down to 10^-(d+1).
  for (int d = 0; d < 4; ++d) {
    const double top = std::pow(10.0, 2 + d);  // 100, 1000, 10000, 100000
    for (int j = 0; j <= 90; ++j) t_[90 * d + j] = static_cast<float>(6.0 * std::log2((100.0 - j) / top));
  }
  for (int k = 0; k <= 288; ++k) t_[kGainBase + k] = static_cast<float>(std::exp2((k - 192) / 6.0));
}

const TLogTable& SharedLogTable() {
  static const TLogTable table;
  return table;
}

}  // namespace tw::plug
