// A game folder with the system screens' pictures and an event script, 60 frames a second at effect speed
// 1, and frames of the main game's system-screen states driven by the hovered hit area and the actions.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_text.h"
#include "engine/scenes/scene_util.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/media/sound.h"
#include "engine/media/sound_manager.h"
#include "engine/shell/services/dbg.h"
#include "platform/sound/sound.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/engine/system_pictures.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"

namespace scenetest {

struct Actions {
    int32_t hover = -1;
    bool decide = false, cancel = false, pageUp = false, pageDown = false;
};

// The system screens' effects heard from the sound device: each effect number is a tone of its own in the
// game folder's "se" archive, played through the memory sound sink; Heard() renders what the mixer made
// since the last call and names the effects whose tones are in it.
class EffectEar {
  public:
    EffectEar(const std::string& gameDir, std::map<int32_t, double> tones) : tones_(std::move(tones)) {
        tk::SoundMembers se;
        for (const auto& [number, hz] : tones_) {
            char name[32];
            std::snprintf(name, sizeof name, "SE_%04d.wav", number);
            se.push_back(
                {name, tk::WavePcm(1, kRate, 16, tk::Pcm16Bytes(tk::ToneSamples(0.1, kRate, 1, hz)))});
        }
        ok_ = tk::WriteSoundPak(gameDir, "se", se) && tk::WriteSoundPak(gameDir, "bgm", {}) &&
              tk::WriteSoundPak(gameDir, "voice", {});
        plat::sound::SetMemorySinkForTests(true);
        AVG_InitSound();
        ok_ = ok_ && SND_Manager() != nullptr;
    }
    ~EffectEar() {
        AVG_ReleaseSound();
        plat::sound::SetMemorySinkForTests(false);
    }
    bool Ok() const { return ok_; }
    std::set<int32_t> Heard() {
        const std::vector<int16_t> out = SND_Manager()->Device()->Render(kRate / 10);
        std::set<int32_t> heard;
        const size_t n = out.size() / 2;
        double total = 0;
        for (size_t i = 0; i < n; i++) total += double(out[2 * i]) * out[2 * i];
        if (n == 0 || total / double(n) < 100.0 * 100.0) return heard;
        for (const auto& [number, hz] : tones_) {
            double re = 0, im = 0;
            for (size_t i = 0; i < n; i++) {
                const double phase = 2.0 * M_PI * hz * double(i) / kRate;
                re += out[2 * i] * std::cos(phase);
                im -= out[2 * i] * std::sin(phase);
            }
            if (2.0 * (re * re + im * im) / double(n) / total > 0.1) heard.insert(number);
        }
        return heard;
    }

  private:
    static constexpr int kRate = 48000;
    std::map<int32_t, double> tones_;
    bool ok_ = false;
};

class SystemScreenTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ResetEngineFrame();
        SysConfig.wait = 1;
        dir_ = std::make_unique<tk::TempGameDir>("orr-sys");
        static const auto pictures = tk::SystemScreenPictures();
        for (const auto& [name, bytes] : pictures) ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
        ASSERT_TRUE(dir_->MakeDir("game/sdt"));
        const tk::SdtBuilder b = tk::WaitingScript();
        ASSERT_TRUE(b.WriteFile(dir_->Join("game/sdt/EV_0301MORNING.sdt")));
        Reset();
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    // No script running, the game's flags, modes, events and system screen at their start (through the
    // modules' own resets), the message window ready and no input: where each case of a test starts.
    static void Reset() {
        APP_StopScript();
        APP_SetScriptActive(0);
        LNG_ResetMachineForTests();
        AVG_ResetModesForTests();
        SCN_ResetMapForTests();
        SCN_ResetGameForTests();
        SYS_ClearAllHitAreas();
        SYS_SetHitPage(0);
        MES_ClearAll();
        MES_Init();
        DBG_ResetWarningOnceForTests();
        plat::host::ClearBoxScript();
        NoInput();
    }
    static void NoInput() {
        GameInput = GameInputT{};
        MouseState.hitId = -1;
    }
    static void Press(const Actions& a) {
        NoInput();
        MouseState.active = 1;
        MouseState.hitId = int16_t(a.hover);
        GameInput.decide = a.decide;
        GameInput.cancel = a.cancel;
        GameInput.pageUp = a.pageUp;
        GameInput.pageDown = a.pageDown;
    }
    // A waiting event on 3/1 with its script loaded, as the menu key meets it.
    static void RunningEvent() {
        LNG_BindContext(&MainContext);
        ASSERT_TRUE(LNG_LoadScript("EV_0301MORNING.sdt"));
        LNG_RunFrame(&MainContext);
        APP_SetScriptActive(1);
        ModeTable[0].mode = ModeTable[0].next = 1;
        ScriptFlags[0] = 3;
        ScriptFlags[1] = 1;
    }
    // Opens a system screen over the running event (kind 0 the menu, 1-3 the lists and the side option).
    static void Open(int32_t kind) {
        SCN_OpenSystemScreen(kind);
        SCN_CommitGameModes();
    }
    // One frame of main-game states 4-7 with these actions.
    static void Frame(const Actions& a = {}) {
        Press(a);
        SCN_RunSystemMenu();
        SCN_CommitGameModes();
        NoInput();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; i++) Frame();
    }
    std::string SlotBytes(int32_t slot) const {
        char name[32];
        SCN_SlotFileName(slot, name, sizeof name);
        return dir_->ReadFile(std::string("game/") + name);
    }

    std::unique_ptr<tk::TempGameDir> dir_;
};

} // namespace scenetest
