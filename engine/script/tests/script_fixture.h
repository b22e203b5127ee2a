// Shared helpers of the script machine's tests: a context built straight from assembled code, and the
// warning boxes and debug lines a run produced. The fixtures start from tk::ResetScene, which puts back every
// module the machine reaches.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/lng.h"
#include "platform/host/host.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/engine/sdt_builder.h"

namespace scripttest {

// A test that builds its own context, over the machine as a new game finds it.
class FreshMachine : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
};

// Puts the builder's code and block table into the context and starts block 0 (or leaves it loaded).
inline void Install(LangContext& ctx, const tk::SdtBuilder& b, bool start = true) {
    LNG_ResetContext(&ctx);
    std::vector<uint8_t> file = b.Build();
    const auto& code = b.Code();
    ctx.code = new uint8_t[code.size() + 1]();
    if (!code.empty()) std::memcpy(ctx.code, code.data(), code.size());
    ctx.code_size = int32_t(code.size());
    for (int i = 0; i < kLangBlockCount; i++) ctx.blocks[i] = tk::GetI32(file, 8 + 4 * i);
    ctx.state = 0;
    if (start) LNG_StartBlock(&ctx, 0);
    LNG_BindContext(&ctx);
}

inline std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& r : plat::host::TakeBoxRecords()) out.push_back(r.text);
    return out;
}

inline std::vector<uint8_t> I32Bytes(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace scripttest
