// The stage: its scrolling background and the cloud layer over it.
#pragma once

#include "minigame/framework/task.h"

class CStageBgTask : public CTask {
  public:
    explicit CStageBgTask(int height);
    ~CStageBgTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t height;
};

class CCloudLayerTask : public CTask {
  public:
    CCloudLayerTask();
    ~CCloudLayerTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};
