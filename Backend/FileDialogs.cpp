/*
 * Lets the user pick paths by running a dialog program as a child process and writes the answer as
 * the route's reply. Both routes read the whole request body first, then look for the program, run
 * it and reply with a canceled flag and perhaps a path. The save dialog also adds its path to a
 * set shared under one mutex. The save-path checks look in that set, so they pass only a path that
 * a save dialog returned earlier in the run, or its companion where the caller allows that.
 */
#include "Backend/FileDialogs.h"

#include "Backend/RequestParams.h"
#include "runtime/platform/ChildProcess.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace Quennix
{

namespace
{

struct FileType
{
    std::string label;
    std::string pattern; // such as "*.html"
};

// Guards chosenPaths, which only grows: a path once chosen stays in it until the process ends.
std::mutex chosenPathsLock;
std::set<std::string> chosenPaths;

// 500-002 as any other failing dialog, in plain words that say what to install.
class NoDialogProgram : public ApiCallHandler::_Error_InternalServer
{
public:
    NoDialogProgram()
        : _Error_InternalServer(apiErrorRow(ApiErrorId::Hresult).subCode,
                                "No file dialog is available: install zenity (or kdialog).")
    {
    }
};

// The dialog program and which of the two it is.
struct DialogProgram
{
    std::string path;
    bool zenity;
};

// zenity wins when both are installed; the flag tells the callers which argument syntax to use.
DialogProgram dialogProgram()
{
    if (auto zenity = client::findOnPath("zenity"))
        return {*zenity, true};
    if (auto kdialog = client::findOnPath("kdialog"))
        return {*kdialog, false};
    throw NoDialogProgram();
}

// Runs the dialog: the chosen path, or nothing when it ended any other way (a failing dialog counts as canceled).
std::optional<std::string> runDialog(const std::vector<std::string>& arguments)
{
    client::ProgramResult result;
    try
    {
        result = client::runProgram(arguments);
    }
    catch (const std::runtime_error& error)
    {
        // A runtime_error from runProgram becomes an API error, whereas a nonzero exit code below
        // counts as canceled.
        throw ApiCallHandler::Error_Hresult(error.what());
    }
    std::string path = result.output;
    // The line end printed after the path would otherwise become part of the file name.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    if (result.exitCode != 0 || path.empty())
        return std::nullopt;
    return path;
}

void writeAnswer(const std::optional<std::string>& path, ApiCallHandler::ResponseBody& body)
{
    body.writeBool(!path);
    if (path)
        body.writeString(*path);
}

// "*.html", ".html" or "html" give "html"; "*.*" and "" give nothing.
std::string bareExtension(const std::string& extension)
{
    // Skips leading stars and dots, so "*.tar.gz" gives "tar.gz". A wildcard further on, as in
    // "*.htm*", gives nothing, since it could not complete a file name.
    std::size_t start = extension.find_first_not_of("*.");
    if (start == std::string::npos)
        return {};
    std::string bare = extension.substr(start);
    return bare.find_first_of("*?") == std::string::npos ? bare : std::string();
}

} // namespace

void folderPickerDialog(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Put);
    const std::string title = in.readString();
    const std::string okLabel = in.readString();
    in.readEnd();
    // Looked up only after the body has been read to its end, so a malformed request is refused as
    // such even where no dialog is installed.
    const DialogProgram program = dialogProgram();
    if (program.zenity)
        writeAnswer(
            runDialog({program.path, "--file-selection", "--directory", "--title=" + title, "--ok-label=" + okLabel}),
            body);
    else
        writeAnswer(runDialog({program.path, "--title", title, "--getexistingdirectory"}), body);
}

