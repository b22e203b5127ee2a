// The second mid-boss: a chain of five segments that follows a controller along a fixed path of circular
// arcs. One class plays three roles: the controller (created by the stage; never hit, it moves the path,
// keeps the trail the chain follows and draws the whole chain), four body segments and a tail (created by
// the controller; each takes shots and hurts the player on contact but draws nothing itself). The fight
// ends when the leading segment breaks; the segments broken by then decide the bonus.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "minigame/actors/enemy.h"

// One piece of the path: the angle runs from start to end by step a frame on the circle of the radius
// around the centre. A row with a radius below 0 ends the table.
struct CMidBossArc {
    int32_t start, end, step, radius, centreX, centreY;
};
extern const CMidBossArc MidBossBArcs[29];

class CMidBossB : public CEnemy {
  public:
    // The head runs kLoading to kBreakingUp; each segment goes straight to kFollowingHead.
    enum State : int32_t { kLoading = 0, kMakingSegments, kWinding, kBreakingUp, kFollowingHead };
    // A segment's quad as the controller builds it: the corners on the screen (top-left, top-right,
    // bottom-left, bottom-right), the texture rectangle in texture units, the corners' colours, whether
    // the colour is modulated (else added: the segment flashes white) and the segment's position, whose y
    // orders the drawing.
    struct SpriteQuad {
        float cornerX[4], cornerY[4];
        float left, top, right, bottom;
        uint32_t colour[4];
        bool modulate;
        float segmentX, segmentY;
    };
    struct TrailPoint {
        float x, y;
        int32_t direction;
    };
    static constexpr int kTrailLength = 60;
    static constexpr int kSegments = 5;

    // Role 0 the controller (base 4000 hit points), 1 a segment (base 8000): each draws its cell 0..2 from
    // the game's generator and has base + (level - 1) × (base / 2) hit points. Any other role is the tail:
    // broken from the start, cell 3, -1 hit points, no draw.
    CMidBossB(int x, int y, int role);
    ~CMidBossB() override;

    void Move(CGameContext* context) override;
    // The controller's quads in their order; segments draw nothing.
    void Draw(CD3DDevice* device) override;
    // Hit points down by the amount: true when none are left (the flash is then cleared), else it flashes.
    bool Damage(int hitId, int amount) override;

    // The four segments and the tail, at the controller's point, into update group 1.
    void CreateSegments();
    // The chain's quads, each cell at twice its size (a broken segment turned to its direction), sorted so
    // that lower segments lie over higher ones.
    void BuildQuads();
    // A live segment's contact test and its 128 × 128 hit rectangle.
    void AddHitBox();

    int32_t cell = 0; // 0..2 the segment's look, 3 broken
    std::vector<SpriteQuad> quads;
    int32_t isController = 0;
    // angle (the base's field): the controller's place on its arc, a segment's direction.
    int32_t arcIndex = 0;
    float pathX = 0.0f, pathY = 0.0f;
    std::array<TrailPoint, kTrailLength> trail{}; // newest first
    bool broken = false;
    int32_t timer = 0;
    std::vector<CSharedHandle<CTask>> segments; // leader first, tail last

  protected:
    bool Advance() override { return true; }
    void SetPose() override {}

  private:
    void MoveController();
    void MoveSegment();
    // The path point at the current angle, the trail and the segments' places.
    void FollowPath();
};
