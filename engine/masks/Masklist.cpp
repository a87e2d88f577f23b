/*
 * Keeps a compound mask's members in order and answers collision by asking each member in turn.
 * Adding or removing a member sets or clears its list back pointer and parent. update() then
 * rebuilds the list's box from each member's listBounds and runs hitboxUpdate. _count is kept
 * beside _masks, and _temp is scratch for rebuilding the vector during removal. A polygon member's
 * own update() calls back into its list's update(), so the box follows member changes.
 */
#include "engine/masks/Masklist.hpp"

#include "engine/Entity.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"

namespace cg {

// Each mask goes through add, so the same checks apply and the box is recomputed after every
// addition.
Masklist::Masklist(const std::vector<MaskPtr>& masks) {
    _class = "Masklist";
    _kindBits |= KIND;
    for (const MaskPtr& m : masks) add(m);
}

// Only members still pointing at this list are cleared, so a member that another list now holds
// keeps that owner.
Masklist::~Masklist() {
    for (const MaskPtr& m : _masks)
        if (m && m->list == this) m->list = nullptr;
}

bool Masklist::collide(Mask& other) {
    for (int32_t i = 0; i < _count && i < static_cast<int32_t>(_masks.size()); ++i) {
        MaskPtr m = _masks[static_cast<size_t>(i)];
        if (m && m->collide(other)) return true;
    }
    return false;
}

// Walks both lists' first _count entries, skipping nulls and stopping at the first hit. For
// example, 3 and 4 members give up to 12 member tests.
bool Masklist::collideMasklist(Masklist& other) {
    for (int32_t i = 0; i < _count; ++i) {
        MaskPtr a = _masks[static_cast<size_t>(i)];
        if (!a) continue;
        for (int32_t j = 0; j < other._count; ++j) {
            MaskPtr b = other._masks[static_cast<size_t>(j)];
            if (b && a->collide(*b)) return true;
        }
    }
    return false;
}

MaskPtr Masklist::add(const MaskPtr& mask) {
    if (!mask) return nullptr;
    // Checked before joining: a member without a box would break every later update.
    if (!mask->as<Hitbox>()) fw::throwError("Invalid Cast");
    // A list inside itself would recurse without end in every update and test.
    if (auto* inner = mask->as<Masklist>(); inner && inner->holds(*this))
        fw::throwError("Illegal Masklist, a list cannot contain itself.");
    // The member is stored and counted before update(), which reads every member's listBounds.
    _masks.push_back(mask);
    ++_count;
    mask->list = this;
    // The member takes the list's parent, so its world position matches the list's.
    mask->set_parent(get_parent());
    update();
    return mask;
}

MaskPtr Masklist::remove(const MaskPtr& mask) {
    bool found = false;
    // Only a non-null match counts, so removing null or an absent mask returns at once and leaves
    // the box alone.
    for (const MaskPtr& m : _masks) found = found || (m == mask && m);
    if (!found) return mask;
    _temp.clear();
    // Every entry equal to the mask is dropped, so a mask added twice leaves entirely and _count
    // falls by two.
    for (const MaskPtr& m : _masks) {
        if (m == mask) {
            m->list = nullptr;
            m->set_parent(nullptr);
            --_count;
        } else {
            _temp.push_back(m);
        }
    }
    // Swapping keeps the scratch vector's storage for the next removal.
    std::swap(_masks, _temp);
    _temp.clear();
    update();
    return mask;
}

void Masklist::removeAt(int32_t index) {
    if (_count == 0) return;
    _temp.clear();
    // The remainder keeps the sign of index. With 3 members, index 4 removes member 1, while index
    // -1 matches no position, so nothing is removed but update() still runs.
    int32_t at = index % _count;
    for (int32_t i = 0; i < static_cast<int32_t>(_masks.size()); ++i) {
        const MaskPtr& m = _masks[static_cast<size_t>(i)];
        if (i == at) {
            if (m) {
                m->list = nullptr;
                m->set_parent(nullptr);
            }
            // The count drops even for a null entry, so it stays equal to the entries left.
            --_count;
        } else {
            _temp.push_back(m);
        }
    }
    std::swap(_masks, _temp);
    _temp.clear();
    update();
}

void Masklist::removeAll() {
    for (const MaskPtr& m : _masks) {
        if (!m) continue;
        m->list = nullptr;
        m->set_parent(nullptr);
    }
    _count = 0;
    _masks.clear();
    _temp.clear();
    update();
}

// Searches nested lists depth first; add uses it to refuse cycles.
bool Masklist::holds(const Masklist& list) const {
    if (this == &list) return true;
    for (const MaskPtr& m : _masks)
        if (const Masklist* inner = m ? m->as<Masklist>() : nullptr; inner && inner->holds(list))
            return true;
    return false;
}

MaskPtr Masklist::getMask(int32_t index) const {
    if (_count == 0) return nullptr;
    // Same remainder rule as removeAt: with 3 members, index 5 gives member 2 and index -2 gives
    // null.
    int32_t at = index % _count;
    if (at < 0) return nullptr;
    return _masks[static_cast<size_t>(at)];
}

Entity* Masklist::set_parent(Entity* value) {
    for (size_t i = 0; i < _masks.size(); ++i) {
        MaskPtr m = _masks[i];
        if (m) m->set_parent(value);
    }
    Mask::set_parent(value);
    return value;
}

void Masklist::update() {
    // Extremes start at the int32 limits so the first member sets all four.
    int32_t minX = 2147483647, minY = 2147483647;
    int32_t maxX = -2147483647 - 1, maxY = -2147483647 - 1;
    bool any = false;
    for (const MaskPtr& m : _masks) {
        if (!m) continue;
        auto* box = m->as<Hitbox>();
        if (!box) fw::throwError("Invalid Cast");
        int32_t l, t, r, b;
        box->listBounds(l, t, r, b);
        if (l < minX) minX = l;
        if (t < minY) minY = t;
        if (r > maxX) maxX = r;
        if (b > maxY) maxY = b;
        any = true;
    }
    // Without members the running extremes would give a box that does not fit; use an empty
    // box at the parent's position instead.
    if (!any) minX = minY = maxX = maxY = 0;
    _x = minX;
    _y = minY;
    // The difference is taken in double, so a span between extreme int32 values cannot overflow
    // before fw::toInt converts it.
    _width = fw::toInt(static_cast<double>(maxX) - minX);
    _height = fw::toInt(static_cast<double>(maxY) - minY);
    hitboxUpdate();
}

void Masklist::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    for (size_t i = 0; i < _masks.size(); ++i) {
        MaskPtr m = _masks[i];
        if (m) m->debugDraw(graphics, scaleX, scaleY);
    }
}

} // namespace cg
