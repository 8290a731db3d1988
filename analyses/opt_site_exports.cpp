// The optimal-site exports: the count of combinations, the confirmation before a
// run, and the run.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/opt_site.h"
#include "analyses/opt_site_combination.h"
#include "utility/export_guard.h"

extern "C" {

// Each export runs its body inside weq::Guarded under its own function name; this one passes -1 as
// the second argument, while the three below pass 0.
int32_t KVR_DIS_CountCombination(int32_t n, int32_t r) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return kvr::anl::CountCombination(n, r); });
}

int32_t KVR_DIS_VerifyCombinationEx(HWND hWnd, int32_t nSite, int32_t nFixSite, int32_t nSelect, int32_t nUser) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::VerifyCombination(hWnd, nSite, nFixSite, nSelect, nUser);
    });
}

// The form without fixed sites is the same check as the Ex form, with nFixSite set to 0.
int32_t KVR_DIS_VerifyCombination(HWND hWnd, int32_t nSite, int32_t nSelect, int32_t nUser) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::VerifyCombination(hWnd, nSite, 0, nSelect, nUser);
    });
}

// Runs the whole optimal-site calculation, and returns whatever kvr::anl::CalcOptSite returns
// through the guard.
int32_t KVR_DIS_CalcOptSite(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::anl::CalcOptSite(hWnd); });
}

}  // extern "C"
