// A firmware or library version: major.minor.patch.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace vexa
{

class Version
{
public:
    Version() = default;
    Version(int32_t major, int32_t minor, int32_t patch = 0);

    // Takes the first run like 10, 10.2 or 10.2.3 found anywhere in the text; missing parts are 0.
    // Returns false and leaves the version alone when the text holds no number.
    bool fromString(const std::string& text);
    // "major.minor.patch"
    std::string str() const;

    int32_t majorPart() const { return m_major; }
    int32_t minorPart() const { return m_minor; }
    int32_t patchPart() const { return m_patch; }

    // By major, then minor, then patch.
    auto operator<=>(const Version&) const = default;
    bool operator==(const Version&) const = default;

private:
    int32_t m_major = 0;
    int32_t m_minor = 0;
    int32_t m_patch = 0;
};

// The device library's own version.
inline const Version LIBRARY_VERSION(67, 1, 0);

} // namespace vexa
