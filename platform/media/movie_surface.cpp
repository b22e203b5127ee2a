/*
 * Makes surface devices through one process-wide factory, which can be swapped at run time under a
 * mutex.
 */
#include "platform/media/movie_surface.h"

#include <mutex>

namespace plat::media {
namespace {
std::mutex g_lock;
SurfaceDeviceFactory g_factory;
} // namespace

std::unique_ptr<SurfaceDevice> CreateSurfaceDevice() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Runs under the non-recursive lock, so a factory must not call back into either function.
    return g_factory ? g_factory() : nullptr;
}

void SetSurfaceDeviceFactory(SurfaceDeviceFactory factory) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_factory = std::move(factory);
}

} // namespace plat::media
