// Shared set-up of the sprite and animation tests: a game folder with a graphics folder, small sprite
// images and ".ani" files made by the testkit writer.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "platform/host/host.h"
#include "platform/system/files.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace spritetest {

class SpriteTest : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        FIL_ResetLookupSteps();
        IMG_SetGrpDir("grp");
        ASSERT_TRUE(plat::CreateDirectory("grp"));
        DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& b) {
        ASSERT_TRUE(game_.WriteFile("game/grp/" + name, b));
    }
    // A 4 x 4 8-bit picture of index 1 = (b, g, r).
    void Image8(const std::string& name, uint8_t b = 100, uint8_t g = 100, uint8_t r = 100) {
        tk::BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.bits = 8;
        s.palette.assign(1024, 0);
        s.palette[4] = b;
        s.palette[5] = g;
        s.palette[6] = r;
        s.pixels.assign(16, 1);
        Put(name, tk::BuildBmp(s));
    }
    void Image24(const std::string& name) {
        tk::BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.pixels.assign(48, 90);
        Put(name, tk::BuildBmp(s));
    }
    // Two patterns (part keys 100 and 101, images 0 and 1) and one animation of the given ops.
    static tk::AniSpec TwoPatterns(std::vector<tk::AniOp> ops,
                                   std::vector<std::string> images = {"a.bmp", "a.bmp"}) {
        tk::AniSpec s;
        for (int i = 0; i < 2; ++i) {
            tk::AniPattern p;
            tk::AniPart q;
            q.image = uint8_t(i);
            q.key = 100 + i;
            p.parts.push_back(q);
            s.patterns.push_back(p);
        }
        tk::AniSeq a;
        a.ops = std::move(ops);
        s.animations.push_back(a);
        s.images = std::move(images);
        return s;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }
    tk::TempGameDir game_;
};

} // namespace spritetest
