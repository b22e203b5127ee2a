// The picture commands run through the real dispatcher against the scene modules: the records those
// modules keep after each frame show what the commands asked for, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scn.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/mode.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_game.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

// A sprite file of one empty pattern and 64 animations (areas play the animation of their own number).
tk::ImageBytes SpriteFile() {
    tk::AniSpec s;
    s.patterns.resize(1);
    tk::AniSeq a;
    a.ops = {tk::Show(0, 2), tk::End()};
    s.animations.assign(64, a);
    return tk::BuildAni(s);
}

using tk::SdtBuilder;
using tk::SdtVal;

constexpr int32_t kWaitLength = 4; // the Wait 0 behind each installed command

tk::ImageBytes SmallBmp() {
    tk::BmpSpec s;
    s.width = 8;
    s.height = 8;
    s.bits = 24;
    s.pixels.assign(8 * 8 * 3, 90);
    return tk::BuildBmp(s);
}
tk::ImageBytes SmallTga() {
    tk::TgaSpec s;
    s.width = 8;
    s.height = 8;
    s.bits = 24;
    s.pixels.assign(8 * 8 * 3, 90);
    return tk::BuildTga(s);
}

class SceneCommands : public scenetest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        ScriptFlags[0] = 5; // a month without seasonal places
        ScriptFlags[1] = 1;
    }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        tk::ResetScene();
        dir_.reset();
        SceneTest::TearDown();
    }
    // Installs one command by name followed by a Wait 0 as block 0; returns the command's length.
    int32_t Install(const std::string& name, const std::vector<SdtVal>& args) {
        SdtBuilder b;
        b.StartBlock(0);
        b.Cmd(name, args);
        const int32_t length = b.Here();
        b.Wait(0);
        scripttest::Install(ctx, b);
        return length;
    }
    // One frame of the script; returns the debug lines it printed.
    std::string Frame() {
        plat::ScopedDebugCapture capture;
        LNG_RunFrame(&ctx);
        return capture.Text();
    }
    void File(const std::string& path, const tk::ImageBytes& bytes) {
        ASSERT_TRUE(dir_->WriteFile("game/" + path, bytes));
    }

    LangContext ctx;
    std::unique_ptr<tk::TempGameDir> dir_;
};

// Picture numbers and the frames the changes take: the two-frame forms prepare in one frame and set the
// picture in the next, the one-step forms do both at once.
TEST_F(SceneCommands, BackgroundCommandsBuildThePictureNumberAndTakeTheirFrames) {
    File("bak/b012003.bmp", SmallBmp());
    File("bak/b012000.bmp", SmallBmp());
    File("grp/v000052.tga", SmallTga());
    File("grp/h000052.tga", SmallTga());
    struct Row {
        const char* command;
        std::vector<SdtVal> args;
        int32_t framesToShow; // 2: prepared in frame 1, set in frame 2
        int32_t number, kind;
    };
    // The second row leaves the variant out: it adds nothing.
    const Row rows[] = {
        {"B", {-1, 12, 3}, 2, 123, 0},         {"B", {-1, 12}, 2, 120, 0},
        {"BT", {-1, 12, 3}, 1, 123, 0},        {"BC", {-1, 12, 3}, 2, 123, 0},
        {"BCT", {-1, 12, 3}, 1, 123, 0},       {"BR", {-1, 12, 3, 77}, 2, 123, 0},
        {"BF", {-1, 12, 3, 0, 77}, 2, 123, 0}, {"V", {-1, 5, 2}, 2, 52, 1},
        {"H", {-1, 5, 2}, 2, 52, 2},           {"VT", {-1, 5, 2}, 1, 52, 1},
        {"HT", {-1, 5, 2}, 1, 52, 2},          {"SetBack", {123, -1}, 1, 123, 0},
        {"SetCg", {52, -1}, 1, 52, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        SceneBack = BackState{};
        FrameResync = 0;
        const int32_t length = Install(r.command, r.args);
        if (r.framesToShow == 2) {
            Frame();
            EXPECT_EQ(FrameResync, 1); // the change was prepared
            EXPECT_EQ(SceneBack.shown, 0);
            EXPECT_EQ(ctx.pc, 0);
        }
        Frame();
        EXPECT_EQ(SceneBack.shown, 1);
        EXPECT_EQ(SceneBack.number, r.number);
        EXPECT_EQ(SceneBack.kind, r.kind);
        EXPECT_EQ(ctx.pc, length);
        EXPECT_EQ(OpFlags[ctx.code[0] | ctx.code[1] << 8], 0);
    }
}

TEST_F(SceneCommands, PlaceMinusOneClearsTheStage) {
    struct Row {
        const char* command;
        int frames;
    } rows[] = {{"B", 2}, {"BT", 1}}; // "BT" asks for -10, which clears as -1 does
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        DSP_SetPrimGraphic(5, 4, 0, 1, 1);
        SceneBack.shown = 1;
        SceneBack.number = 40;
        const int32_t length = Install(r.command, {-1, -1});
        for (int i = 0; i < r.frames; i++) Frame();
        EXPECT_EQ(DSP_IsGraphic(5), 0);
        EXPECT_EQ(SceneBack.shown, 0);
        EXPECT_EQ(ctx.pc, length);
    }
}

