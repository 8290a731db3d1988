#include "roadnet/code18.h"

#include <cstdlib>

namespace kvr {

double Code18DTextToDouble(const char *text) {
    if (text == nullptr) return Int64ToCode18D(0);
    // strtoll already saturates and gives 0 without digits.
    return Int64ToCode18D(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
}

}  // namespace kvr
