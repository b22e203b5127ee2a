/*
 * Checks a registry of keys and typed values that is kept in one text file under the config
 * folder. Each test makes its own temporary folder first, so the stores do not mix. Values go in
 * through SetValue and come back through QueryValue, whose size argument is both the room offered
 * and the size found.
 */
#include "platform/system/registry.h"

#include "testkit/platform/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace reg = plat::reg;

namespace {

TEST(Registry, LivesUnderTheConfigFolder) {
    tk::TempGameDir dir;
    EXPECT_EQ(reg::StorePath(), dir.ConfigDir() + "/orrisen/registry");
    const uint32_t v = 100;
    ASSERT_EQ(reg::SetValue("SoftWare\\Maker\\Title", "pos_x", reg::Type::Dword, &v, 4), reg::kOk);
    EXPECT_FALSE(dir.ReadFile("config/orrisen/registry").empty());
}

TEST(Registry, ValuesRoundTripAndMatchWithoutCase) {
    tk::TempGameDir dir;
    const uint32_t v = 0x12345678;
    ASSERT_EQ(reg::SetValue("SoftWare\\Maker\\Title", "pos_x", reg::Type::Dword, &v, 4), reg::kOk);
    const char text[] = "a b%c\n\xE6\x97\xA5";
    // The size counts the closing zero, 10 bytes in all. The blanks in the name matter because the
    // store separates its fields with blanks.
    ASSERT_EQ(reg::SetValue("software/maker/title", "Name With Blanks", reg::Type::String, text, sizeof text),
              reg::kOk);

    EXPECT_TRUE(reg::KeyExists("SOFTWARE\\MAKER")); // parents are created
    uint32_t out = 0, size = 4;
    reg::Type type{};
    ASSERT_EQ(reg::QueryValue("SoftWare\\maker\\TITLE\\", "POS_X", &type, &out, &size), reg::kOk);
    EXPECT_EQ(out, v);
    EXPECT_EQ(type, reg::Type::Dword);

    // Without a buffer the call succeeds and reports type and size, so a caller can ask first and
    // allocate afterwards.
    uint32_t need = 0;
    ASSERT_EQ(reg::QueryValue("SoftWare\\Maker\\Title", "name with blanks", &type, nullptr, &need), reg::kOk);
    EXPECT_EQ(need, sizeof text);
    EXPECT_EQ(type, reg::Type::String);
    char small[4];
    uint32_t smallSize = sizeof small;
    EXPECT_EQ(reg::QueryValue("SoftWare\\Maker\\Title", "name with blanks", nullptr, small, &smallSize),
              reg::kTooSmall);
    // A buffer that is too small still learns the size it needs.
    EXPECT_EQ(smallSize, sizeof text);
    char big[32] = {};
    uint32_t bigSize = sizeof big;
    ASSERT_EQ(reg::QueryValue("SoftWare\\Maker\\Title", "name with blanks", nullptr, big, &bigSize),
              reg::kOk);
    EXPECT_EQ(std::string(big), std::string(text));
}

TEST(Registry, MissingKeysAndValuesAndDeletes) {
    tk::TempGameDir dir;
    uint32_t out = 7, size = 4;
    EXPECT_EQ(reg::QueryValue("No\\Such", "v", nullptr, &out, &size), reg::kNoKey);
    ASSERT_EQ(reg::CreateKey("A\\B\\C"), reg::kOk);
    EXPECT_EQ(reg::QueryValue("A\\B\\C", "v", nullptr, &out, &size), reg::kNoValue);
    // A failed query leaves the caller's buffer alone.
    EXPECT_EQ(out, 7u);
    const uint8_t bin[2] = {1, 2};
    ASSERT_EQ(reg::SetValue("A\\B\\C", "v", reg::Type::Binary, bin, 2), reg::kOk);
    EXPECT_EQ(reg::DeleteValue("A\\B\\C", "V"), reg::kOk);
    EXPECT_EQ(reg::DeleteValue("A\\B\\C", "V"), reg::kNoValue);
    ASSERT_EQ(reg::CreateKey("A\\BB"), reg::kOk);
    EXPECT_EQ(reg::DeleteKey("a\\b"), reg::kOk); // with its subkeys, not its sibling "A\BB"
    EXPECT_FALSE(reg::KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg::KeyExists("A\\BB"));
    // Separators alone name no key.
    EXPECT_EQ(reg::CreateKey("\\\\"), reg::kBadName);
}

TEST(Registry, ADamagedStoreIsReadAsFarAsItMakesSense) {
    tk::TempGameDir dir;
    // K opens a key and V adds a name, a type and hex bytes to it. "orphan" comes before any key,
    // "bad" has type 9, "odd" has three hex digits, and the last two lines hold broken % escapes.
    // The good value between them must survive: bytes 2A 00 00 00, low byte first, are 42.
    ASSERT_TRUE(
        dir.WriteFile("config/orrisen/registry",
                      "garbage\nV orphan 1 00000000\nK Key\nV ok 1 2A000000\nV bad 9 00\nV odd 2 ABC\n"
                      "V esc%4 2 00\nK %zz\n"));
    uint32_t out = 0, size = 4;
    ASSERT_EQ(reg::QueryValue("Key", "ok", nullptr, &out, &size), reg::kOk);
    EXPECT_EQ(out, 42u);
    EXPECT_EQ(reg::QueryValue("Key", "bad", nullptr, &out, &size), reg::kNoValue);
    EXPECT_EQ(reg::QueryValue("Key", "odd", nullptr, &out, &size), reg::kNoValue);
}

} // namespace
