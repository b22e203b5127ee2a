// Palette pictures kept as their 24-bit colours between draws, for the vector rows below AVX-512, where a
// colour looked up costs a table load a pixel: a picture drawn again takes its colours from here.
//
// A kept picture holds, for every pixel, the index its colour was looked up from, so the rows compare the
// picture's indexes with these as they read them and look again only a step whose indexes changed (see
// KeptDraw in engine/blit/onto24/kept_rows.h); the palette the colours came from is compared whole at every
// draw. So whatever changed in the picture since its last draw, the colours used are the ones its palette
// gives now. A picture is kept from its second draw in a row with the same palette (a palette changing at
// each draw, as in a fade, keeps nothing), 4 bytes a pixel: at most kFbKeptPictures of them, each at most a
// quarter of kFbKeptBytes and kFbKeptBytes in all, the one drawn longest ago given up first. Each thread
// keeps its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/blit/palsrc.h"
#include "engine/shell/services/test_reset.h"

constexpr int32_t kFbKeptPictures = 8;
constexpr int64_t kFbKeptBytes = int64_t(32) << 20;

struct FbKeptPicture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t palette[1024] = {};
    std::vector<uint8_t> index;  // a pixel's index when its colour was looked up
    std::vector<uint8_t> colour; // B, G, R of each pixel
    uint64_t drawn = 0;          // when it was last drawn, in draws of this thread
};

// The kept colours of s's picture for s's palette, or nullptr when it is not kept (yet): the caller then
// looks its colours up itself. A picture starts kept with all its colours looked up; the colours are those
// of the indexes kept beside them, which the caller compares with the picture's before it uses them.
FbKeptPicture* DRW_KeptPicture(const PaletteSource& s);

// Puts this thread's kept pictures away.
SYS_TEST_RESET(SYS_RESET_BLIT + 20, DRW_ResetKeptPictures);
