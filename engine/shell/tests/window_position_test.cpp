// The window position kept in the registry between runs, as the start-up reads it back.
#include "engine/shell/app.h"
#include "engine/shell/services/registry.h"
#include "platform/system/registry.h"
#include "testkit/platform/tempdir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kKey = "SoftWare\\Maker\\Title";

TEST(EngineRegistry, WindowPositionPersistsBetweenRuns) {
    tk::TempGameDir dir;
    SYS_SetRegKey(kKey);
    int32_t x = 555;
    EXPECT_EQ(SYS_RegRead("pos_x", &x, 4), kRegNoKey);
    EXPECT_EQ(SYS_RegReadInt("pos_x", &x), kRegNoKey);
    EXPECT_EQ(x, 555);
    // No stored position: the window is centred on a 1024-wide work area.
    EXPECT_EQ(APP_ClampWindowPos(x, 0, 1024, 800), 112);

    // End of a run.
    EXPECT_EQ(SYS_RegWriteInt("pos_x", 40), 1);
    EXPECT_EQ(SYS_RegWriteInt("pos_y", -7), 1);
    EXPECT_EQ(plat::reg::StorePath().rfind(dir.ConfigDir(), 0), 0u);

    // The next start.
    SYS_SetRegKey("");
    SYS_SetRegKey("software\\maker\\TITLE");
    int32_t y = 0;
    ASSERT_EQ(SYS_RegReadInt("POS_X", &x), 0);
    ASSERT_EQ(SYS_RegReadInt("pos_y", &y), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(APP_ClampWindowPos(x, 1, 1024, 800), 40);

    // A key without the value reports the store's own non-zero code, not "no key".
    int32_t v = 9;
    const int32_t r = SYS_RegReadInt("missing", &v);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, kRegNoKey);
    EXPECT_EQ(v, 9);
}

} // namespace
