/*
 * Makes the root's loader record, its url fixed to Assets::dataRoot() when it is created.
 */
#include "platform/LoaderInfo.hpp"

#include "platform/Assets.hpp"

namespace fw {

std::shared_ptr<LoaderInfo> LoaderInfo::create(const void*) {
    auto info = std::make_shared<LoaderInfo>();
    info->_url = Assets::dataRoot();
    return info;
}

} // namespace fw
