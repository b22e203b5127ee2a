/*
 * Exercises TAAEffect and its shadow, gradual and texture sub-records through their public setters
 * and getters. The tests cover the starting values, copying with Assign, which changes reach the
 * notify handler, and saving to and loading from an INI section. Handlers are lambdas that count
 * calls or collect the sender, so both the number of notifications and their source can be
 * checked.
 */
#include "tools/fontcreator/aaeffect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace glyphorn {
namespace {

TEST(EffectSettings, Defaults) {
    TAAEffect e;
    EXPECT_EQ(e.Alpha(), 100);
    EXPECT_EQ(e.Blur(), 0);
    EXPECT_EQ(e.Noise(), 0);
    EXPECT_EQ(e.Spray(), 0);
    EXPECT_EQ(e.Angle(), 0);
    EXPECT_FALSE(e.Outline() || e.HorzMirror() || e.VertMirror());
    EXPECT_FALSE(e.Shadow().Enabled());
    EXPECT_EQ(e.Shadow().Blur(), 80);
    EXPECT_EQ(e.Shadow().Alpha(), 70);
    EXPECT_EQ(e.Shadow().Color(), MakeColor(68, 68, 68));
    EXPECT_EQ(e.Shadow().OffsetX(), 2);
    EXPECT_EQ(e.Shadow().OffsetY(), 2);
    EXPECT_FALSE(e.Gradual().Enabled());
    EXPECT_EQ(e.Gradual().Style(), gsLeftToRight);
    EXPECT_EQ(e.Gradual().StartColor(), kWhite);
    EXPECT_EQ(e.Gradual().EndColor(), kBlack);
    EXPECT_FALSE(e.Texture().Enabled());
    EXPECT_EQ(e.Texture().Mode(), tmTiled);
    EXPECT_TRUE(e.Texture().GetPicture().Empty());
}

TEST(EffectSettings, AssignCopiesWithoutNotifying) {
    int calls = 0;
    TAAEffect src;
    src.Shadow().SetAlpha(40);
    src.SetAngle(-45);
    src.Gradual().SetEnabled(true);
    src.Gradual().SetStyle(gsCenterToTB);
    src.Texture().SetMode(tmCenter);
    // Only dst carries a handler, so calls counts what Assign triggers on the target; the setters
    // on src can't affect it.
    TAAEffect dst([&](TNotifyClass*) { ++calls; });
    dst.Assign(src);
    EXPECT_EQ(dst.Shadow().Alpha(), 40);
    EXPECT_EQ(dst.Angle(), -45);
    EXPECT_TRUE(dst.Gradual().Enabled());
    EXPECT_EQ(dst.Gradual().Style(), gsCenterToTB);
    EXPECT_EQ(dst.Texture().Mode(), tmCenter);
    EXPECT_EQ(calls, 0);
    // Assign takes records of differing types at compile time and rejects a mismatch at run time,
    // both between sub-records and between a sub-record and the whole effect.
    EXPECT_THROW(dst.Shadow().Assign(src.Gradual()), EAssignError);
    EXPECT_THROW(dst.Assign(src.Shadow()), EAssignError);
}

TEST(EffectSettings, Notifications) {
    std::vector<TNotifyClass*> seen;
    TAAShadow shadow([&](TNotifyClass* s) { seen.push_back(s); });
    shadow.SetEnabled(true);
    shadow.SetEnabled(false);
    // The second call leaves the shadow disabled and is still reported, so switching off is exempt
    // from the silence of a disabled record.
    EXPECT_EQ(seen.size(), 2u) << "switching on and off are both reported";
    seen.clear();
    shadow.SetBlur(5); // disabled: silent
    EXPECT_TRUE(seen.empty());

    TAAEffect effect([&](TNotifyClass* s) { seen.push_back(s); });
    effect.SetBlur(0); // unchanged value: silent
    EXPECT_TRUE(seen.empty());
    effect.SetBlur(10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], &effect);
    seen.clear();
    effect.Shadow().SetEnabled(true);
    effect.Shadow().SetAlpha(10); // enabled sub-record reaches the effect's handler
    ASSERT_EQ(seen.size(), 2u);
    // The sender is the effect itself, not its shadow: a handler on the effect sees one source
    // whichever part changed.
    EXPECT_EQ(seen[1], &effect);
}

TEST(EffectSettings, IniRoundTrip) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("glyphorn_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const IniFile ini((dir / "effect.ini").string());
    TAAEffect a;
    a.SetAlpha(255); // stored as given
    a.SetAngle(-300);
    a.SetHorzMirror(true);
    a.Shadow().SetEnabled(true);
    a.Shadow().SetOffsetX(-7);
    a.Shadow().SetColor(MakeColor(1, 2, 3));
    a.Gradual().SetStyle(gsBottomToTop);
    a.Texture().SetMode(tmNormal);
    a.SaveToIni(ini, "Effect");
    TAAEffect b;
    b.LoadFromIni(ini, "Effect");
    EXPECT_EQ(b.Alpha(), 255);
    EXPECT_EQ(b.Angle(), -300);
    EXPECT_TRUE(b.HorzMirror());
    EXPECT_TRUE(b.Shadow().Enabled());
    EXPECT_EQ(b.Shadow().OffsetX(), -7);
    EXPECT_EQ(b.Shadow().Color(), MakeColor(1, 2, 3));
    EXPECT_EQ(b.Gradual().Style(), gsBottomToTop);
    EXPECT_EQ(b.Texture().Mode(), tmNormal);

    {
        // The inner scope closes the stream, which flushes the text to disk before LoadFromIni
        // reads it.
        std::ofstream o(dir / "bad.ini");
        o << "[Effect]\nGradualStyle=9\nTextureMode=4\nAngle=40000\n";
    }
    TAAEffect c;
    // Starting from a style other than the default shows that the invalid 9 resets the field to
    // gsLeftToRight rather than leaving the old value.
    c.Gradual().SetStyle(gsRightToLeft);
    c.LoadFromIni(IniFile((dir / "bad.ini").string()), "Effect");
    EXPECT_EQ(c.Gradual().Style(), gsLeftToRight);
    EXPECT_EQ(c.Texture().Mode(), tmTiled);
    EXPECT_EQ(c.Angle(), static_cast<TAngle>(40000)); // kept to the field's width
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace glyphorn
