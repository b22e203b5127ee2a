/*
 * Exercises the registry calls against a store in a temporary game folder. A key path is selected
 * first, and the later reads, writes and deletes work on that key until another is set. Failed
 * reads must leave the caller's buffer or number as it was, which is why outputs are preset.
 */
#include "engine/shell/services/registry.h"

#include "platform/system/registry.h"
#include "testkit/platform/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kKey = "SoftWare\\Maker\\Title";

TEST(EngineRegistry, TextsBinariesAndDeletes) {
    tk::TempGameDir dir;
    SYS_SetRegKeySoftware("Maker\\Tool");
    EXPECT_STREQ(SYS_GetRegKey(), "SoftWare\\Maker\\Tool");
    char out[16] = "untouched";
    // Nothing has been written yet, so the key itself is missing, which has its own code,
    // kRegNoKey.
    EXPECT_EQ(SYS_RegReadString("defdir", out, sizeof out), kRegNoKey);
    EXPECT_STREQ(out, "untouched");

    EXPECT_EQ(SYS_RegWriteString("defdir", "C:\\games"), 0);
    ASSERT_EQ(SYS_RegReadString("defdir", out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\games");
    // The stored text needs 9 bytes with its terminator, so 4 cannot hold it.
    char tiny[4] = "abc";
    EXPECT_NE(SYS_RegReadString("defdir", tiny, sizeof tiny), 0); // too small: nothing copied
    EXPECT_STREQ(tiny, "abc");

    const uint8_t bin[2] = {0xAA, 0x55};
    EXPECT_EQ(SYS_RegWriteBinary("blob", bin, 2), 0);
    uint8_t back[8] = {};
    EXPECT_EQ(SYS_RegRead("blob", back, sizeof back), 0);
    EXPECT_EQ(back[0], 0xAA);
    int32_t n = 3;
    EXPECT_NE(SYS_RegReadInt("blob", &n), 0); // a 2-byte value is not a number
    EXPECT_EQ(n, 3);

    EXPECT_EQ(SYS_RegDeleteValue("blob"), 0);
    EXPECT_NE(SYS_RegRead("blob", back, sizeof back), 0);
    SYS_SetRegKey("No\\Such\\Key");
    EXPECT_EQ(SYS_RegDeleteValue("blob"), kRegNoKey);
}

TEST(EngineRegistry, AKeyThatCannotBeCreated) {
    tk::TempGameDir dir;
    // A file where the store's folder belongs: nothing can be stored.
    ASSERT_TRUE(dir.WriteFile("config/orrisen", "not a folder"));
    // Selecting the key reports nothing; the failure shows at the first write.
    SYS_SetRegKey(kKey);
    EXPECT_EQ(SYS_RegWriteInt("pos_x", 1), -1);
    SYS_SetRegKey("");
    EXPECT_EQ(SYS_RegWriteInt("pos_x", 1), -1); // no path
}

} // namespace
