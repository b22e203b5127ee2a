/*
 * Drives short effects, prioritised voices and background music. Effects and voices take two
 * steps: Play checks a request and queues it, then Update starts or stops sounds and empties the
 * queue. Music starts at once, in the spare one of two slots. An index is the position at which a
 * sound was loaded or a music entry added, and the volume member is applied whenever a sound is
 * started.
 */
#include "minigame/framework/sound_players.h"

#include <algorithm>

// ---- CSePlayer ----

CSePlayer::~CSePlayer() {
    instances_.clear();
    effects_.clear();
    queue_.clear();
}

int CSePlayer::Load(std::string path, CSoundDevice* device) {
    if (effects_.size() >= kMaxSoundEffects) return -1;
    CSharedHandle<CSound> sound(new CSound(device));
    // The result is ignored: a file that fails to load still takes its slot, so later indices keep
    // matching the load order.
    sound.Get()->Load(path);
    effects_.push_back(sound);
    return 0;
}

int CSePlayer::Play(int index, int mode, uint8_t flag) {
    if (index < 0 || static_cast<size_t>(index) >= effects_.size() || !effects_[index].Get()) return -1;
    // One request per effect is kept. A queued mode 0 gives way to another mode, so 0 then 2
    // leaves 2; otherwise the first stays, so 1 then 3 leaves 1, and the call still returns 0.
    for (SeRequest& r : queue_) {
        if (r.index != index) continue;
        if (r.mode == 0 && mode != 0) {
            r.mode = mode;
            r.flag = flag;
        }
        return 0;
    }
    queue_.push_back(SeRequest{index, mode, flag});
    return 0;
}

int CSePlayer::Update(CSoundDevice* device) {
    if (queue_.empty()) return 0;
    instances_.remove_if([](SeInstance& i) { return !i.sound.Get() || !i.sound.Get()->IsPlaying(); });
    for (const SeRequest& r : queue_) {
        // Clear empties effects_ but not the queue, so an index that was valid in Play must be
        // checked again.
        if (r.index < 0 || static_cast<size_t>(r.index) >= effects_.size()) continue;
        CSound* e = effects_[r.index].Get();
        if (!e) continue;
        // While the effect plays, mode 1 restarts it, 2 lays a copy over it, 3 stops it and 0
        // leaves it alone. When it is silent, any mode but 3 starts it.
        if (e->IsPlaying()) {
            if (r.mode == 1) {
                e->SetVolume(volume);
                e->Play();
            } else if (r.mode == 2) {
                instances_.push_back(SeInstance{r.index, CSharedHandle<CSound>(new CSound(device))});
                CSound* copy = instances_.back().sound.Get();
                copy->SetBuffer(e->DuplicateBuffer());
                copy->SetVolume(volume);
                copy->Play();
            } else if (r.mode == 3) {
                e->Stop();
            }
        } else if (r.mode != 3) {
            e->SetVolume(volume);
            e->Play();
        }
    }
    queue_.clear();
    return 0;
}

void CSePlayer::Clear() {
    instances_.clear();
    effects_.clear();
}

// ---- CVoicePlayer ----

CVoicePlayer::~CVoicePlayer() {
    Clear();
}

int CVoicePlayer::Load(std::string path) {
    if (voices_.size() >= kMaxVoices) return -1;
    CSharedHandle<CWaveFile> v;
    v.AdoptWaveFile(new COggFile(path));
    voices_.push_back(v);
    return 0;
}

int CVoicePlayer::Play(int index, int priority) {
    return Request(index, priority, true);
}

int CVoicePlayer::Request(int index, int priority, bool play) {
    if (index < 0 || static_cast<size_t>(index) >= voices_.size() || !voices_[index].Get()) return -1;
    // Afterwards the queue holds requests of one priority. With 5 queued, 3 is refused, another 5
    // joins it, and 7 replaces it.
    for (const VoiceRequest& r : queue_)
        if (r.priority > priority) return -1;
    std::erase_if(queue_, [priority](const VoiceRequest& r) { return r.priority < priority; });
    queue_.push_back(VoiceRequest{index, priority, play});
    return 0;
}

