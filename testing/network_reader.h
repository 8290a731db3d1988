// Reads a built network folder back into the links of the expected-graph form and
// checks the invariants that tie its files together.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/netgen.h"

namespace kvr::netgen {

struct DecodedNetwork {
    int64_t nodes = 0;
    int64_t links = 0;
    std::vector<ExpectedLink> graph;    // sorted
    std::vector<std::string> problems;  // empty when every invariant holds
};

DecodedNetwork DecodeNetwork(const std::string &folder, int32_t code_length);

// A whole file as records of T; false when it is missing or not a whole number of records.
template <class T>
bool ReadRecords(const std::string &path, std::vector<T> *out);

}  // namespace kvr::netgen

namespace kvr::netgen {

template <class T>
bool ReadRecords(const std::string &path, std::vector<T> *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() % sizeof(T) != 0) return false;
    out->resize(bytes.size() / sizeof(T));
    if (!bytes.empty()) std::memcpy(out->data(), bytes.data(), bytes.size());
    return true;
}

}  // namespace kvr::netgen