TEST_F(SceneCommands, TransitionKeepsTheChangeWaitingUntilItEnds) {
    File("bak/b012003.bmp", SmallBmp());
    const int32_t length = Install("B", {0, 12, 3, 4});
    Frame();
    Frame();
    EXPECT_EQ(SceneTrans.active, 1);
    EXPECT_EQ(SceneTrans.frames, 4);
    EXPECT_EQ(SceneTrans.param, 128); // the omitted softness
    int frames = 2;
    while (ctx.pc != length && frames < 100) {
        BAK_UpdateEffects();
        Frame();
        frames++;
    }
    EXPECT_EQ(ctx.pc, length);
    EXPECT_GT(frames, 3);
    EXPECT_EQ(OpFlags[64], 0);
}

TEST_F(SceneCommands, GetBackTakesTwoDispatches) {
    SceneBack.number = 7;
    const int32_t length = Install("GetBack", {});
    Frame();
    EXPECT_EQ(FrameResync, 1);
    EXPECT_EQ(SceneBack.number, 7);
    EXPECT_EQ(ctx.pc, 0);
    Frame();
    EXPECT_EQ(SceneBack.number, -1); // the screen is the background now
    EXPECT_EQ(ctx.pc, length);
}

TEST_F(SceneCommands, FadeWithNoWaitGoesOnAtOnceAndOtherwiseWaitsForTheFade) {
    for (int32_t noWait : {1, 0}) {
        SCOPED_TRACE(noWait);
        BAK_SetBackColor(0, 0, 0);
        SceneFade.active = 0;
        const int32_t length = Install("SetBackFadeIn", {30, noWait});
        Frame();
        EXPECT_EQ(SceneFade.active, 1);
        EXPECT_EQ(ctx.pc, noWait ? length : 0);
        int frames = 1;
        while (ctx.pc != length && frames < 200) {
            BAK_UpdateFade();
            Frame();
            frames++;
        }
        EXPECT_EQ(ctx.pc, length);
        EXPECT_EQ(OpFlags[182], 0);
        if (!noWait) {
            EXPECT_EQ(SceneFade.active, 0);
            EXPECT_GE(frames, 30);
        }
    }
}

TEST_F(SceneCommands, SetBmpBrightClampsRedAndLetsGreenAndBlueFollowIt) {
    struct Row {
        std::vector<SdtVal> args;
        int32_t r, g, b;
    } rows[] = {
        {{5, 300}, 255, 255, 255},
        {{5, -7, 20}, 0, 20, 0},
        {{5, 40, 50, 60}, 40, 50, 60},
    };
    for (const Row& row : rows) {
        Install("SetBmpBright", row.args);
        Frame();
        const SetBmpSlot& s = SetBmpSlots[5];
        EXPECT_EQ(s.r, row.r);
        EXPECT_EQ(s.g, row.g);
        EXPECT_EQ(s.b, row.b);
    }
}

