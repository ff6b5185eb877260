// The page's own documents (dashboards, device hierarchy, front-end settings) as the backend keeps them,
// and the text rules for what the page shows: the page decodes every string as strict UTF-8 and parses
// every document with JSON.parse, so one stored byte of anything else would stop every later start.
//
// A document is stored only when it is valid UTF-8, a JSON object and at most pageDocumentLimit bytes. A
// stored document that breaks these rules (kept by an older build, or damaged on disk) is set aside as a
// file when it is read: "<owner>_<document>_<local time>.txt" in the SetAsideDocuments folder of the
// program, the default takes its place, the log says where the old one went, and the page is told once
// (takeSetAsideNotices).
#pragma once

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Quennix
{

// Far above what the pages write (a few kB for a dozen dashboards), far below what slows a start.
constexpr std::size_t pageDocumentLimit = 1024 * 1024;

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(std::string_view text);
// The text with each malformed byte replaced by U+FFFD, for showing a stored name that predates the check.
std::string validUtf8(std::string_view text);

// Why the text is no page document, or empty when it is one.
std::string pageDocumentFault(std::string_view text);
// Throws ApiCallHandler::Error_InvalidXdrData naming `what` and the fault.
void requirePageDocument(std::string_view text, const std::string& what);
// Throws ApiCallHandler::Error_InvalidXdrData when a name the page will show is not UTF-8.
void requireUtf8Name(std::string_view text, const std::string& what);

// One stored document: how to read and replace it, its default, and names for the file and the notice.
struct StoredDocument
{
    std::string owner;    // the repository's name, or "preferences" for the program-wide ones
    std::string document; // e.g. "dashboardState"
    std::string label;    // e.g. "dashboards", for the notice
    std::string defaultText;
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
};

// The stored text, or the default after setting aside a stored text that is no page document.
std::string readStoredDocument(const StoredDocument& stored);

// Writes `text` to a new file in `folder` named after owner, document and time (an existing file is never
// replaced) and returns its path; throws std::runtime_error when no file can be written.
boost::filesystem::path writeSetAside(const boost::filesystem::path& folder, const std::string& owner,
                                      const std::string& document, const std::string& text,
                                      std::chrono::system_clock::time_point now);

// The local time as 2026-03-01_14-05-09.042, for file names: a second is too coarse to tell saves apart.
std::string localTimeStamp(std::chrono::system_clock::time_point now);

// The notices of documents set aside since the last call, and forgets them.
std::vector<std::string> takeSetAsideNotices();

} // namespace Quennix
