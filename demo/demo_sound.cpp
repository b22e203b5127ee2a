// The demo's sound archives: the music piece (an intro and the loop part that follows it for ever), the
// friend's voice line, and the short effects the message window, the menus and the dialogs play.
#include <cstdio>
#include <exception>
#include <vector>

#include "demo/demo.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/wave_writer.h"

bool DEMO_WriteSound(const std::string& root) {
    try {
        char voice[32];
        std::snprintf(voice, sizeof voice, "%04d_%03d.ogg", kDemoVoiceNumber, kDemoCharacter);
        char intro[32], loop[32];
        std::snprintf(intro, sizeof intro, "BGM_%03d_a.ogg", kDemoMusic);
        std::snprintf(loop, sizeof loop, "BGM_%03d_b.ogg", kDemoMusic);
        // Mono: one tone on both sides. Whole numbers of periods, so the loop joins without a click.
        // The gallery's music: one tone, intro and loop alike.
        char galleryIntro[32], galleryLoop[32];
        std::snprintf(galleryIntro, sizeof galleryIntro, "BGM_%03d_a.ogg", kDemoGalleryMusic);
        std::snprintf(galleryLoop, sizeof galleryLoop, "BGM_%03d_b.ogg", kDemoGalleryMusic);
        const tk::SoundMembers bgm = {
            {intro, tk::OggTone(kDemoIntroSeconds, kDemoSoundRate, 1, kDemoIntroHz, 0.25f, 1)},
            {loop, tk::OggTone(kDemoLoopSeconds, kDemoSoundRate, 1, kDemoLoopHz, 0.25f, 2)},
            {galleryIntro, tk::OggTone(1.0, kDemoSoundRate, 1, 392.0, 0.25f, 4)},
            {galleryLoop, tk::OggTone(2.0, kDemoSoundRate, 1, 392.0, 0.25f, 5)}};
        // Her line, also under the name the volume dialog's voice test plays (character 1, line 2 of script
        // 10301000).
        const std::vector<uint8_t> line =
            tk::OggTone(kDemoVoiceSeconds, kDemoSoundRate, 1, kDemoVoiceHz, 0.4f, 3);
        const tk::SoundMembers voices = {{voice, line}, {"K010301000_002001.ogg", line}};
        // Page turns and buttons (9012, 9104), the system menu (9002), choosing and deciding (9108, 9014),
        // cancelling (9107), the map (9015), the title's new game (9111) and the sample of the sound-volume
        // dialog (8025).
        const struct {
            int number;
            double seconds, hz;
        } effects[] = {{8025, 0.4, 880},  {9002, 0.2, 740},   {9012, 0.15, 660},
                       {9014, 0.2, 990},  {9015, 0.2, 820},   {9104, 0.1, 1320},
                       {9107, 0.1, 1100}, {9108, 0.08, 1500}, {9111, 0.3, 587}};
        tk::SoundMembers se;
        for (const auto& e : effects) {
            char name[32];
            std::snprintf(name, sizeof name, "SE_%04d.wav", e.number);
            se.push_back(
                {name, tk::WavePcm(1, 22050, 16,
                                   tk::Pcm16Bytes(tk::ToneSamples(e.seconds, 22050, 1, e.hz, 6000)))});
        }
        if (tk::WriteSoundPak(root, "bgm", bgm) && tk::WriteSoundPak(root, "voice", voices) &&
            tk::WriteSoundPak(root, "se", se))
            return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
    std::fprintf(stderr, "make_demo: cannot write the sound archives in %s\n", root.c_str());
    return false;
}
