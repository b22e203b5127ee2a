/*
 * Keeps ten-place score lists for each mode, level and character, plus an overall list for each
 * mode and level. The character lists are the real data: only they are saved, and RebuildOverall
 * derives the overall list from them after defaults, an insert or a load. Lists run from the
 * highest score down, which ranking, inserting and merging all rely on. Load and Serialise must
 * agree on the record layout and the list order.
 */
#include "minigame/game/play/ranking.h"

#include <algorithm>
#include <cstring>

#include "minigame/framework/bytes.h"
#include "minigame/framework/file.h"
#include "minigame/framework/tables.h"

namespace {

bool ValidModeLevel(int mode, int level) {
    return mode >= 0 && mode <= 1 && level >= 0 && level <= 2;
}
bool ValidCharacter(int c) {
    return c >= 0 && c <= 9;
}

// Gives the place a score would take, or 0 for none. Equal scores count as ahead: 500 against 900,
// 500 and 300 gives place 3. Ten entries at or above the score leave no place.
int RankIn(const std::vector<CRankingEntry>& list, int32_t score) {
    if (list.empty()) return 1;
    if (score < list.back().score) return 0;
    int count = 0;
    for (const CRankingEntry& e : list)
        if (e.score >= score) ++count;
    return count <= 9 ? count + 1 : 0;
}

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(ReadLe32(p));
}
// Writes the low byte first, matching ReadLe32: 0x01020304 goes out as 04 03 02 01. The unsigned
// copy keeps the shifts well defined for negative values.
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

} // namespace

CRanking::CRanking() {
    SetDefaults();
}

void CRanking::SetDefaults() {
    for (int mode = 0; mode < 2; ++mode) {
        for (int level = 0; level < 3; ++level) {
            for (int c = 0; c < 10; ++c) {
                auto& list = characterLists[ListNumber(mode, level, c)];
                list.clear();
                list.reserve(10);
                for (int n = 0; n < 10; ++n) {
                    // The level is not part of the index, so all three levels start with the same
                    // scores. Mode 1, character 2, n 3 reads entry 123.
                    const RankingDefault& d = DefaultRankingTable[(mode * 10 + c) * 10 + n];
                    list.push_back({d.first, d.name, d.second});
                }
            }
            RebuildOverall(mode, level);
        }
    }
}

void CRanking::RebuildOverall(int mode, int level) {
    if (!ValidModeLevel(mode, level)) return;
    auto& overall = overallLists[mode * 3 + level];
    // Character 0's list is the starting point and the others are merged in order, so on equal
    // scores the lower character number stays ahead.
    overall = characterLists[ListNumber(mode, level, 0)];
    for (int c = 1; c < 10; ++c) {
        const auto& list = characterLists[ListNumber(mode, level, c)];
        // Both lists fall in score, so the search for the next entry goes on from the last place
        // and need not start over.
        size_t at = 0;
        for (const CRankingEntry& e : list) {
            // Before the first strictly lower score: ties keep the entry that was there first.
            while (at < overall.size() && overall[at].score >= e.score) ++at;
            // No place is left for this entry, and the ones after it score no higher, so the rest
            // of the list can be skipped.
            if (at >= overall.size()) break;
            overall.insert(overall.begin() + static_cast<std::ptrdiff_t>(at), e);
            // Dropping the last entry after each insert keeps the list at its length.
            overall.pop_back();
            ++at;
        }
    }
}

int CRanking::GetRank(int mode, int level, int32_t score) const {
    // -1 means bad arguments, while 0 from RankIn means the score has no place.
    if (!ValidModeLevel(mode, level)) return -1;
    return RankIn(overallLists[mode * 3 + level], score);
}

int CRanking::GetCharacterRank(int mode, int level, int32_t score, int character) const {
    if (!ValidModeLevel(mode, level) || !ValidCharacter(character)) return -1;
    return RankIn(characterLists[ListNumber(mode, level, character)], score);
}

int CRanking::Insert(int mode, int level, int32_t score, const std::string& name, int character) {
    if (!ValidModeLevel(mode, level) || !ValidCharacter(character)) return -1;
    auto& list = characterLists[ListNumber(mode, level, character)];
    // A score below the last place changes nothing, so the overall list needs no rebuild.
    if (!list.empty() && score < list.back().score) return 0;
    int count = 0;
    for (auto it = list.begin(); it != list.end(); ++it, ++count) {
        if (it->score < score) {
            // The new entry goes before the first strictly lower score, so an older equal score
            // keeps its place. The name is cut to the eight bytes a saved record holds. The insert
            // may invalidate the iterator, so the loop must end here.
            list.insert(it, {score, name.substr(0, 8), character});
            list.pop_back();
            break;
        }
    }
    RebuildOverall(mode, level);
    return count + 1;
}

