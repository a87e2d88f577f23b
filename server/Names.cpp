/*
 * Builds display names from an adjective, an animal and a number, and recognises names of that
 * exact shape. randomName picks each part separately through randomBelow, giving 48 × 48 × 99 =
 * 228096 possible names. isGeneratedName accepts a string only if it splits at its first two
 * spaces into a listed adjective, a listed animal and a number from 1 to 99, so it accepts exactly
 * the strings randomName can return.
 */
#include "Names.hpp"

#include "Crypto.hpp"

#include <array>
#include <string_view>

namespace numbrook::server {

namespace {

constexpr std::array<std::string_view, 48> adjectives = {
    "Amber",  "Azure",  "Brave",  "Bright", "Calm",   "Clever", "Copper", "Coral",
    "Crimson", "Dapper", "Eager",  "Fancy",  "Gentle", "Golden", "Happy",  "Hazel",
    "Indigo", "Jolly",  "Keen",   "Kind",   "Lively", "Lucky",  "Mellow", "Merry",
    "Misty",  "Nimble", "Noble",  "Olive",  "Plucky", "Proud",  "Quick",  "Quiet",
    "Rosy",   "Ruby",   "Rusty",  "Sandy",  "Silver", "Sleepy", "Snowy",  "Sunny",
    "Swift",  "Teal",   "Tidy",   "Velvet", "Violet", "Witty",  "Zesty",  "Zippy"};
constexpr std::array<std::string_view, 48> animals = {
    "Otter",  "Badger", "Beaver", "Bison",  "Crane",   "Cricket", "Dingo",  "Dolphin",
    "Eagle",  "Falcon", "Ferret", "Finch",  "Fox",     "Gecko",   "Heron",  "Ibis",
    "Koala",  "Lark",   "Lemur",  "Lynx",   "Marten",  "Mole",    "Moose",  "Newt",
    "Ocelot", "Owl",    "Panda",  "Parrot", "Pelican", "Puffin",  "Quail",  "Rabbit",
    "Raven",  "Robin",  "Salmon", "Seal",   "Shrew",   "Sparrow", "Stoat",  "Swan",
    "Tapir",  "Tern",   "Toad",   "Trout",  "Turtle",  "Vole",    "Walrus", "Wren"};

// Linear scan; with 48 words per list this costs little per check.
template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  for (auto w : list)
    if (w == word) return true;
  return false;
}

}  // namespace

std::string randomName() {
  std::string name(adjectives[randomBelow(adjectives.size())]);
  name += ' ';
  name += animals[randomBelow(animals.size())];
  name += ' ';
  // randomBelow(99) gives 0 to 98, so the number runs from 1 to 99.
  name += std::to_string(1 + randomBelow(99));
  return name;
}

bool isGeneratedName(const std::string& name) {
  const auto a = name.find(' ');
  const auto b = a == std::string::npos ? a : name.find(' ', a + 1);
  if (b == std::string::npos) return false;
  const std::string_view v(name);
  const auto number = v.substr(b + 1);
  // Rejects "0", "07" and "100", none of which randomName can produce.
  if (number.empty() || number.size() > 2 || number[0] == '0') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  // For "Amber Otter 17", a is 5 and b is 11, so the animal is substr(6, 5), "Otter".
  return listed(adjectives, v.substr(0, a)) && listed(animals, v.substr(a + 1, b - a - 1));
}

}  // namespace numbrook::server
