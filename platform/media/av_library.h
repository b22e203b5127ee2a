// The movie libraries (libavformat, libavcodec, libavutil, libswscale, libswresample) are opened on the first
// call into them, not when the program starts; see av_library.cpp.
#pragma once

namespace plat::media {

// Opens the libraries if that was not tried yet; true when all of them are there.
bool AvLibrariesAvailable();

} // namespace plat::media
