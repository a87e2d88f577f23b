/*
 * Holds the package's four collections as static values, each built by its own helper, so that
 * staticInit can rebuild them to the same contents they had at startup. getField and setField
 * reach a collection through one name lookup. getField hands back a copy, and an unknown name
 * gives an empty value.
 */
#include "engine/ParcelryInfo.hpp"

#include "platform/Error.hpp"

namespace cg {

namespace {
// Each call builds its value anew, so a reset starts from the same contents every time.
fw::Value freshTags() { return fw::Value::array({"cross", "game", "engine", "desktop"}); }
fw::Value freshContributors() { return fw::Value::array({"emberwright", "gridwalker"}); }
fw::Value freshInstall() { return fw::Value::object({{"platform-ouya", ""}}); }
fw::Value freshDependencies() { return fw::Value::object({{"platform", ""}, {"sdl2", ""}}); }
} // namespace

fw::Value ParcelryInfo::tags = freshTags();
fw::Value ParcelryInfo::contributors = freshContributors();
fw::Value ParcelryInfo::install = freshInstall();
fw::Value ParcelryInfo::dependencies = freshDependencies();

void ParcelryInfo::staticInit() {
    tags = freshTags();
    contributors = freshContributors();
    install = freshInstall();
    dependencies = freshDependencies();
}

namespace {
// Maps a field name to its static. Any other name gives null, including the names of the text
// constants.
fw::Value* collection(const std::string& field) {
    if (field == "tags") return &ParcelryInfo::tags;
    if (field == "contributors") return &ParcelryInfo::contributors;
    if (field == "install") return &ParcelryInfo::install;
    if (field == "dependencies") return &ParcelryInfo::dependencies;
    return nullptr;
}
} // namespace

fw::Value ParcelryInfo::getField(const std::string& field) {
    fw::Value* v = collection(field);
    return v ? *v : fw::Value();
}

void ParcelryInfo::setField(const std::string& field, const fw::Value& value) {
    fw::Value* v = collection(field);
    if (!v) fw::throwError("Invalid field:" + field);
    *v = value;
}

} // namespace cg
