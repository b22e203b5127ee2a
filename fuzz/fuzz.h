// Shared declarations for the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The seed corpus of a target, built by testkit.
std::vector<std::vector<uint8_t>> FuzzSeeds();
