// The data repository routes of the page's home tab: list the repositories, read and switch the current
// one, create, import, relocate and delete them. They translate between XDR and the preferences' list.
#pragma once

#include "Backend/ApiCallHandler.h"

namespace Quennix
{

// "^dataRepos$" GET: the list, each with whether its folder is missing.
void dataRepos(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^dataRepo$" GET the current id, POST switch (the repository shuts down first), PUT create, DELETE.
void dataRepo(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^dataRepo/import$" PUT: registers an existing repository folder.
void dataRepoImport(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^dataRepo/path$" PUT: the new folder of a repository that moved.
void dataRepoPath(const client::Request& request, ApiCallHandler::ResponseBody& body);

} // namespace Quennix
