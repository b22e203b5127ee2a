// The three sound archives ("bgm.PAK", "voice.PAK", "se.PAK") as tests, fuzz seeds and the demo folder use
// them: members by name, written with the PAK writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tk {

using SoundMembers = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Writes folder/name.PAK with the members (stored, so that they can stream). True on success.
bool WriteSoundPak(const std::string& folder, const std::string& name, const SoundMembers& members);

// The demo's sound data: bgm (BGM_000_a/BGM_000_b intro and loop, BGM_010 plain), voice
// (K010301000_002001.ogg), se (effects 8025, 9012, 9014, 9104, 9107, 9108). True when all three were written.
bool WriteDemoSoundPaks(const std::string& folder);

} // namespace tk
