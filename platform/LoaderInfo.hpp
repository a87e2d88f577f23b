#pragma once
// Information about how the display root was loaded. The program is never loaded by another
// loader, so this only records that fact and the data root the program's files come from.
#include <memory>
#include <string>

namespace fw {

class LoaderInfo {
public:
    // A fresh record; `loader` is always null here (the root has no loader).
    static std::shared_ptr<LoaderInfo> create(const void* loader = nullptr);

    // The folder the program's relative asset paths resolve against (Assets::dataRoot()).
    const std::string& get_url() const { return _url; }
    bool get_hasLoader() const { return false; }

private:
    std::string _url;
};

} // namespace fw
