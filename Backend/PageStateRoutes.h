// Routes that keep the page's own documents (dashboards and device hierarchy per data repository, the
// front-end settings for the whole program), write the notes the page exports, and open a web address,
// an exported file or one of the program's folders with the desktop's opener.
#pragma once

#include "Backend/ApiCallHandler.h"

namespace Quennix
{

// GET: the stored document as one string; POST: stores one string as it is.
void dashboardState(const client::Request& request, ApiCallHandler::ResponseBody& body);
void deviceHierarchyState(const client::Request& request, ApiCallHandler::ResponseBody& body);
void frontendSettings(const client::Request& request, ApiCallHandler::ResponseBody& body);

// POST string path, string notes: writes the notes to a path the save dialog returned in this run, replacing
// the file in one step.
void exportNotes(const client::Request& request, ApiCallHandler::ResponseBody& body);

// POST string url: http, https and mailto addresses, and files or folders inside the program's folders, the
// data repositories or the paths the save dialog returned (and their folders), go to xdg-open; anything
// else is refused with 400-007.
void externalUrl(const client::Request& request, ApiCallHandler::ResponseBody& body);

} // namespace Quennix
