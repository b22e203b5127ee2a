// The actor fixture itself: numbers the actors play are valid, and input halves behave like frames.
#include "minigame/actors/tests/actor_fixture.h"

namespace {
using Fixture = qract::ActorTest;

TEST_F(Fixture, EverySoundNumberTheActorsUseIsQueued) {
    EXPECT_EQ(GetSePlayer()->Play(15, 2, 0), 0);
    EXPECT_EQ(GetVoicePlayer()->Play(23, 0), 0);
    EXPECT_EQ(se.Queue().size(), 1u);
    EXPECT_EQ(voice.Queue().size(), 1u);
}

TEST_F(Fixture, AKeyHeldInTwoFramesIsPressedOnlyInTheFirst) {
    Input(0, 0, true);
    EXPECT_TRUE(IsKeyPressed(0));
    Input(-1, 1, true);
    EXPECT_TRUE(IsKeyHeld(0));
    EXPECT_FALSE(IsKeyPressed(0));
    EXPECT_EQ(GetInputX(), -1);
    EXPECT_EQ(GetInputY(), 1);
}
} // namespace
