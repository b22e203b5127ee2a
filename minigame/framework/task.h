// The base of every object of the game that moves or draws, the context handed to every Move and the records
// of the static tables.
#pragma once

#include <cstdint>
#include <string>

#include "minigame/framework/device.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/texture.h"

class CSoundDevice;
class CGameContext;

class CTask {
  public:
    // Takes the next serial number: serials count from 1 and are never reused.
    CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    virtual void Move(CGameContext* context) = 0;
    virtual void Draw(CD3DDevice* device) = 0;
    virtual bool IsFinished() { return finished; }
    // True when the hit destroyed the part; false: nothing taken.
    virtual bool Damage(int /*hitId*/, int /*amount*/) { return false; }
    virtual int GetHp(int /*hitId*/) { return 0; }
    virtual bool IsAlive(int /*hitId*/) { return alive; }
    virtual int GetKind() { return kind; }
    // Writes (-999, -999) and answers false unless a task knows its position.
    virtual bool GetPosition(float out[2]) {
        out[0] = -999.0f;
        out[1] = -999.0f;
        return false;
    }
    virtual ~CTask() = default;

    uint64_t Serial() const { return serial_; }

    // Each task's own states count up from 0; every task ends in the same one.
    enum State : int32_t { kEnded = -999 };
    int32_t state = 0;
    bool finished = false;
    bool alive = false;
    int32_t kind = 0;
    float x = 0.0f;
    float y = 0.0f;

  private:
    uint64_t serial_;
};

// What the window thread and the game thread share: the device lock, the Direct3D device, the sound device,
// whether power saving may go ahead, and the main window.
class CGameContext {
  public:
    // On the window thread: the device lock, the Direct3D device for the main window, the sound device, and
    // the main window from the window registry.
    CGameContext();
    // Takes the lock (owned) and shares the two devices; the main window as given.
    CGameContext(CDeviceLock* lock, const CSharedHandle<CD3DDevice>& device,
                 const CSharedHandle<CSoundDevice>& sound, HWND mainWindow);
    virtual ~CGameContext();
    CGameContext(const CGameContext&) = delete;
    CGameContext& operator=(const CGameContext&) = delete;

    // The devices, null while their handle is empty.
    CD3DDevice* GetDevice() const { return device.Get(); }
    CSoundDevice* GetSoundDevice() const { return sound.Get(); }

    CSyncHandle<CDeviceLock> deviceLock;
    CSharedHandle<CD3DDevice> device;
    CSharedHandle<CSoundDevice> sound;
    bool powerSaveAllowed = false;
    HWND mainWindow = nullptr;
};

// A row of the static tables: two numbers around a name.
struct CNamedValue {
    CNamedValue(int32_t first, std::string name, int32_t second)
        : first(first), name(std::move(name)), second(second) {}
    CNamedValue(const CNamedValue&) = default;
    CNamedValue& operator=(const CNamedValue&) = default;

    int32_t first;
    std::string name;
    int32_t second;
};