TEST_F(SceneCommands, SetBmpFormatFollowsTheScreenDepth) {
    File("grp/pic.bmp", SmallBmp());
    struct Row {
        int32_t depth, format, want;
    } rows[] = {
        {24, 2, 3},             // a 32-bit image
        {16, 2, 1},             // a 16-bit image on a 16-bit screen
        {24, 1, 2},             // the screen's own
        {16, 1, 1}, {24, 0, 0}, // 8-bit palette
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.depth) + " " + std::to_string(r.format));
        CompositionDepth = r.depth;
        Install("SetBmp", {3, r.format, "pic.bmp", 20, -1, "", -1, -1, ""});
        Frame();
        const SetBmpSlot& s = SetBmpSlots[3];
        EXPECT_EQ(s.used, 1);
        EXPECT_EQ(s.format, r.want);
        EXPECT_EQ(s.toneLevel, 256);
        EXPECT_STREQ(s.folder, "grp");
    }
}

TEST_F(SceneCommands, ModeWordsAreBuiltFromLevelAndMode) {
    Install("SetBmpParam", {4, 3, 200});
    Frame();
    EXPECT_EQ(SetBmpSlots[4].mode, 200 << 16 | 3);
    Install("SetBmpParam", {4, 5}); // level omitted: 0
    Frame();
    EXPECT_EQ(SetBmpSlots[4].mode, 5);
    Install("SetBmpParam", {4, 1, -2}); // a negative level is the word's high half
    Frame();
    EXPECT_EQ(uint32_t(SetBmpSlots[4].mode), 0xFFFE0001u);

    File("grp/tb01000.ani", SpriteFile());
    Install("SetChipBack", {1, 0, 0, 0, 0});
    Frame();
    Install("SetChipParts", {0, 0, 0, 64, 64, 0, 1, 100, 0, 0, 0, 11, 12});
    Frame();
    ASSERT_NE(ChipPartMap[0], 255);
    EXPECT_EQ(ChipParts[ChipPartMap[0]].mode, 12 << 16 | 11);
}

TEST_F(SceneCommands, SetMatrixKeepsTheLowHalfSignExtended) {
    struct Row {
        int32_t value, stored;
    } rows[] = {{0x1FFFF, -1}, {0x10032, 50}, {1, 1}, {-32768, -32768}, {0x8000, -32768}};
    for (const Row& r : rows) {
        Install("SetMatrix", {r.value});
        Frame();
        EXPECT_EQ(MatrixValue, r.stored) << r.value;
    }
}

// Kind 3 only records the character for the next background, so no picture is needed.
TEST_F(SceneCommands, CharacterCommandsDefaultAndReorderTheirArguments) {
    Install("SetChar", {2, 1, -1, 3, 2});
    Frame();
    int32_t i = CHR_FindChar(2);
    ASSERT_LT(i, CHR_SLOTS);
    EXPECT_EQ(CharSlots[i].locate, 1); // omitted locate
    EXPECT_EQ(CharSlots[i].kind, 3);   // kind comes before layer in the script
    EXPECT_EQ(CharSlots[i].layer, 2);
    EXPECT_EQ(CharSlots[i].bright, 128);
    EXPECT_EQ(CharSlots[i].alpha, 256);

    CharSlots[i].locate = 4;
    Install("C", {2, 5, -1, 3});
    Frame();
    EXPECT_EQ(CharSlots[i].locate, 4); // stays where it stands
    EXPECT_EQ(CharSlots[i].pose, 5);

    Install("C", {7, 1, -1, 3}); // not shown: locate 1
    Frame();
    i = CHR_FindChar(7);
    ASSERT_LT(i, CHR_SLOTS);
    EXPECT_EQ(CharSlots[i].locate, 1);

    Install("CW", {7, 2, -1, 1});
    Frame();
    EXPECT_EQ(CharSlots[i].locate, 1);
    EXPECT_EQ(CharSlots[i].layer, 1);
    EXPECT_EQ(CharSlots[i].frames, -1);

    Install("C", {7, 3, 2, -2}); // -2 asks for kind -1
    Frame();
    EXPECT_EQ(CharSlots[i].kind, -1);
    EXPECT_EQ(CharSlots[i].locate, 2);
}

