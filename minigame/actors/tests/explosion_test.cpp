// The explosion record as the actors create it.
#include <gtest/gtest.h>

#include "minigame/actors/explosion.h"

TEST(ExplosionTask, ConstructorTakesItsSevenArgumentsInOrder) {
    CSharedHandle<CTask> handle;
    {
        CSharedHandle<CExplosionTask> h;
        h.AdoptBgObject(new CExplosionTask(12, -7, 1, 1.5f, -2.25f, 4, true));
        CExplosionTask* e = h.Get();
        EXPECT_EQ(e->x, 12.0f);
        EXPECT_EQ(e->y, -7.0f);
        EXPECT_EQ(e->flags, 1);
        EXPECT_EQ(e->velocityX, 1.5f);
        EXPECT_EQ(e->velocityY, -2.25f);
        EXPECT_EQ(e->drawLayer, 4);
        EXPECT_TRUE(e->loud);
        EXPECT_EQ(e->scale, 1.0f);
        EXPECT_EQ(e->state, 0);
        EXPECT_FALSE(e->finished);
        EXPECT_FALSE(e->alive);
        EXPECT_EQ(e->frameCounter, 0);
        EXPECT_EQ(e->sequenceRow, 0);
        EXPECT_EQ(e->texture.Get(), nullptr);
        handle = h;
    }
    EXPECT_EQ(handle.UseCount(), 1);
    handle.Release();
}
