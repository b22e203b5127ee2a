/*
 * Synthesizes short tones as Ogg or WAV members and packs them into archives through PakBuilder.
 * WriteDemoSoundPaks builds all three member lists in memory first, then hands each to
 * WriteSoundPak, which adds the members in list order and writes the file.
 */
#include "testkit/engine/sound_paks.h"

#include <cstdio>

#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/pak_builder.h"
#include "testkit/platform/wave_writer.h"

namespace tk {

bool WriteSoundPak(const std::string& folder, const std::string& name, const SoundMembers& members) {
    PakBuilder b;
    for (const auto& m : members) b.Add(m.first, m.second);
    return b.WriteTo(folder + "/" + name + ".PAK");
}

bool WriteDemoSoundPaks(const std::string& folder) {
    SoundMembers bgm = {{"BGM_000_a.ogg", OggTone(2.0, 44100, 2, 330.0, 0.3f, 1)},
                        {"BGM_000_b.ogg", OggTone(4.0, 44100, 2, 440.0, 0.3f, 2)},
                        {"BGM_010.ogg", OggTone(3.0, 44100, 2, 523.25, 0.3f, 3)}};
    SoundMembers voice = {{"K010301000_002001.ogg", OggTone(1.5, 22050, 1, 220.0, 0.4f, 4)}};
    SoundMembers se;
    const struct {
        int number;
        double seconds, hz;
    } effects[] = {{8025, 0.4, 880},  {9012, 0.15, 660}, {9014, 0.2, 990},
                   {9104, 0.1, 1320}, {9107, 0.1, 1100}, {9108, 0.08, 1500}};
    for (const auto& e : effects) {
        char name[32];
        std::snprintf(name, sizeof name, "SE_%04d.wav", e.number);
        // Rate and channel count are given to both the samples and the WAV header; if they
        // differed, pitch and length would change in playback.
        se.push_back({name, WavePcm(1, 22050, 16, Pcm16Bytes(ToneSamples(e.seconds, 22050, 1, e.hz, 6000)))});
    }
    // Stops at the first failure, so the archives after it are not written.
    return WriteSoundPak(folder, "bgm", bgm) && WriteSoundPak(folder, "voice", voice) &&
           WriteSoundPak(folder, "se", se);
}

} // namespace tk
