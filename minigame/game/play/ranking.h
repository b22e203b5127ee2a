// The high-score tables: ten entries for every game mode, level and character, and an overall top ten for
// every mode and level built from them. "ranking.dat" keeps the 60 character lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CRankingEntry {
    int32_t score = 0;
    std::string name; // bytes, at most 8
    int32_t character = 0;
    bool operator==(const CRankingEntry&) const = default;
};

class CRanking {
  public:
    static constexpr size_t kFileSize = 9600;
    static constexpr size_t kRecordSize = 16;

    // The default tables.
    CRanking();
    virtual ~CRanking() = default;

    // 0 when the file was used; -1 when it was unreadable or not 9600 bytes long (the defaults then).
    int Load(const std::string& path);
    // The result of the file's write (0 or -1).
    int Save(const std::string& path) const;
    // The bytes Save writes.
    std::vector<uint8_t> Serialise() const;

    // The place 1..10 a score would take, 0 when it would not enter; -1 for a bad argument.
    int GetRank(int mode, int level, int32_t score) const;
    int GetCharacterRank(int mode, int level, int32_t score, int character) const;
    // The place taken 1..10; 0 below the tenth entry; 11 for a score equal to the tenth (nothing
    // inserted); -1 for a bad argument.
    int Insert(int mode, int level, int32_t score, const std::string& name, int character);

    // Entry n (1..10) of the overall list: 0 or -1.
    int GetEntry(int mode, int level, int n, CRankingEntry* out) const;
    // The score or character, -1 for a bad argument.
    int32_t GetScore(int mode, int level, int n) const;
    int GetName(int mode, int level, int n, std::string* out) const;
    int32_t GetCharacter(int mode, int level, int n) const;
    int GetCharacterEntry(int mode, int level, int character, int n, CRankingEntry* out) const;
    int32_t GetCharacterScore(int mode, int level, int character, int n) const;
    int GetCharacterName(int mode, int level, int character, int n, std::string* out) const;

    void SetDefaults();
    void RebuildOverall(int mode, int level);

    static int ListNumber(int mode, int level, int character) { return mode * 30 + level * 10 + character; }

    std::vector<CRankingEntry> characterLists[60];
    std::vector<CRankingEntry> overallLists[6];

  private:
    const CRankingEntry* Overall(int mode, int level, int n) const;
    const CRankingEntry* OfCharacter(int mode, int level, int character, int n) const;
};
