/*
 * Wraps one vorbisfile decoder, keeping OggVorbis_File inside a private State so the header needs
 * no vorbisfile include. Until Open succeeds, reads, seeks and totals give OV_EINVAL and Info
 * gives false. Clear returns the object to that closed state, and both Open and the destructor go
 * through it.
 */
#include "platform/sound/vorbis_file.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace plat::sound {

struct VorbisFile::State {
    OggVorbis_File vf;
};

VorbisFile::VorbisFile() : state_(new State) {
    std::memset(&state_->vf, 0, sizeof(state_->vf));
}

VorbisFile::~VorbisFile() {
    Clear();
}

int VorbisFile::Open(void* source, const VorbisCallbacks& callbacks) {
    Clear();
    ov_callbacks cb;
    cb.read_func = callbacks.read;
    cb.seek_func = callbacks.seek;
    cb.close_func = callbacks.close;
    cb.tell_func = callbacks.tell;
    const int r = ov_open_callbacks(source, &state_->vf, nullptr, 0, cb);
    // On failure vorbisfile has not run the close callback, so the source still belongs to the
    // caller.
    open_ = r == 0;
    return r;
}

bool VorbisFile::Info(int link, VorbisInfo* info) {
    if (!open_ || !info) return false;
    vorbis_info* vi = ov_info(&state_->vf, link);
    if (!vi) return false;
    info->channels = vi->channels;
    info->rate = vi->rate;
    return true;
}

long VorbisFile::Read(char* dest, int length, int bigEndian, int wordSize, int isSigned, int* bitstream) {
    if (!open_) return OV_EINVAL;
    int dummy = 0;
    return ov_read(&state_->vf, dest, length, bigEndian, wordSize, isSigned, bitstream ? bitstream : &dummy);
}

int VorbisFile::PcmSeek(int64_t sample) {
    if (!open_) return OV_EINVAL;
    return ov_pcm_seek(&state_->vf, sample);
}

int64_t VorbisFile::PcmTotal(int link) {
    if (!open_) return OV_EINVAL;
    return ov_pcm_total(&state_->vf, link);
}

int VorbisFile::Clear() {
    if (!open_) return 0;
    // Dropped before ov_clear, so a second Clear returns 0 and the source is not closed twice.
    open_ = false;
    return ov_clear(&state_->vf);
}

void VorbisFile::ZeroFill() {
    if (open_) return; // an open state is cleared through Clear
    std::memset(&state_->vf, 0, sizeof(state_->vf));
}

} // namespace plat::sound
