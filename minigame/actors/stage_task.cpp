/*
 * Runs a stage as a state machine that takes one step per Move: load, count down, send a group,
 * wait. Waiting lasts until the enemies it created have finished; the shared stage progress then
 * decides between the next group, a mid-boss, a boss or more waiting. Whatever it creates is held
 * both in its own list and by the task manager.
 */
#include "minigame/actors/stage_task.h"

#include <algorithm>

#include "minigame/framework/bytes.h"
#include "minigame/framework/file.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"

bool CWordCursor::Next(int32_t& out) {
    if (pos_ >= words_) return false;
    // The position counts words, so the third word (position 2) starts at byte 8.
    const uint8_t* p = data_ + pos_ * 4;
    out = static_cast<int32_t>(ReadLe32(p));
    ++pos_;
    return true;
}

void ParseFormation(const uint8_t* data, size_t size, std::vector<FormationGroup>& out) {
    CWordCursor words(data, size);
    int32_t n = 0;
    while (words.Next(n)) {
        FormationGroup group;
        // Every entry takes at least two words, so the loop ends with the data whatever n says.
        for (int32_t i = 0; i < n; ++i) {
            FormationEntry entry;
            int32_t m = 0;
            if (!words.Next(entry.type) || !words.Next(m)) return;
            // Checked before the resize, so a damaged count cannot cause a huge allocation, and
            // the reads below cannot fail.
            if (m > 0 && static_cast<size_t>(m) > words.Left()) return;
            entry.values.resize(m > 0 ? static_cast<size_t>(m) : 0);
            for (int32_t& v : entry.values) words.Next(v);
            group.entries.push_back(std::move(entry));
        }
        // Reached only by complete groups. The words 1, 0, 3, 50, 20, 1 give one group with a
        // single entry of type 0 and values 50, 20, 1. A group with n of 0 is still appended,
        // empty.
        out.push_back(std::move(group));
    }
}

CStageTask::CStageTask() = default;

CStageTask::~CStageTask() {
    for (CSharedHandle<CTask>& e : enemies) e.Release();
    for (CSharedHandle<CTexture>& t : textures) t.Release();
}

void CStageTask::LoadFormation(const std::string& base) {
    CFile file;
    if (file.Open(base + ".bin") != 0) return;
    ParseFormation(file.GetData(), file.GetSize(), formation);
}

void CStageTask::Move(CGameContext* context) {
    switch (state) {
    case kLoading: {
        CD3DDevice* dev = context ? context->GetDevice() : nullptr;
        CDeviceLock* lock = context ? context->deviceLock.LockedElementAt(0) : nullptr;
        // Without a device or lock only the textures are skipped; the formation still loads and
        // the stage still runs.
        if (dev && dev->device && lock) {
            static const char* const names[4] = {"tex/EnemyA.cz2", "tex/EnemyB.cz2", "tex/BossA.cz2",
                                                 "tex/BossA2.cz2"};
            lock->BeginUse();
            for (int i = 0; i < 4; ++i) LoadTexture(dev->device, textures[i], names[i], 0);
            lock->EndUse();
        }
        LoadFormation("data/corps");
        groupIndex = 0;
        state = kCountingDown;
        break;
    }
    case kCountingDown:
        // Starting from 90, the first 89 Moves in this state stop here and the 90th makes the
        // announcement; the first group follows one Move later.
        if (--countdown > 0) break;
        if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(10, 0);
        SetDialogueCue(5, 10);
        countdown = -999;
        state = kSpawningGroup;
        break;
    case kSpawningGroup:
        SpawnGroup();
        // Set even when nothing was created; the next Move then finds the list empty and goes on.
        state = kWaitingForGroup;
        break;
    case kWaitingForGroup:
        Wait();
        break;
    default:
        break;
    }
}

void CStageTask::Draw(CD3DDevice*) {}

void CStageTask::Add(CTask* task) {
    // A creation function may return null, which must not enter the list.
    if (!task) return;
    CSharedHandle<CTask> handle(task);
    enemies.push_back(handle);
    AddTask(handle, 1);
}

void CStageTask::SpawnGroup() {
    // Without groups there is nothing to send; the waiting state still brings in the bosses.
    if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= formation.size()) return;
    const std::vector<FormationEntry>& entries = formation[static_cast<size_t>(groupIndex)].entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FormationEntry& e = entries[i];
        if (e.type < 0 || e.type >= SpawnTable::kTypes) continue;
        const SpawnType& t = spawnTable->types[e.type];
        // An entry whose value count differs from its row is skipped whole; this also keeps the
        // copy below within the fixed array.
        if (t.valueCount < 0 || t.valueCount > kSpawnMaxValues ||
            e.values.size() != static_cast<size_t>(t.valueCount))
            continue;
        // Only the group's first entry can announce, so three of one type are heard once. If that
        // first entry was skipped above, the group stays silent.
        if (t.voice >= 0 && i == 0 && GetPlayerLives() > 0) {
            if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(t.voice, 0);
            SetDialogueCue(t.cueRow, t.voice);
        }
        int32_t values[kSpawnMaxValues] = {};
        for (size_t k = 0; k < e.values.size(); ++k) values[k] = FixSpawnValue(t.meaning[k], e.values[k]);
        if (t.create) Add(t.create(values));
    }
}

void CStageTask::Wait() {
    // Finished enemies must go first, since an empty list is the sign that the wave is over.
    enemies.erase(
        std::remove_if(enemies.begin(), enemies.end(),
                       [](const CSharedHandle<CTask>& e) { return !e.Get() || e.Get()->IsFinished(); }),
        enemies.end());
    if (!enemies.empty()) return;
    static constexpr int32_t bossArgs[3] = {400, 140, 0};
    switch (GetStageProgress()) {
    case kStageFirstWaves:
    case kStageSecondWaves:
    case kStageBossBeaten:
        // After the last group the waves start over: with 3 groups, index 2 becomes 3 and then 0.
        // With no groups it stays 0.
        ++groupIndex;
        if (static_cast<size_t>(groupIndex) >= formation.size()) groupIndex = 0;
        state = kSpawningGroup;
        break;
    case kStageMidBossDue: {
        // Moving the progress on before creating the mid-boss keeps the next Move from creating a
        // second one.
        SetStageProgress(kStageMidBossFight);
        static constexpr int32_t argsA[3] = {100, 100, 0};
        static constexpr int32_t argsB[3] = {200, -200, 0};
        if (IsBossVariant())
            Add(spawnTable->midBossB ? spawnTable->midBossB(argsB) : nullptr);
        else
            Add(spawnTable->midBossA ? spawnTable->midBossA(argsA) : nullptr);
        break;
    }
    case kStageBossDue:
        SetStageProgress(kStageBossFight);
        if (IsBossVariant())
            Add(spawnTable->bossA2 ? spawnTable->bossA2(bossArgs) : nullptr);
        else
            Add(spawnTable->bossA ? spawnTable->bossA(bossArgs) : nullptr);
        break;
    // During a fight nothing new is sent, even with the list empty, until the progress changes.
    default:
        break;
    }
}
