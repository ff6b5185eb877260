// Downloads: the browser saves each one under its id in the download folder, and the runtime names the
// file once it is complete. A link's download name holds only for its own origin in the browser, while a
// page's files (cloud attachments) come from storage elsewhere, so the page script hands the runtime the
// name the link asks for. A name never leaves the folder and never replaces a file already there.
#include "runtime/devtools/ProtocolJson.h"
#include "runtime/devtools/RuntimeState.h"

#include <boost/json/object.hpp>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace client
{

namespace json = boost::json;
using protocol::text;

namespace
{

// Hints of links whose download never began (a failed request) are dropped oldest first.
constexpr std::size_t kHintLimit = 32;

// The last segment of the name, without control characters; "download" when nothing usable is left.
std::string safeName(std::string_view name)
{
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string safe;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            safe += c;
    if (safe.empty() || safe == "." || safe == "..")
        return "download";
    return safe;
}

// Links the file under the name, or "stem (n).ext" when the name is taken, and drops its id name; a link
// fails rather than replaces, so a file that appears meanwhile is kept.
void nameFile(const std::filesystem::path& saved, const std::string& name)
{
    const std::filesystem::path plain(name);
    const std::string stem = plain.stem().string(), extension = plain.extension().string();
    const auto folder = saved.parent_path();
    for (int n = 0; n < 10000; ++n)
    {
        const auto target = n == 0 ? folder / plain : folder / (stem + " (" + std::to_string(n) + ")" + extension);
        if (::link(saved.c_str(), target.c_str()) == 0)
        {
            std::error_code ignored;
            std::filesystem::remove(saved, ignored);
            return;
        }
        if (errno != EEXIST)
            return; // the file keeps its id name rather than being lost
    }
}

} // namespace

void RuntimeState::onDownloadHint(std::string url, std::string name)
{
    if (url.empty() || name.empty())
        return;
    downloadHints.emplace_back(std::move(url), std::move(name));
    if (downloadHints.size() > kHintLimit)
        downloadHints.pop_front();
}

void RuntimeState::onDownloadWillBegin(const json::object& params)
{
    downloads[text(params, "guid")] = Download{text(params, "url"), text(params, "suggestedFilename")};
}

void RuntimeState::onDownloadProgress(const json::object& params)
{
    const std::string state = text(params, "state");
    if (state == "inProgress")
        return;
    auto it = downloads.find(text(params, "guid"));
    if (it == downloads.end())
        return;
    const auto id = it->first;
    const auto download = std::move(it->second);
    downloads.erase(it);
    std::string name = download.suggestedName;
    for (auto hint = downloadHints.rbegin(); hint != downloadHints.rend(); ++hint)
        if (hint->first == download.url)
        {
            name = hint->second;
            downloadHints.erase(std::next(hint).base());
            break;
        }
    if (state != "completed" || settings.downloadFolder.empty())
        return;
    const auto saved = std::filesystem::path(settings.downloadFolder) / safeName(id);
    std::error_code ec;
    if (std::filesystem::is_regular_file(saved, ec))
        nameFile(saved, safeName(name));
}

} // namespace client