TEST_F(SceneCommands, WaveCommandsPassOrRewriteTheirValues) {
    struct Row {
        const char* command;
        std::vector<SdtVal> args;
        int32_t strength, frames, kind;
    } rows[] = {
        {"SetWavEffect", {64, 10, 2}, 128, 30, 0},
        {"SetWavEffect", {-5, 1, 0}, 128, 30, 0},
        {"WE", {64, 10, 2}, 64, 10, 2},
        {"WE", {64, 10}, 64, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        Wave = WaveState{};
        LNG_ClearOpFlags(); // the row before is still waiting
        Install(r.command, r.args);
        Frame();
        EXPECT_EQ(Wave.active, 1);
        EXPECT_EQ(Wave.targetStrength, r.strength);
        EXPECT_EQ(Wave.frames, r.frames);
        EXPECT_EQ(Wave.kind, r.kind);
        EXPECT_EQ(OpFlags[ctx.code[0] | ctx.code[1] << 8], 1); // waiting for the wave
    }
    Wave = WaveState{};
    LNG_ClearOpFlags();
    Install("SetWavEffect", {0, 0, 0}); // zeros stay: strength 0 at once
    Frame();
    EXPECT_EQ(Wave.targetStrength, 0);
    EXPECT_EQ(Wave.frames, 1);
}

// Chip character 100 does not exist, so each call the commands make leaves its name on the debug output.
TEST_F(SceneCommands, AnimationWaitsBreakTheLoopAsTheirThroughArgumentSays) {
    const std::string through = "CHR_ThroughChipCharAni: chip character 100 is not 0-99\n";
    struct Row {
        const char* command;
        std::vector<SdtVal> args;
        bool breaks;
        const char* startCall;
    } rows[] = {
        {"WaitChipCharRepeat", {100}, false, "CHR_StartChipCharRepeatWait"},
        {"WaitChipCharRepeat", {100, 0}, false, "CHR_StartChipCharRepeatWait"},
        {"WaitChipCharRepeat", {100, 1}, true, "CHR_StartChipCharRepeatWait"},
        {"WaitChipCharAni", {100}, true, "CHR_GetChipCharAniState"},
        {"WaitChipCharAni", {100, 0}, false, "CHR_GetChipCharAniState"},
        {"WaitChipCharAniLoop", {100}, true, "CHR_StartChipCharAniLoopWait"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.args.size()));
        const int32_t length = Install(r.command, r.args);
        const std::string text = Frame();
        EXPECT_EQ(text.find(through) != std::string::npos, r.breaks) << text;
        EXPECT_NE(text.find(std::string(r.startCall) + ": chip character 100"), std::string::npos) << text;
        EXPECT_EQ(ctx.pc, length); // nothing to wait for on a character that does not exist
    }
}

TEST_F(SceneCommands, ChipWaitsHoldUntilTheirTestClears) {
    const int32_t length = Install("WaitChipScroll", {});
    Chip.scrollKind = 4; // a steady scroll speed
    Frame();
    Frame();
    EXPECT_EQ(ctx.pc, 0);
    Chip.scrollKind = 0;
    Frame();
    EXPECT_EQ(ctx.pc, length);
}

// A jump by frames 0 during a steady scroll ends it, so the wait behind it goes on.
TEST_F(SceneCommands, AJumpByLetsTheScrollWaitGoOn) {
    const int32_t length = Install("WaitChipScroll", {});
    CHR_SetChipScrollSpeed(200, 0, 0);
    Frame();
    EXPECT_EQ(ctx.pc, 0);
    CHR_SetChipScroll2(100, 0, 0, 0);
    Frame();
    EXPECT_EQ(ctx.pc, length);
}

