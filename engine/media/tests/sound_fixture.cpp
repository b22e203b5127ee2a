/*
 * Starts and stops the engine's sound around a test and records what its hooks report. SetUp must
 * run before Start, because the hooks and the memory sink have to be in place when the sound is
 * initialised. Everything captured goes into one static record, which the hook lambdas reach
 * without a capture.
 */
#include "sound_fixture.h"

#include "testkit/engine/scene_reset.h"

namespace soundtest {

Captured& Hooked() {
    static Captured c;
    return c;
}

void SoundFixture::SetUp() {
    tk::ResetScene();
    Hooked() = Captured();
    SND_Hooks().isSkipping = [] { return Hooked().skipping; };
    SND_Hooks().setBacklogVoice = [](int32_t s, int32_t l, int32_t c, int32_t v) {
        Hooked().backlog.push_back({s, l, c, v});
    };
    SND_Hooks().defaultName = [] { return Hooked().defaultName; };
    SND_Hooks().soundLog = [](const char* line) { Hooked().log.push_back(line); };
    SND_Hooks().scriptName = [] { return "test.sdt"; };
    plat::sound::SetMemorySinkForTests(true);
}

void SoundFixture::Start(const tk::SoundMembers& bgm, const tk::SoundMembers& voice,
                         const tk::SoundMembers& se) {
    const std::string d = dir_.GameDir();
    if (!bgm.empty()) {
        ASSERT_TRUE(tk::WriteSoundPak(d, "bgm", bgm));
    }
    if (!voice.empty()) {
        ASSERT_TRUE(tk::WriteSoundPak(d, "voice", voice));
    }
    if (!se.empty()) {
        ASSERT_TRUE(tk::WriteSoundPak(d, "se", se));
    }
    AVG_InitSound();
    // Set before the checks that follow, so TearDown still releases the sound when one of them
    // fails.
    started_ = true;
    ASSERT_NE(nullptr, SND_Manager());
    ASSERT_EQ(1, SND_Manager()->ready);
}

void SoundFixture::TearDown() {
    if (started_) AVG_ReleaseSound();
    plat::sound::SetMemorySinkForTests(false);
    tk::ResetScene();
}

std::vector<std::string> SoundFixture::Boxes() {
    std::vector<std::string> out;
    // Taking the records also removes them, so a second call returns only newer boxes.
    for (const auto& r : plat::host::TakeBoxRecords()) out.push_back(r.text);
    return out;
}

} // namespace soundtest
