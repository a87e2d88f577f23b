/*
 * Checks Masklist, a mask that groups other masks. Its bounds are the union of its members'
 * bounds. Attaching it to an entity makes that entity every member's parent, so a change in a
 * member reaches the entity through the list, across nested lists too. Removing members detaches
 * them. Adding a list to itself at any depth, or adding a plain Mask, throws fw::Error and leaves
 * the list usable. Indexed access wraps by the member count, an empty list meets nothing, and two
 * lists collide when any pair of their members does.
 */
#include "engine/masks/Masklist.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "platform/Error.hpp"

using namespace cg;

namespace {

class MasklistTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        a = std::make_shared<Hitbox>(10, 10, 0, 0);
        b = std::make_shared<Hitbox>(10, 10, 20, 5);
        c = std::make_shared<Hitbox>(2, 2, 40, 40);
    }
    // a spans 0..10 x 0..10, b spans 20..30 x 5..15, and c spans 40..42 x 40..42.
    std::shared_ptr<Hitbox> a, b, c;
};

TEST_F(MasklistTest, BoundsCoverEveryMemberAndReachTheEntity) {
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{a, b});
    EXPECT_EQ(list->get_class(), "Masklist");
    EXPECT_EQ(list->get_x(), 0);
    // The union of a and b runs x 0..30 and y 0..15, so width 30 and height 15.
    EXPECT_EQ(list->get_width(), 30);
    EXPECT_EQ(list->get_height(), 15);
    Entity e(100, 100);
    e.set_mask(list);
    EXPECT_EQ(a->get_parent(), &e);
    EXPECT_EQ(e.originX, 0);
    EXPECT_EQ(e.width, 30);
    EXPECT_EQ(e.height, 15);

    // A member's change reaches the entity through the list.
    b->set_x(30);
    // Moving b to x 30 stretches the union to 0..40.
    EXPECT_EQ(e.width, 40);

    list->remove(b);
    EXPECT_EQ(b->get_parent(), nullptr);
    EXPECT_EQ(b->list, nullptr);
    // With only a left, the bounds shrink back to a's 10 x 10.
    EXPECT_EQ(e.width, 10);
    EXPECT_EQ(e.height, 10);

    list->add(c);
    // The list is now [a, c], so index 1 is c.
    list->removeAt(1);
    EXPECT_EQ(c->get_parent(), nullptr);  // detached like remove()
    EXPECT_EQ(c->list, nullptr);
    EXPECT_EQ(e.width, 10);
    c->set_width(99);  // no longer reaches the entity
    EXPECT_EQ(e.width, 10);

    list->removeAll();
    EXPECT_EQ(list->get_count(), 0);
    EXPECT_EQ(a->list, nullptr);
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(e.width, 0);  // an empty list is an empty box
    EXPECT_EQ(e.originX, 0);
    // removeAll detached a, so its change no longer reaches the entity.
    a->set_height(77);
    EXPECT_EQ(e.height, 0);
}

TEST_F(MasklistTest, AListCannotHoldItselfAtAnyDepth) {
    auto outer = std::make_shared<Masklist>(std::vector<MaskPtr>{a});
    auto middle = std::make_shared<Masklist>();
    auto inner = std::make_shared<Masklist>();
    outer->add(middle);
    middle->add(inner);
    Entity e;
    e.set_mask(outer);
    // The four adds are: outer holding itself, inner holding outer (which already holds inner
    // through middle), inner holding middle, and middle holding itself.
    for (const auto& [holder, joiner] : {std::pair{outer, outer}, std::pair{inner, outer},
                                         std::pair{inner, middle}, std::pair{middle, middle}}) {
        try {
            holder->add(joiner);
            ADD_FAILURE() << "no error";
        } catch (const fw::Error& err) {
            EXPECT_STREQ(err.what(), "Illegal Masklist, a list cannot contain itself.");
        }
    }
    // The counts are those from before the loop: outer holds a and middle, and middle holds inner.
    EXPECT_EQ(outer->get_count(), 2);
    EXPECT_EQ(middle->get_count(), 1);
    EXPECT_EQ(inner->get_count(), 0);
    // The refused lists still work: bounds and tests finish.
    inner->add(b);
    // b spans 20..30 and sits two levels down in inner; it still widens the entity's bounds to 30.
    EXPECT_EQ(e.width, 30);
    Entity other(5, 5);
    EXPECT_TRUE(outer->collide(other.HITBOX));
}

