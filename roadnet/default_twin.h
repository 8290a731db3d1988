// The body of a default-object export (KVR_*): its object function run on the
// default object, made on first use; the row's failure value when none can be had.
//
//   int32_t KVR_DDIJ_X(double code) { return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_X, code); }
#pragma once

#include <type_traits>

#include "roadnet/default_object.h"
#include "utility/export_guard.h"

namespace kvr {

template <class Failure, class Result, class... Params, class... Args>
Result OnDefaultObject(const char *export_name, Failure failure, Result (*function)(LibObject *, Params...),
                       Args &&...args) {
    return weq::Guarded(export_name, failure, [&]() -> Result {
        LibObject *object = TakeDefaultObject();
        if (object == nullptr) {
            if constexpr (std::is_void_v<Result>) {
                return;
            } else {
                return static_cast<Result>(failure);
            }
        }
        return function(object, static_cast<Params>(args)...);
    });
}

}  // namespace kvr

// The twin of KVR50_<name> on the default object, as one row: (result, name,
// failure value without a default object, parameters less the object,
// arguments), e.g.
//   KVR_DEFAULT_TWIN(int32_t, DDIJ_X, 0, (double code), (code))
#define KVR_DEFAULT_TWIN(result, name, failure, params, args) \
    result KVR_##name params { return kvr::OnDefaultObject(__func__, failure, KVR50_##name KVR_FORWARDED args); }
// The same over a body of its own instead of KVR50_<name>: (result, name,
// failure, parameters less the object, body, arguments). The body takes the
// default object just taken as alive, e.g. a getter that a host calls once per
// node and whose object export would ask the object registry again.
#define KVR_DEFAULT_TWIN_OVER(result, name, failure, params, body, args) \
    result KVR_##name params { return kvr::OnDefaultObject(__func__, failure, body KVR_FORWARDED args); }
#define KVR_FORWARDED(...) __VA_OPT__(, ) __VA_ARGS__
