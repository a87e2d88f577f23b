#include "engine/Mask.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Circle.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Hitbox.hpp"
#include "engine/masks/Masklist.hpp"

using namespace cg;

namespace {

class MaskTest : public ::testing::Test {
protected:
    void SetUp() override { CGR::staticInit(); }
};

// A mask that counts its updates.
class Counting : public Mask {
public:
    void update() override { ++updates; }
    int updates = 0;
};

// A mask of a class of its own. With `knowsHitbox` its table holds a test for hit boxes that
// records which mask ran it and against what.
class Blob : public Mask {
public:
    explicit Blob(std::vector<std::string>& log, bool knowsHitbox = false) : _log(log) {
        _class = "Blob";
        if (knowsHitbox)
            addCheck("Hitbox", [](Mask& self, Mask& other) {
                auto& blob = static_cast<Blob&>(self);
                blob._log.push_back(blob.get_class() + " tests " + other.get_class());
                return true;
            });
    }
    void rename(const std::string& name) { _class = name; }
    std::vector<std::string>& _log;
};

TEST_F(MaskTest, ParentAttachesAndDetaches) {
    auto m = std::make_shared<Counting>();
    EXPECT_EQ(m->get_parent(), nullptr);
    Entity e;
    EXPECT_EQ(m->set_parent(&e), &e);
    EXPECT_EQ(m->get_parent(), &e);
    EXPECT_EQ(m->updates, 1);
    m->set_parent(nullptr);
    EXPECT_EQ(m->get_parent(), nullptr);
    EXPECT_EQ(m->updates, 1);  // detaching runs no update
}

TEST_F(MaskTest, PlainMasksCompareTheParentsBoxesStrictly) {
    Entity a(0, 0), b(10, 0);
    a.setHitbox(10, 10);
    b.setHitbox(10, 10);
    EXPECT_FALSE(a.HITBOX.collide(b.HITBOX));
    b.x = 9.5;
    EXPECT_TRUE(a.HITBOX.collide(b.HITBOX));
    b.setHitbox(10, 10, 1, 0);  // origin shifts the box left
    b.x = 11;
    EXPECT_FALSE(a.HITBOX.collide(b.HITBOX));
    b.x = 10.5;
    EXPECT_TRUE(a.HITBOX.collide(b.HITBOX));

    // A detached mask answers for the empty entity's box, which is empty.
    Mask loose;
    EXPECT_FALSE(loose.collide(a.HITBOX));
}

TEST_F(MaskTest, DispatchFindsTheTestFromEitherSide) {
    Entity a(0, 0), b(5, 5);
    a.setHitbox(10, 10);
    auto box = std::make_shared<Hitbox>(10, 10);
    b.set_mask(box);
    // Hitbox against a plain Mask uses its own Mask entry; the other way round finds no Hitbox
    // entry in the plain table and runs the Hitbox's Mask entry: the same answer.
    EXPECT_TRUE(box->collide(a.HITBOX));
    EXPECT_TRUE(a.HITBOX.collide(*box));
    b.x = 10;
    EXPECT_FALSE(box->collide(a.HITBOX));
    EXPECT_FALSE(a.HITBOX.collide(*box));
}

TEST_F(MaskTest, RolesSwapWhenOnlyTheOtherTableKnowsThePair) {
    std::vector<std::string> log;
    Blob knows(log, true);
    Blob plain(log);
    Hitbox box;
    EXPECT_TRUE(knows.collide(box));
    EXPECT_TRUE(box.collide(knows));  // Hitbox has no Blob entry: the Blob runs its own test
    EXPECT_EQ(log, (std::vector<std::string>{"Blob tests Hitbox", "Blob tests Hitbox"}));
    // Neither table has the pair: false, and nothing runs.
    EXPECT_FALSE(plain.collide(box));
    EXPECT_FALSE(box.collide(plain));
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(plain.findCheck("Circle"), nullptr);
    EXPECT_NE(plain.findCheck("Masklist"), nullptr);
}

TEST_F(MaskTest, ANameAloneDoesNotMakeAMaskOfABuiltInClass) {
    std::vector<std::string> log;
    Entity a(0, 0), b(0, 0);
    Blob impostor(log);
    impostor.set_parent(&a);
    a.setHitbox(10, 10);
    auto circle = std::make_shared<Circle>(5);
    b.set_mask(circle);
    // Circle's table has a "Grid" entry; it must not treat the Blob as a grid.
    for (const char* name : {"Grid", "SlopedGrid", "Hitbox", "Polygon", "Masklist"}) {
        impostor.rename(name);
        EXPECT_EQ(impostor.get_class(), name);
        EXPECT_FALSE(circle->collide(impostor)) << name;
        EXPECT_FALSE(impostor.collide(*circle)) << name;
    }
    // Renamed back to a plain mask, it is the parent's box again, found by its new name.
    impostor.rename("Mask");
    EXPECT_TRUE(circle->collide(impostor));
    EXPECT_TRUE(impostor.collide(*circle));
    EXPECT_EQ(impostor.as<Hitbox>(), nullptr);
    EXPECT_EQ(circle->as<Hitbox>(), circle.get());
    EXPECT_EQ(circle->as<Grid>(), nullptr);
}

TEST_F(MaskTest, AnyMaskReachesAMasklistThroughItsEntry) {
    std::vector<std::string> log;
    Entity holder(0, 0);
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{std::make_shared<Hitbox>(4, 4)});
    holder.set_mask(list);
    Blob knows(log, true);
    EXPECT_TRUE(knows.collide(*list));  // through the list, to the member's Hitbox entry
    EXPECT_EQ(log, (std::vector<std::string>{"Blob tests Hitbox"}));

    Entity other(2, 2);
    other.setHitbox(1, 1);
    EXPECT_TRUE(other.HITBOX.collide(*list));
    EXPECT_TRUE(list->collide(other.HITBOX));
    other.x = 4;
    EXPECT_FALSE(other.HITBOX.collide(*list));
}

TEST_F(MaskTest, ProjectUsesTheParentsBoxRelativeToItsPosition) {
    Entity e(100, 100);
    e.setHitbox(10, 4, 5, 2);
    Projection p;
    e.HITBOX.project(fw::Point(1, 0), p);
    EXPECT_DOUBLE_EQ(p.min, -5);
    EXPECT_DOUBLE_EQ(p.max, 5);
    e.HITBOX.project(fw::Point(0, 1), p);
    EXPECT_DOUBLE_EQ(p.min, -2);
    EXPECT_DOUBLE_EQ(p.max, 2);
    e.HITBOX.project(fw::Point(1, 1), p);
    EXPECT_DOUBLE_EQ(p.min, -7);
    EXPECT_DOUBLE_EQ(p.max, 7);
}

TEST(Projection, OverlapAndAmount) {
    Projection a, b;
    a.min = 0;
    a.max = 10;
    b.min = 10;
    b.max = 20;
    EXPECT_TRUE(a.overlaps(b));  // touching intervals overlap
    EXPECT_TRUE(b.overlaps(a));
    b.min = 10.5;
    EXPECT_FALSE(a.overlaps(b));
    EXPECT_FALSE(b.overlaps(a));
    b.min = 4;
    b.max = 8;
    EXPECT_DOUBLE_EQ(a.getOverlap(b), 6);
    EXPECT_DOUBLE_EQ(b.getOverlap(a), 6);
}

} // namespace
