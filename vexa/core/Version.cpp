#include "vexa/core/Version.h"

#include <regex>

namespace vexa
{

Version::Version(int32_t major, int32_t minor, int32_t patch) : m_major(major), m_minor(minor), m_patch(patch) {}

bool Version::fromString(const std::string& text)
{
    static const std::regex pattern("(\\d+)\\.?(\\d+)?\\.?(\\d+)?");
    std::smatch match;
    if (!std::regex_search(text, match, pattern))
        return false;

    auto part = [&match](size_t group) -> int32_t { return match[group].matched ? std::stoi(match[group].str()) : 0; };
    // Read all three before assigning, so a number too large for its part leaves the version unchanged.
    const int32_t major = part(1), minor = part(2), patch = part(3);
    m_major = major;
    m_minor = minor;
    m_patch = patch;
    return true;
}

std::string Version::str() const
{
    return std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
}

} // namespace vexa