void fileSaveDialog(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    Xdr in = readableBody(request, HttpMethod::Put);
    const std::string title = in.readString();
    const std::string okLabel = in.readString();
    const std::string fileName = in.readString();
    const std::string defaultExtension = in.readString();
    const std::uint32_t count = in.readUint();
    std::vector<FileType> types;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        FileType type;
        type.label = in.readString();
        type.pattern = in.readString();
        types.push_back(std::move(type));
    }
    const std::uint32_t typeIndex = in.readUint();
    in.readEnd();
    // The index is 1-based, so count itself is still valid; 0 and 1 both leave the order as sent.
    // With types A, B, C, D and index 3, the rotation below gives C, A, B, D.
    if (typeIndex > count)
        throw ApiCallHandler::Error_InvalidXdrData("fileTypeIndex " + std::to_string(typeIndex) +
                                                   " is greater than the number of file types " +
                                                   std::to_string(count));
    // The dialogs show the first filter first: the selected one moves to the front.
    if (typeIndex > 1)
        std::rotate(types.begin(), types.begin() + (typeIndex - 1), types.begin() + typeIndex);

    const DialogProgram program = dialogProgram();
    std::vector<std::string> arguments;
    if (program.zenity)
    {
        arguments = {program.path,       "--file-selection",      "--save",
                     "--title=" + title, "--ok-label=" + okLabel, "--filename=" + fileName};
        for (const FileType& type : types)
            arguments.push_back("--file-filter=" + type.label + " | " + type.pattern);
    }
    else
    {
        // kdialog takes all filters as one argument with a line for each type, pattern before
        // label, such as "*.html|Web page"; zenity gets a separate option for each, label first.
        std::string filters;
        for (const FileType& type : types)
            filters += (filters.empty() ? "" : "\n") + type.pattern + "|" + type.label;
        arguments = {program.path, "--title", title, "--getsavefilename", fileName, filters};
    }
    std::optional<std::string> path = runDialog(arguments);
    // With the default "*.html", "notes" becomes "notes.html" while "notes.txt" stays as it is.
    const std::string extension = bareExtension(defaultExtension);
    // The dialogs keep a name as typed; the default extension completes one that has none.
    if (path && !extension.empty() && !boost::filesystem::path(*path).has_extension())
        *path += "." + extension;
    if (path)
    {
        // Remembered after the extension is added, because the checks compare the exact text that
        // the reply gives the page.
        std::lock_guard lock(chosenPathsLock);
        chosenPaths.insert(*path);
    }
    writeAnswer(path, body);
}

bool isChosenSavePath(const std::string& path)
{
    // Compares text, not files: another spelling of the same file, such as one with "..", is not
    // found.
    std::lock_guard lock(chosenPathsLock);
    return chosenPaths.count(path) != 0;
}

namespace
{

bool isCompanionOfChosenSavePath(const std::string& path)
{
    // After /home/user/notes.html was chosen, /home/user/notes.csv matches by folder and stem,
    // while /home/user/other.csv does not.
    const boost::filesystem::path wanted(path);
    std::lock_guard lock(chosenPathsLock);
    return std::any_of(chosenPaths.begin(), chosenPaths.end(),
                       [&wanted](const std::string& chosen)
                       {
                           const boost::filesystem::path choice(chosen);
                           return choice.parent_path() == wanted.parent_path() && choice.stem() == wanted.stem();
                       });
}

void requireSavePath(const std::string& path, bool companionToo)
{
    struct stat status
    {
    };
    // isChosenSavePath releases the mutex before the companion test takes it again; a std::mutex
    // must not be locked twice by one thread.
    const bool chosen = boost::filesystem::path(path).is_absolute() &&
                        (isChosenSavePath(path) || (companionToo && isCompanionOfChosenSavePath(path)));
    // lstat looks at the path itself, so a symbolic link is refused and not followed. A missing
    // file is allowed as a new one; any other lstat failure, such as EACCES, refuses the path.
    // errno is read only when lstat has failed.
    if (!chosen || (::lstat(path.c_str(), &status) == 0 ? !S_ISREG(status.st_mode) : errno != ENOENT))
        throw InvalidSavePath(path);
}

} // namespace

void requireChosenSavePath(const std::string& path)
{
    requireSavePath(path, false);
}

void requireChosenSavePathOrCompanion(const std::string& path)
{
    requireSavePath(path, true);
}

bool holdsChosenSavePath(const std::string& folder)
{
    // Only the direct parent counts: with /a/b/notes.html chosen, /a/b matches and /a does not.
    std::lock_guard lock(chosenPathsLock);
    return std::any_of(chosenPaths.begin(), chosenPaths.end(),
                       [&folder](const std::string& path)
                       { return boost::filesystem::path(path).parent_path() == boost::filesystem::path(folder); });
}

} // namespace Quennix
