// Whole-file writes that never leave a partial file behind.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quennix
{

// Writes the whole text and flushes it to the disk; false with errno set when that fails.
bool writeAll(int descriptor, const std::string& text);

// Writes the text beside the target first and renames it over the target, so a failed write leaves the old
// file whole (or none). Throws std::runtime_error when the file cannot be written.
void replaceFile(const boost::filesystem::path& target, const std::string& text);

} // namespace Quennix