// The drop effect is asked again on every dispatch: a start frame, one drop a frame while the count lasts,
// and the frame that clears them.
TEST_F(SceneCommands, SetPotaPotaCallsOnEveryDispatchUntilTheDropsEnd) {
    struct Row {
        std::vector<SdtVal> args;
        int32_t framesToAdvance;
    } rows[] = {{{}, 129}, {{2, 5, 4}, 5}}; // the default count is 128
    for (const Row& r : rows) {
        SCOPED_TRACE(r.framesToAdvance);
        const int32_t length = Install("SetPotaPota", r.args);
        int32_t frames = 0;
        int32_t mostDrops = 0;
        while (ctx.pc != length && frames < 300) {
            Frame();
            frames++;
            mostDrops = std::max(mostDrops, ChipDropState.made);
        }
        EXPECT_EQ(frames, r.framesToAdvance);
        EXPECT_EQ(mostDrops, r.framesToAdvance - 2);
        EXPECT_EQ(ChipDropState.state, 0);
    }
}

// The chip character's file number goes to the loader as its decimal text, and the position comes back in
// the two registers.
TEST_F(SceneCommands, ChipCharacterCommandsReachTheCharacterAndFillTheRegisters) {
    File("grp/tc0300012.ani", SpriteFile());
    SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetChipBack", {1, 0, 0, 0, 0});
    b.Cmd("SetChipChar", {3, 12, 10, 20, 0, 0});
    b.Cmd("SetChipCharMove", {3, 50, 60, 0});
    b.Cmd("GetChipCharMove", {3, SdtVal::Reg(5), SdtVal::Reg(6)});
    b.Cmd("SetChipCharMoveSpeed", {3, 250, -100, 0});
    b.Cmd("GetChipCharMoveSpeed", {3, SdtVal::Reg(7), SdtVal::Reg(8)});
    b.Wait(0);
    scripttest::Install(ctx, b);
    Frame();
    ASSERT_NE(ChipCharMap[3], 255);
    EXPECT_EQ(ChipChars[ChipCharMap[3]].used, 1);
    EXPECT_EQ(ctx.reg[5], 50);
    EXPECT_EQ(ctx.reg[6], 60);
    EXPECT_EQ(ctx.reg[7], 2); // hundredths of a pixel a frame, truncated
    EXPECT_EQ(ctx.reg[8], -1);
}

TEST_F(SceneCommands, AviCommandsActOnTheChannelOfTheLastSetAvi) {
    SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetAvi", {2, 5, 0, 0, "m.avi"});
    b.Cmd("WaitAvi");
    const int32_t waitEnd = b.Here();
    b.Cmd("ResetAvi");
    const int32_t end = b.Here();
    b.Wait(0);
    scripttest::Install(ctx, b);
    AviLayers[0].playing = 7;
    Frame(); // SetAvi goes on within the frame; WaitAvi ends it
    EXPECT_EQ(LangAviChannel, 2);
    EXPECT_EQ(AviLayers[2].used, 1);
    EXPECT_EQ(AviLayers[2].slot, 5);
    EXPECT_EQ(ctx.pc, waitEnd); // the stand-in movie never plays, so the wait is over
    Frame();
    EXPECT_EQ(AviLayers[2].used, 0);
    EXPECT_EQ(AviLayers[0].playing, 7); // channel 0 was never asked
    EXPECT_EQ(ctx.pc, end + kWaitLength);
}

TEST_F(SceneCommands, RowsWithNothingToDoOnlyAdvance) {
    struct Row {
        const char* command;
        std::vector<SdtVal> args;
    } rows[] = {
        {"VIB", {1, 2, 3}},  {"SetBmp4Bmp", {1, 2, 3, 4}}, {"SetAviFull", {}},
        {"WaitAviFull", {}}, {"WaitBackCScope", {}},
    };
    for (const Row& r : rows) {
        const int32_t length = Install(r.command, r.args);
        EXPECT_EQ(Frame(), "") << r.command; // a row not built would print its name
        // A row that lets the frame go on has run the Wait behind it too.
        const int32_t opcode = ctx.code[0] | ctx.code[1] << 8;
        EXPECT_EQ(ctx.pc, length + (LNG_GetSignature(opcode)->cont ? kWaitLength : 0)) << r.command;
    }
}

