// Routes that keep the page's own documents (dashboards and device hierarchy per data repository, the
// front-end settings for the whole program), write the notes the page exports and the wireless node states
// it backs up, and open a web address, an exported file or one of the program's folders with the desktop's
// opener.
#pragma once

#include "Backend/ApiCallHandler.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstdint>

namespace Quennix
{

// GET: the stored document as one string; POST: stores one string that is a page document
// (PageDocuments.h), else answers 400-007 and keeps what was stored.
void dashboardState(const client::Request& request, ApiCallHandler::ResponseBody& body);
void deviceHierarchyState(const client::Request& request, ApiCallHandler::ResponseBody& body);
void frontendSettings(const client::Request& request, ApiCallHandler::ResponseBody& body);
// GET: uint count, then one string per stored document set aside since the last call (for one notice).
void setAsideDocuments(const client::Request& request, ApiCallHandler::ResponseBody& body);

// POST string path, string notes: writes the notes to a path the save dialog returned in this run, replacing
// the file in one step.
void exportNotes(const client::Request& request, ApiCallHandler::ResponseBody& body);

// POST unsigned nodeAddress, string stateDocument: writes the document of a wireless node of the repository
// into the node-state backup folder (writeNodeState). An address that no wireless sensor has is refused
// with "Node <address> is invalid".
void saveNodeState(const client::Request& request, ApiCallHandler::ResponseBody& body);

// Writes "Node<address>(<serial>)_<local time to the millisecond>.qnNodeState" in `folder`, each line feed
// as CR LF, and returns its path. The serial is made safe as a file name first. An existing file is never
// replaced: when the name is taken, "_2", "_3", ... go before the extension. Throws std::runtime_error
// "Failed to open the Node State File" when no file can be created, and removes a file it could not write
// completely.
boost::filesystem::path writeNodeState(const boost::filesystem::path& folder, std::uint32_t address, std::string serial,
                                       const std::string& document, std::chrono::system_clock::time_point now);

// POST string url: http, https and mailto addresses, and files or folders inside the program's folders, the
// data repositories or the paths the save dialog returned (and their folders), go to xdg-open; anything
// else is refused with 400-007.
void externalUrl(const client::Request& request, ApiCallHandler::ResponseBody& body);

} // namespace Quennix