TEST_F(MasklistTest, AnEmptyListAnswersEveryQuery) {
    auto empty = std::make_shared<Masklist>();
    Entity e(3, 4);
    e.set_mask(empty);
    Projection p;
    // An empty list projects to 0..0, gives the entity width 0, and returns nullptr for any index.
    empty->project(fw::Point(1, 1), p);
    EXPECT_EQ(p.min, 0);
    EXPECT_EQ(p.max, 0);
    EXPECT_EQ(e.width, 0);
    EXPECT_FALSE(empty->collide(e.HITBOX));
    EXPECT_FALSE(empty->collideMasklist(*empty));
    EXPECT_EQ(empty->getMask(-7), nullptr);
}

TEST_F(MasklistTest, IndexedAccessWrapsAndIgnoresNegativeRemainders) {
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{a, b, c});
    // Index 5 wraps to 5 % 3 = 2, which is c. With no argument, getMask reads index 0.
    EXPECT_EQ(list->getMask(5), c);
    EXPECT_EQ(list->getMask(), a);
    // -1 leaves a negative remainder, so getMask returns nothing and removeAt(-1) below removes
    // nothing.
    EXPECT_EQ(list->getMask(-1), nullptr);
    list->removeAt(-1);
    EXPECT_EQ(list->get_count(), 3);
    // 4 % 3 = 1, so b is removed, leaving a and c.
    list->removeAt(4);
    EXPECT_EQ(list->get_count(), 2);
    EXPECT_EQ(list->getMask(0), a);
    EXPECT_EQ(list->getMask(1), c);
    Masklist empty;
    EXPECT_EQ(empty.getMask(3), nullptr);
    empty.removeAt(2);
    EXPECT_EQ(empty.get_count(), 0);
}

TEST_F(MasklistTest, CollidesWhenAnyMemberDoes) {
    Entity e1(0, 0), e2(0, 0);
    // mine holds a at 0..10 x 0..10 and b at 20..30 x 5..15. theirs holds boxes at 12..17 x 0..5
    // and 0..5 x 30..35, which lie between mine's boxes and below them.
    auto mine = std::make_shared<Masklist>(std::vector<MaskPtr>{a, b});
    auto theirs = std::make_shared<Masklist>(
        std::vector<MaskPtr>{std::make_shared<Hitbox>(5, 5, 12, 0), std::make_shared<Hitbox>(5, 5, 0, 30)});
    e1.set_mask(mine);
    e2.set_mask(theirs);
    EXPECT_FALSE(mine->collideMasklist(*theirs));
    EXPECT_FALSE(mine->collide(*theirs));
    e2.x = 5;  // (17, 0) now meets b at (20, 5)? no: 17..22 x 0..5 against 20..30 x 5..15
    EXPECT_FALSE(mine->collideMasklist(*theirs));
    e2.y = 1;  // 1..6 overlaps 5..15
    EXPECT_TRUE(mine->collideMasklist(*theirs));
    // The answer is the same from either list, and the same through collide as through
    // collideMasklist.
    EXPECT_TRUE(theirs->collideMasklist(*mine));
    EXPECT_TRUE(mine->collide(*theirs));

    Masklist empty;
    EXPECT_FALSE(empty.collide(*mine));
    EXPECT_FALSE(mine->collideMasklist(empty));
}

TEST_F(MasklistTest, APlainMaskIsRefusedAndTheListStaysUsable) {
    Entity e;
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{a});
    e.set_mask(list);
    auto plain = std::make_shared<Mask>();
    try {
        list->add(plain);
        FAIL() << "no error";
    } catch (const fw::Error& err) {
        EXPECT_STREQ(err.what(), "Invalid Cast");
    }
    // The failed add changes neither the list nor the plain mask.
    EXPECT_EQ(list->get_count(), 1);
    EXPECT_EQ(plain->list, nullptr);
    EXPECT_EQ(plain->get_parent(), nullptr);
    list->add(b);
    EXPECT_EQ(e.width, 30);
    // Adding nullptr returns nullptr.
    EXPECT_EQ(list->add(nullptr), nullptr);
}

TEST_F(MasklistTest, NestedListsPropagateBounds) {
    auto inner = std::make_shared<Masklist>(std::vector<MaskPtr>{b});
    auto outer = std::make_shared<Masklist>(std::vector<MaskPtr>{a, inner});
    Entity e;
    e.set_mask(outer);
    // inner's b at 20..30 and outer's a at 0..10 give width 30.
    EXPECT_EQ(e.width, 30);
    b->set_height(20);
    // b now spans y 5..25, so the height becomes 25, and b's parent is the entity through both
    // lists.
    EXPECT_EQ(e.height, 25);
    EXPECT_EQ(b->get_parent(), &e);
}

} // namespace