bool CVoicePlayer::IsPlaying(int index) {
    for (const VoiceChannelEntry& c : channels_)
        if (c.index == index && c.sound.Get() && c.sound.Get()->IsPlaying()) return true;
    return false;
}

void CVoicePlayer::StopAll() {
    for (VoiceChannelEntry& c : channels_)
        if (c.sound.Get()) c.sound.Get()->Stop();
    channels_.clear();
}

// A negative priority sweeps out finished channels only; otherwise playing channels below the
// given priority are cut off as well.
void CVoicePlayer::DropChannels(int priority) {
    for (auto it = channels_.begin(); it != channels_.end();) {
        CSound* s = it->sound.Get();
        bool drop;
        if (!s) {
            drop = true;
        } else if (priority < 0) {
            drop = !s->IsPlaying();
            if (drop) s->Unload();
        } else {
            drop = !s->IsPlaying() || it->priority < priority;
            if (drop) {
                s->Stop();
                s->Unload();
            }
        }
        it = drop ? channels_.erase(it) : std::next(it);
    }
}

int CVoicePlayer::Update(CSoundDevice* device) {
    DropChannels(-1);
    if (queue_.empty()) return 0;
    int started = -1;
    for (const VoiceRequest& r : queue_) {
        // Starting at 0 means a negative priority never plays, so started stays -1 only when
        // nothing began.
        int top = 0;
        bool found = false;
        for (VoiceChannelEntry& c : channels_) {
            if (c.index == r.index) {
                found = true;
                if (r.play)
                    top = std::max(top, c.priority);
                else if (c.sound.Get())
                    c.sound.Get()->Stop();
                break;
            }
            top = std::max(top, c.priority);
        }
        // A voice already on a channel is not restarted. Equal priorities pass, so such voices can
        // sound together.
        if (found || !r.play || r.priority < top) continue;
        channels_.push_back(
            VoiceChannelEntry{r.index, r.priority, CSharedHandle<CSound>(new CSound(device))});
        CSound* s = channels_.back().sound.Get();
        s->LoadFrom(voices_[r.index]);
        s->SetVolume(volume);
        s->Play();
        started = r.priority;
    }
    queue_.clear();
    // Lower-priority voices are cut off after the new one has started; with started at -1 this
    // just sweeps out voices that have ended.
    DropChannels(started);
    return 0;
}

void CVoicePlayer::Clear() {
    // Update indexes voices_ from queued requests unchecked, so the queue must be emptied along
    // with it.
    queue_.clear();
    StopAll();
    DropChannels(-1);
    voices_.clear();
}

// ---- CBgmPlayer ----

CBgmPlayer::~CBgmPlayer() {
    Clear();
}

int CBgmPlayer::AddEntry(std::string intro, std::string loop) {
    table_.push_back(BgmEntry{std::move(intro), std::move(loop)});
    return 0;
}

int CBgmPlayer::Play(int n, CSoundDevice* device) {
    if (n < 0 || static_cast<size_t>(n) >= table_.size()) return -1;
    const BgmEntry& entry = table_[n];
    auto* ogg = new COggFile;
    CSharedHandle<CWaveFile> source;
    source.AdoptWaveFile(ogg);
    // Opened before anything is stopped, so a bad entry leaves the current music playing.
    if (ogg->OpenPair(entry.intro, entry.loop) != 0) return -1;
    if (slots_[current_].Get()) slots_[current_].Get()->Stop();
    current_ = 1 - current_;
    slots_[current_] = CSharedHandle<CSound>(new CSound(device));
    CSound* s = slots_[current_].Get();
    // Comes first, since a switch after LoadFrom would reload by name instead of using the opened
    // pair.
    s->SetStreaming(true);
    s->SetLoop(!entry.loop.empty());
    s->LoadFrom(source);
    s->SetVolume(volume);
    s->Play();
    slots_[1 - current_].Release();
    return 0;
}

void CBgmPlayer::SetVolume(int v) {
    volume = v;
    CSound* s = slots_[current_].Get();
    if (s && s->IsPlaying()) s->SetVolume(v);
}

void CBgmPlayer::Clear() {
    slots_[0].Release();
    slots_[1].Release();
    table_.clear();
}