// Places count from 1, the best. The pointer leads into the list itself, so it should not be kept
// across an Insert, Load or SetDefaults.
const CRankingEntry* CRanking::Overall(int mode, int level, int n) const {
    if (!ValidModeLevel(mode, level) || n < 1 || n > 10) return nullptr;
    const auto& list = overallLists[mode * 3 + level];
    return size_t(n) <= list.size() ? &list[size_t(n - 1)] : nullptr;
}

const CRankingEntry* CRanking::OfCharacter(int mode, int level, int character, int n) const {
    if (!ValidModeLevel(mode, level) || !ValidCharacter(character) || n < 1 || n > 10) return nullptr;
    const auto& list = characterLists[ListNumber(mode, level, character)];
    return size_t(n) <= list.size() ? &list[size_t(n - 1)] : nullptr;
}

int CRanking::GetEntry(int mode, int level, int n, CRankingEntry* out) const {
    const CRankingEntry* e = Overall(mode, level, n);
    if (!e) return -1;
    // out is written only on success and may be null when the caller just wants to know whether
    // the place is filled.
    if (out) *out = *e;
    return 0;
}
int32_t CRanking::GetScore(int mode, int level, int n) const {
    const CRankingEntry* e = Overall(mode, level, n);
    return e ? e->score : -1;
}
int CRanking::GetName(int mode, int level, int n, std::string* out) const {
    const CRankingEntry* e = Overall(mode, level, n);
    if (!e) return -1;
    if (out) *out = e->name;
    return 0;
}
int32_t CRanking::GetCharacter(int mode, int level, int n) const {
    const CRankingEntry* e = Overall(mode, level, n);
    return e ? e->character : -1;
}
int CRanking::GetCharacterEntry(int mode, int level, int character, int n, CRankingEntry* out) const {
    const CRankingEntry* e = OfCharacter(mode, level, character, n);
    if (!e) return -1;
    if (out) *out = *e;
    return 0;
}
int32_t CRanking::GetCharacterScore(int mode, int level, int character, int n) const {
    const CRankingEntry* e = OfCharacter(mode, level, character, n);
    return e ? e->score : -1;
}
int CRanking::GetCharacterName(int mode, int level, int character, int n, std::string* out) const {
    const CRankingEntry* e = OfCharacter(mode, level, character, n);
    if (!e) return -1;
    if (out) *out = e->name;
    return 0;
}

int CRanking::Load(const std::string& path) {
    CFile file;
    // The size must match exactly, because the loops below walk a fixed number of records without
    // checking for the end.
    if (file.Open(path) != 0 || file.GetSize() != kFileSize) {
        SetDefaults();
        return -1;
    }
    const uint8_t* p = file.GetData();
    for (int list = 0; list < 60; ++list) {
        auto& entries = characterLists[list];
        entries.clear();
        const int ownCharacter = list % 10;
        for (int n = 0; n < 10; ++n, p += kRecordSize) {
            CRankingEntry e;
            e.score = Int32At(p);
            for (int i = 0; i < 8; ++i)
                if (p[4 + i] != 0) e.name.push_back(static_cast<char>(p[4 + i]));
            // The character follows 4 bytes of score and 8 of name. Zero bytes in the name were
            // skipped, but spaces stay, so a name saved as "AB" comes back padded to eight
            // characters.
            e.character = Int32At(p + 12);
            // The character indexes the ranking screen's pictures: one outside 0..9 takes the list's own.
            if (!ValidCharacter(e.character)) e.character = ownCharacter;
            entries.push_back(std::move(e));
        }
        // Character 9 closes a group of ten, so the overall list can now be built: list 49 gives
        // mode 1, level 1.
        if (ownCharacter == 9) RebuildOverall(list / 30, (list / 10) % 3);
    }
    return 0;
}

std::vector<uint8_t> CRanking::Serialise() const {
    std::vector<uint8_t> out;
    out.reserve(kFileSize);
    // Lists go out in array order, the order in which Load numbers them.
    for (const auto& list : characterLists) {
        for (size_t n = 0; n < list.size() && n < 10; ++n) {
            const CRankingEntry& e = list[n];
            PutInt32(out, e.score);
            uint8_t name[8];
            // Short names are filled up with spaces, so each record is 4 + 8 + 4 = 16 bytes.
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 8));
            out.insert(out.end(), name, name + 8);
            PutInt32(out, e.character);
        }
    }
    return out;
}

int CRanking::Save(const std::string& path) const {
    const std::vector<uint8_t> bytes = Serialise();
    CFile file;
    // The result is whatever CFile::Save returns.
    return file.Save(path, bytes.data(), bytes.size());
}
