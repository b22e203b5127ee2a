// Four kinds of data the packed archives hold, made from a seed, for checking and timing the LZSS decoder:
// a photograph (smooth shading with grain), a screenshot (flat panels, frames and text strokes), picture
// rows (flat runs of colour with some noise) and text (script lines in double-byte characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

enum class LzssCorpus { kPhoto, kScreenshot, kPictureRows, kText };
constexpr LzssCorpus kLzssCorpora[] = {LzssCorpus::kPhoto, LzssCorpus::kScreenshot, LzssCorpus::kPictureRows,
                                       LzssCorpus::kText};

// About `bytes` bytes of the kind (the pictures are whole rows).
std::vector<uint8_t> MakeLzssCorpus(LzssCorpus kind, size_t bytes, uint32_t seed = 1);
const char* LzssCorpusName(LzssCorpus kind);

} // namespace tk
