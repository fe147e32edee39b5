// The dynamic pencil's mass-and-drag model on its own: positions over
// steps for given mass and drag, the dead zone, time handling, breadth.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/DynPencil.h"

namespace {

// The state is zeroed before DynPencilStart, so a field the start call leaves alone reads as 0 and
// not as stack garbage.
DynPencilState Started(int x, int y, Time t, float mass, float drag, float width = 10) {
  DynPencilState s{};
  DynPencilStart(&s, x, y, t, width, mass, drag);
  return s;
}

// The same rule in double precision, written plainly.
struct Model {
  double px, py, vx = 0, vy = 0;
  double mass, drag;
  // The order matters: the pull changes the velocity, the drag damps it, and only the damped
  // velocity moves the pen. Only the move is scaled by dt, with 15 ms as one unit; pull and drag
  // count once per step however long it took.
  void Step(double tx, double ty, double dt) {
    vx += (tx - px) / mass;
    vy += (ty - py) / mass;
    // Drag 0 gives a factor of 1 and loses nothing; drag 50 gives 1 - 0.125 = 0.875.
    vx *= 1 - 0.00005 * drag * drag;
    vy *= 1 - 0.00005 * drag * drag;
    px += vx * dt / 15;
    py += vy * dt / 15;
  }
};

}  // namespace

TEST(DynPencilModel, FirstStepsByHand) {
  DynPencilState s = Started(0, 0, 1000, 600, 15);
  ASSERT_TRUE(DynPencilStep(&s, 30, 0, 1015));
  // The pull is 30 / 600 = 0.05, the damping 1 - 0.00005 * 225 = 0.98875, and 15 ms moves the pen
  // by exactly one velocity.
  EXPECT_NEAR(s.penX, 0.05 * 0.98875, 1e-6);
  EXPECT_FLOAT_EQ(s.penY, 0);
  EXPECT_NEAR(s.speed, 0.05, 1e-6) << "speed is taken before the damping";
  EXPECT_FLOAT_EQ(s.dirX, 0);
  EXPECT_FLOAT_EQ(s.dirY, 1) << "the normal of a rightward motion points down";
  EXPECT_FLOAT_EQ(s.prevX, 0);
  ASSERT_TRUE(DynPencilStep(&s, 30, 0, 1030));
  double v = (0.0494375 + (30 - 0.0494375) / 600) * 0.98875;
  EXPECT_NEAR(s.penX, 0.0494375 + v, 1e-5);
  EXPECT_NEAR(s.prevX, 0.0494375, 1e-6);
  EXPECT_EQ(s.time, 1030);
}

TEST(DynPencilModel, PositionsOverStepsFollowThePlainModel) {
  struct Case {
    float mass, drag;
    int tx, ty, dt;
  } cases[] = {{600, 15, 100, 40, 15},
               {10, 50, 80, -20, 15},
               {2000, 0, -50, 70, 15},
               {300, 30, 60, 60, 30},
               {50, 5, 0, 90, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mass " << c.mass << " drag " << c.drag);
    DynPencilState s = Started(0, 0, 0, c.mass, c.drag);
    Model m{0, 0, 0, 0, c.mass, c.drag};
    Time t = 0;
    for (int i = 0; i < 200; i++) {
      t += static_cast<Time>(c.dt);
      // The result is not checked here, but a refused step would show at once, because Model has
      // no dead zone and would move on alone. Every target lies far enough from the start to be
      // accepted.
      DynPencilStep(&s, c.tx, c.ty, t);
      m.Step(c.tx, c.ty, c.dt);
      double tol = 1e-3 * (1 + std::fabs(m.px) + std::fabs(m.py));
      ASSERT_NEAR(s.penX, m.px, tol) << "step " << i;
      ASSERT_NEAR(s.penY, m.py, tol) << "step " << i;
    }
  }
}

TEST(DynPencilModel, DeadZoneUntilThePenMoves) {
  DynPencilState s = Started(50, 50, 0, 600, 15);
  EXPECT_FALSE(DynPencilStep(&s, 52, 48, 15));
  EXPECT_FALSE(DynPencilStep(&s, 50, 50, 30));
  EXPECT_FLOAT_EQ(s.penX, 50);
  // The kept time means the step accepted at 45 measures its elapsed time from 0, not from the
  // refused step at 30.
  EXPECT_EQ(s.time, 0) << "a step that does nothing keeps the time";
  EXPECT_TRUE(DynPencilStep(&s, 53, 50, 45));
  // Once moving, small pulls count.
  EXPECT_TRUE(DynPencilStep(&s, 51, 50, 60));
}

TEST(DynPencilModel, ElapsedTimeScalesTheMoveAndWrapsAsUnsigned) {
  DynPencilState a = Started(0, 0, 0, 600, 15), b = Started(0, 0, 0, 600, 15);
  DynPencilStep(&a, 100, 0, 15);
  DynPencilStep(&b, 100, 0, 45);
  EXPECT_NEAR(b.penX, 3 * a.penX, 1e-5);
  // The start is 11 ms before 2^32, so 4 is 11 + 4 = 15 ms later. Where Time has 64 bits, a plain
  // subtraction would give a huge number, so the difference has to be taken modulo 2^32.
  DynPencilState w = Started(0, 0, 0xfffffff5UL, 600, 15);
  DynPencilStep(&w, 100, 0, 4);  // 15 ms later across the wrap
  EXPECT_NEAR(w.penX, a.penX, 1e-6);
  // A time from before the last step moves nothing instead of flying off.
  DynPencilState o = Started(0, 0, 1000, 600, 15);
  EXPECT_TRUE(DynPencilStep(&o, 100, 0, 990));
  EXPECT_FLOAT_EQ(o.penX, 0);
  EXPECT_GT(o.velX, 0);
}

TEST(DynPencilModel, DefaultPenComesToRestOnItsTarget) {
  DynPencilState s = Started(0, 0, 0, 600, 15);
  Time t = 0;
  for (int i = 0; i < 3000; i++) DynPencilStep(&s, 40, 30, t += 15);
  EXPECT_NEAR(s.penX, 40, 0.5);
  EXPECT_NEAR(s.penY, 30, 0.5);
  EXPECT_LT(s.speed, 0.1);
}

TEST(DynPencilModel, NoDragKeepsTheEnergy) {
  DynPencilState s = Started(0, 0, 0, 100, 0);
  Time t = 0;
  float least = 1e9f, most = -1e9f;
  for (int i = 0; i < 2000; i++) {
    DynPencilStep(&s, 20, 0, t += 15);
    // Only the second half is measured, so a slow loss of swing would show. A swing takes about 63
    // steps at mass 100, so the window holds some 15 of them, between 0 and 40.
    if (i > 1000) {
      least = std::fmin(least, s.penX);
      most = std::fmax(most, s.penX);
    }
  }
  EXPECT_LT(least, 2) << "still swinging back to the start";
  EXPECT_GT(most, 38);
}

TEST(DynPencilModel, HalfWidthFallsWithSpeed) {
  EXPECT_FLOAT_EQ(DynPencilHalfWidth(0, 10), 10) << "20 pixels across at rest";
  // For width 10 the samples lie on 10 - 1.25 * speed, which reaches the floor of 1 at speed 7.2.
  EXPECT_FLOAT_EQ(DynPencilHalfWidth(4, 10), 5);
  EXPECT_FLOAT_EQ(DynPencilHalfWidth(7.2f, 10), 1);
  EXPECT_FLOAT_EQ(DynPencilHalfWidth(50, 10), 1);
  EXPECT_FLOAT_EQ(DynPencilHalfWidth(0, 1), 1);
}
