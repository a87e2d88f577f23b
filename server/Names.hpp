#pragma once
#include <string>

namespace numbrook::server {

// "Amber Otter 17": an adjective, an animal and a number from 1 to 99, drawn from fixed lists,
// so no name ever needs moderating.
std::string randomName();
bool isGeneratedName(const std::string& name);

}  // namespace numbrook::server
