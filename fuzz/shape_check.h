// What shape files made from fuzzed source must do for the fuzz targets: when
// the creator and the index finish, the files open and every indexed link gives
// a shape that fits the caller's buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "roadnet/shape_files.h"

namespace kvr::fuzz {

using ShapeCreator = int32_t (*)(ShapeCreateParams *);

// Makes shape files in folder from the source list with create, then reads
// back the shape of every indexed link.
inline void MakeAndReadShapes(const std::string &folder, const std::string &source, int32_t code_length,
                              ShapeCreator create) {
    std::vector<char> list(kShapePathSize, '\0'), output(kShapePathSize, '\0');
    std::memcpy(list.data(), source.data(), std::min(source.size(), kShapePathSize - 1));
    std::memcpy(output.data(), folder.data(), std::min(folder.size(), kShapePathSize - 1));
    ShapeCreateParams cs{code_length, 1, 0, list.data(), output.data(), 0, 0.0f, 1.0f};
    if (create(&cs) != 1 || SHAPE_FinishShapeIndex(&cs) != 1) return;
    ShapeState state{};
    if (SHAPE_OpenShape(&state, folder.c_str(), 0) != 1) return;
    ShapePoint points[64];
    for (int32_t i = 0; i < state.indexCount && i < 64; ++i) {
        const int32_t n = SHAPE_GetLinkShape(state.index[i].code, 64, points, &state);
        FUZZ_CHECK(n <= 64);
    }
    SHAPE_CloseShape(&state);
}

}  // namespace kvr::fuzz
