// The guard every exported function body runs in, so that no exception crosses
// into the host: one that escapes the body becomes the export's failure value and
// a line in the library's module log naming the export.
//
//   int32_t KVR_X(LibObject *lpDs) {
//       return weq::Guarded(__func__, 0, [&]() -> int32_t { ... });
//   }
//   void KVR_Y(LibObject *lpDs) {
//       weq::Guarded(__func__, weq::kNoResult, [&] { ... });
//   }
#pragma once

#include <exception>
#include <type_traits>

namespace weq {

// The failure value of an export that returns nothing.
struct NoResult {};
inline constexpr NoResult kNoResult{};

// Writes "Exception in <export>: <what>" to the calling library's module log.
void LogEscapedException(const char *export_name, const char *what) noexcept;

template <class Failure, class Body>
auto Guarded(const char *export_name, Failure failure, Body &&body) noexcept -> decltype(body()) {
    using Result = decltype(body());
    try {
        return body();
    } catch (const std::exception &e) {
        LogEscapedException(export_name, e.what());
    } catch (...) {
        LogEscapedException(export_name, "an exception of no standard type");
    }
    if constexpr (std::is_void_v<Result>) {
        static_assert(std::is_same_v<Failure, NoResult>, "an export of no result fails with kNoResult");
    } else {
        return static_cast<Result>(failure);
    }
}

}  // namespace weq
