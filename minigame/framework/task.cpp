/*
 * Numbers tasks from one process-wide atomic counter and builds the shared context, which either
 * creates its own lock and devices or takes those it is given.
 */
#include "minigame/framework/task.h"

#include <atomic>

#include "minigame/framework/sound_device.h"

namespace {
std::atomic<uint64_t> g_nextSerial{1};
} // namespace

// Relaxed order is enough, since fetch_add alone keeps serials distinct across threads.
CTask::CTask() : serial_(g_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

CGameContext::CGameContext()
    : deviceLock(new CDeviceLock), device(new CD3DDevice), sound(new CDirectSound),
      mainWindow(CWindowRegistry::Instance()->GetMainWindowHandle()) {}

CGameContext::CGameContext(CDeviceLock* lock, const CSharedHandle<CD3DDevice>& device,
                           const CSharedHandle<CSoundDevice>& sound, HWND mainWindow)
    : deviceLock(lock), device(device), sound(sound), mainWindow(mainWindow) {}

CGameContext::~CGameContext() = default;
