/*
 * Tests a reflection layer in which each class builds one property table, chained to its base
 * class's table, that maps names to getters and optional setters. Reflective's get, set and has
 * calls look names up in the table returned by the object's propertyTable(). The tests cover
 * access along the chain, a derived entry replacing a base one, number and text conversion, the
 * error text for each misuse, and Sprite's own table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Error.hpp"
#include "platform/Properties.hpp"
#include "platform/display/Sprite.hpp"

namespace {

class Shape : public fw::Reflective {
public:
    double get_size() const { return _size; }
    // Clamps, so a test can tell the setter ran rather than a raw write.
    double set_size(double v) { return _size = std::max(0.0, v); }
    int get_id() const { return 7; }
    const std::string& get_label() const { return _label; }
    void set_label(const std::string& v) { _label = v; }

    static const fw::PropertyTable& staticTable() {
        // Built once, on first call, by an immediately invoked lambda; the parent is the base
        // table, so names not declared here are looked up there.
        static const fw::PropertyTable table = [] {
            fw::PropertyTable t("Shape", &fw::Reflective::staticTable());
            t.declare<Shape>("size", &Shape::get_size, &Shape::set_size);
            // With no setter, "id" is read-only; writing it throws "Read-only field:id".
            t.declare<Shape>("id", &Shape::get_id);
            // The lambda's deduced return type is std::string, a copy rather than a reference.
            t.declare<Shape>("label", [](const Shape& s) { return s.get_label(); }, &Shape::set_label);
            return t;
        }();
        return table;
    }
    // Reflective calls go through this virtual method, so they use the table of the most derived
    // class; Box overrides it again.
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

private:
    double _size = 1;
    std::string _label;
};

class Box : public Shape {
public:
    int count = 0;
    fw::Value meta;

    static const fw::PropertyTable& staticTable() {
        static const fw::PropertyTable table = [] {
            fw::PropertyTable t("Box", &Shape::staticTable());
            t.declare<Box>("count", [](const Box& b) { return b.count; }, [](Box& b, int v) { b.count = v; });
            // Redeclaring "id" means names() lists it once: size, id, label, count and meta make
            // 5.
            t.declare<Box>("id", [](const Box&) { return 99; });  // replaces the base's
            t.declare<Box>("meta", [](const Box& b) { return b.meta; }, [](Box& b, const fw::Value& v) { b.meta = v; });
            return t;
        }();
        return table;
    }
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace

TEST(Properties, ReadAndWriteThroughAccessorsAlongTheChain) {
    Box box;
    fw::Reflective& r = box;
    // The setter clamps -5 to 0.
    r.setNumber("size", -5);  // base class property, through its setter
    EXPECT_EQ(box.get_size(), 0);
    r.setProperty("size", 2.5);
    EXPECT_EQ(r.getNumber("size"), 2.5);
    EXPECT_EQ(r.getProperty("id"), 99);
    // The override lives only in Box's table; Shape's table reads Shape::get_id and gives 7.
    EXPECT_EQ(Shape::staticTable().get(box, "id"), 7);  // the base table still answers with its own

    r.setNumber("count", 3.9);  // Int property: truncated toward zero
    EXPECT_EQ(box.count, 3);
    r.setProperty("count", "12 apples");  // standard conversion of text
    EXPECT_EQ(box.count, 12);
    r.setProperty("label", "hi");
    EXPECT_EQ(box.get_label(), "hi");
    r.setProperty("meta", fw::Value{{"k", 1}});
    EXPECT_EQ(box.meta["k"], 1);

    auto names = box.propertyTable().names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "id"), 1);
    EXPECT_EQ(names.size(), 5u);
}

TEST(Properties, MisuseNamesTheField) {
    Box box;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Each case must throw fw::Error whose text is a fixed prefix and the field name.
    const Case cases[] = {
        {[&] { box.getProperty("nope"); }, "Invalid field:nope"},
        {[&] { box.setNumber("nope", 1); }, "Invalid field:nope"},
        {[&] { box.setNumber("id", 1); }, "Read-only field:id"},
        {[&] { box.setProperty("size", fw::Value::array()); }, "Invalid value for field:size"},
        {[&] { box.setProperty("label", 5); }, "Invalid value for field:label"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call did not throw.
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const fw::Error& e) {
            EXPECT_EQ(e.text(), c.message);
        }
    }
    EXPECT_FALSE(box.hasProperty("nope"));
    // A table used with an object of another class never reaches its memory.
    fw::Reflective plain;
    // plain is not a Box, so Box's table throws rather than reading count.
    EXPECT_THROW(Box::staticTable().get(plain, "count"), fw::Error);
}

TEST(Properties, DisplayObjectsAreReflective) {
    auto s = std::make_shared<fw::Sprite>();
    s->setNumber("x", 12);
    // The setter clamps 3 to 1.
    s->setNumber("alpha", 3);  // through the clamping setter
    s->setProperty("visible", false);
    s->setNumber("rotation", 90);
    EXPECT_EQ(s->get_x(), 12);
    EXPECT_EQ(s->get_alpha(), 1);
    EXPECT_FALSE(s->get_visible());
    // A 90° rotation makes the matrix's b entry, the sine, exactly 1.
    EXPECT_EQ(s->get_matrix().b, 1);
    EXPECT_EQ(s->getNumber("numChildren"), 0);
    EXPECT_EQ(s->propertyTable().className(), "Sprite");
}