// The scene game's start script under the main game's frames: each step of the picture it builds shows in
// the scene records, in order, and the petals and the lens flare never run at once.
TEST_F(SceneCommands, SceneGameBuildsItsPictureStepByStep) {
    std::string error;
    ASSERT_TRUE(tk::WriteSceneGame(dir_->GameDir(), &error)) << error;
    LNG_SetScriptArchive("sdt");
    for (auto& e : ModeTable) e = ModeEntry{};
    LNG_ResetContext(&ctx);
    ASSERT_TRUE(LNG_LoadSdt(tk::kSceneGameScript, &ctx));
    ASSERT_TRUE(LNG_StartBlock(&ctx, 0));
    // The frame of the first sighting of each step, -1 while not seen.
    struct Step {
        const char* what;
        int frame = -1;
    };
    Step first{"first background"}, wipe{"rule wipe"}, second{"second background"}, slide{"slide"},
        overlay{"overlay"}, petals{"petals"}, flare{"lens flare"}, shake{"shake"};
    auto see = [](Step& s, bool now, int frame) {
        if (now && s.frame < 0) s.frame = frame;
    };
    int32_t slideFrom = 0, slideTo = 0;
    bool together = false;
    for (int frame = 0; frame < 1500; frame++) {
        // As the engine's frame: the script's first turn comes after the main game's start.
        const int32_t state = frame == 0 ? ctx.state : LNG_RunFrame(&ctx);
        SCN_RunMainGame(state);
        see(first, SceneBack.shown && SceneBack.number == tk::kSceneFirstBack, frame);
        see(wipe, SceneTrans.active && SceneTrans.kind == uint32_t(tk::kSceneRuleWipe), frame);
        see(second, SceneBack.number == tk::kSceneSecondBack && !SceneTrans.active, frame);
        const int32_t c = CHR_FindChar(tk::kSceneCharacter);
        if (c < CHR_SLOTS && CharSlots[c].state == 1) {
            if (slide.frame < 0) slideFrom = Gr(76 + c).corner[0].x; // the slot's graphic
            see(slide, true, frame);
        }
        if (c < CHR_SLOTS && slide.frame >= 0 && CharSlots[c].state == 0) slideTo = CharSlots[c].locate;
        see(overlay, SetBmpSlots[tk::kSceneOverlaySlot].used && DSP_IsGraphic(523), frame);
        see(petals, Weather.active && Weather.spawned > 0, frame);
        see(flare, LensFlare.active && Gr(224).visible, frame);
        see(shake, SceneShake.active != 0, frame);
        together = together || (Weather.active && LensFlare.active);
        if (const char* dir = std::getenv("ORR_SCENE_FRAMES"); dir && frame % 30 == 0)
            Compose("scene_game_" + std::to_string(frame));
    }
    const Step* order[] = {&first, &wipe, &second, &slide, &overlay, &petals, &flare, &shake};
    for (size_t i = 0; i < std::size(order); i++) {
        EXPECT_GE(order[i]->frame, 0) << order[i]->what;
        if (i > 0) {
            EXPECT_GT(order[i]->frame, order[i - 1]->frame) << order[i]->what;
        }
    }
    EXPECT_LT(slideFrom, 0); // came in from the left
    EXPECT_EQ(slideTo, 1);
    EXPECT_FALSE(together);
    EXPECT_EQ(Gr(523).corner[0].x, 20); // (16, 16) in script space
    EXPECT_EQ(Gr(523).corner[0].y, 21);
    // The shake is over and the script rests in its closing loop.
    EXPECT_EQ(SceneShake.active, 0);
    EXPECT_EQ(OpFlags[84], 0);
    EXPECT_EQ(ctx.state, LNG_STATE_RUNNING);
}

} // namespace
