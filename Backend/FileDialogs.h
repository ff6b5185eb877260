// The folder picker and the file-save dialog that the page asks for: the desktop's own dialogs, run as
// zenity (or kdialog when only it exists) with an argument vector. Both replies are a bool "canceled",
// then, when a path was chosen, the path in UTF-8. The save dialog remembers each path it returned, so
// that the notes export writes only where the user chose to.
#pragma once

#include "Backend/ApiCallHandler.h"

#include <stdexcept>
#include <string>

namespace Quennix
{

// "^folderPickerDialog$" PUT: string title, string OK-button label.
void folderPickerDialog(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^fileSaveDialog$" PUT: string title, string OK-button label, string proposed name, string default
// extension, uint count, count (label, pattern) string pairs, uint 1-based index of the type shown first.
void fileSaveDialog(const client::Request& request, ApiCallHandler::ResponseBody& body);

// Whether the save dialog returned this path in this run.
bool isChosenSavePath(const std::string& path);
class InvalidSavePath : public std::runtime_error
{
public:
    explicit InvalidSavePath(const std::string& path) : std::runtime_error("Invalid file name: " + path) {}
};

// The one check of every route that writes a file to a path from the page: throws InvalidSavePath
// ("Invalid file name: <path>") unless the save dialog returned this absolute path in this run and nothing but
// a regular file is there (no folder, link or device, which would send the bytes elsewhere).
void requireChosenSavePath(const std::string& path);
// The same, where a file the program names beside a chosen one (its name with another extension, in the same
// folder) belongs to that choice as well.
void requireChosenSavePathOrCompanion(const std::string& path);
// Whether the folder holds a path that the save dialog returned in this run.
bool holdsChosenSavePath(const std::string& folder);

} // namespace Quennix
