// Base of the repository's objects that carry a name: devices (the key of the repository's maps and the
// segment of their API paths) and channels. Sensor and channel names also name folders of the data
// repository, so a name that is no single folder name is refused before it reaches the disk.
#pragma once

#include <string>

namespace Quennix
{

class Named
{
public:
    explicit Named(std::string name) : name_(std::move(name)) {}
    virtual ~Named() = default;

    const std::string& name() const { return name_; }

private:
    const std::string name_;
};

// Whether the name is one folder name: not empty, not "." or "..", without "/" or NUL.
bool isFolderName(const std::string& name);

// Throws std::invalid_argument naming `what` and the name when it is no folder name, after logging the
// refusal: such a device would read and write another folder's data.
void requireFolderName(const std::string& what, const std::string& name);

} // namespace Quennix
