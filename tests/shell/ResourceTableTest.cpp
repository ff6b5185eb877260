/*
 * Checks the table of page files built into the program and the handlers that serve them. The
 * tests compare the table with the source tree, look addresses up through CompiledResources, and
 * read whole responses with the answer helper to compare status, type, body and headers. An entry
 * may be listed without bytes, and such an entry must still be claimed by the table and answered
 * with 404.
 */
#include "shell/ResourceTable.h"
#include "support/BuildPaths.h"
#include "shell/CompiledResources.h"
#include "shell/MimeTypes.h"
#include "shell/ResourceHandlers.h"
#include "shell/ServiceOrigin.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace
{

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, which shows up as a mismatch in the comparison.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What a handler answers, read to the end.
struct Answer
{
    int status;
    std::string mime, body;
    std::multimap<std::string, std::string> headers;
};
// Takes a handler through its calls in the order a browser would: process the request, fetch the
// headers, then read until ReadResponse returns false.
Answer answer(client::ResourceHandlerPtr handler, const std::string& url)
{
    // The callback does nothing and nobody waits for it, so a handler tested here must have its
    // response ready when ProcessRequest returns.
    struct Now : client::Callback
    {
        void Continue() override {}
        void Cancel() override {}
    };
    handler->ProcessRequest(std::make_shared<client::PlainRequest>("GET", url), std::make_shared<Now>());
    client::Response response;
    std::int64_t length = 0;
    std::string redirect;
    handler->GetResponseHeaders(response, length, redirect);
    Answer result{response.GetStatus(), response.GetMimeType(), {}, response.GetHeaderMap()};
    char chunk[1000];
    int read = 0;
    // The body arrives in pieces of at most 1000 bytes, so one of 2500 bytes needs at least three
    // reads.
    while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr))
        result.body.append(chunk, static_cast<std::size_t>(read));
    // The length announced with the headers must equal the bytes delivered, for 404 answers too.
    EXPECT_EQ(static_cast<std::size_t>(length), result.body.size());
    return result;
}

TEST(ResourceTable, CompiledFilesAreTheSourceFilesByteForByte)
{
    const std::filesystem::path source = testsupport::sourceDir();
    std::map<std::string, std::filesystem::path> mapped;
    // Each line of the list names a table path and the file under node_modules it comes from. Such
    // entries are compared with that file, and all others with the file of the same path under
    // web.
    std::ifstream plugins(source / "web/plugins.txt");
    for (std::string line; std::getline(plugins, line);)
    {
        // Cuts a comment off at the first '#'. A line without one is kept whole, since find then
        // returns npos, and a line left with fewer than two words is skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string target, from;
        if (words >> target >> from)
            mapped[target] = source / "node_modules" / from;
    }
    int embedded = 0, missing = 0;
    for (const auto& resource : client::resourceList())
    {
        if (resource.missing)
            ++missing;
        if (!resource.data)
            continue;
        ++embedded;
        const auto file = mapped.count(resource.path) ? mapped[resource.path] : source / "web" / resource.path;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(resource.data), resource.size), fileBytes(file))
            << resource.path;
    }
    std::cout << "resource table: " << embedded << " files compiled in, " << missing << " listed files not written yet"
              << std::endl;
    // A lower bound on the table as a whole, entries without bytes included, so entries dropped
    // from the list are noticed.
    EXPECT_GE(client::resourceList().size(), 374u);
}

TEST(ResourceTable, UrlsMeetTheTableAfterNormalisation)
{
    client::CompiledResources resources;
    const std::string page = client::serviceOrigin() + "/Quennix/";
    struct Case
    {
        std::string url;
        bool matches;
    } cases[] = {
        {page + "index.html", true},
        {page + "index.html?version=1&x=%20", true},
        {page + "index%2Ehtml", true},
        {page + "Scripts%2FQuennix.js", true},
        {page + "INDEX.HTML", false},
        {page + "index.html%23", false},
        {page + "index%20.html", false},
        {page, false},
        {page + "devices/local/init", false},
        // Broken percent sequences once made the lookup throw, and an API path with one answered 500.
        {page + "dataRepo%zz", false},
        {page + "dataRepo%?version=1", false},
        {page + "dataRepos?x=%&version=1", false},
        {"http://" + client::serviceHost() + "/Quennix/index.html", false},
        {"https://elsewhere.test/Quennix/index.html", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resources.matches(c.url), c.matches) << c.url;
}

TEST(ResourceTable, EntriesWithoutBytesAnswerNotFound)
{
    client::CompiledResources resources;
    const std::string url =
        client::serviceOrigin() + "/Quennix/Scripts/ui/dashboard/widgets/GraphTimeSeriesV1.js?version=1";
    // The match must succeed although there are no bytes: the 404 comes from the table's own
    // handler.
    ASSERT_TRUE(resources.matches(url));
    const auto result = answer(resources.createHandler(std::make_shared<client::PlainRequest>("GET", url)), url);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.mime, "text/plain");
    // The message repeats the address without its query.
    EXPECT_EQ(result.body, "resource for url: " + client::serviceOrigin() +
                               "/Quennix/Scripts/ui/dashboard/widgets/GraphTimeSeriesV1.js not found.");
}

TEST(ResourceTable, CompiledFileAnswersWithItsBytesAndType)
{
    client::CompiledResources resources;
    for (const auto& resource : client::resourceList())
    {
        if (!resource.data)
            continue;
        const std::string url = client::serviceOrigin() + "/Quennix/" + resource.path + "?version=1";
        const auto result = answer(resources.createHandler(std::make_shared<client::PlainRequest>("GET", url)), url);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.mime, client::mimeTypeForPath(resource.path));
        EXPECT_EQ(result.body, std::string(reinterpret_cast<const char*>(resource.data), resource.size));
        return; // one is enough; the bytes of all are checked above
    }
    // Reached only when no entry of the table has bytes, as the loop returns after the first one
    // that does.
    GTEST_SKIP() << "no page file is written yet";
}

// The browser may keep what the program compiled in for as long as it runs; a file from the page folder on disk,
// which a developer edits between reloads, and every 404 are asked for again.
TEST(ResourceTable, OnlyCompiledFilesMayBeKeptByTheBrowser)
{
    const client::Resource* compiled = nullptr;
    for (const auto& resource : client::resourceList())
        if (resource.data && !compiled)
            compiled = &resource;
    ASSERT_NE(compiled, nullptr);
    testsupport::TempFolder folder;
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // handler opens the file.
    std::ofstream(folder.path / "edited.js") << "let edited = 1;";
    const std::string page = client::serviceOrigin() + "/Quennix/";
    client::CompiledResources resources;
    const auto compiledHandler = [&](const std::string& url)
    { return resources.createHandler(std::make_shared<client::PlainRequest>("GET", url)); };
    struct Case
    {
        std::string what;
        client::ResourceHandlerPtr handler;
        int status;
        // Empty means that no Cache-Control header may be sent at all.
        std::string cacheControl;
    } cases[] = {
        {"compiled file", compiledHandler(page + compiled->path + "?version=1"), 200, "max-age=31536000"},
        {"listed file not written yet", compiledHandler(page + "Scripts/ui/dashboard/widgets/GraphTimeSeriesV1.js"),
         404, ""},
        {"file on disk", std::make_shared<client::FileResourceHandler>((folder.path / "edited.js").string()), 200, ""},
        {"missing file on disk", std::make_shared<client::FileResourceHandler>((folder.path / "gone.js").string()),
         404, ""},
    };
    for (const auto& c : cases)
    {
        // The address given here matches none of the files. Each handler was bound to its file
        // when it was created, so the same address serves for all four cases.
        const auto result = answer(c.handler, page + "x");
        EXPECT_EQ(result.status, c.status) << c.what;
        const auto found = result.headers.find("Cache-Control");
        EXPECT_EQ(found == result.headers.end() ? "" : found->second, c.cacheControl) << c.what;
        // The header count tells a missing header from one with an empty value, which the
        // comparison above treats alike, and rules out further headers.
        EXPECT_EQ(result.headers.size(), c.cacheControl.empty() ? 0u : 1u) << c.what;
    }
}

TEST(MimeTypes, ByExtensionIgnoringCase)
{
    // Only the last extension of the file name counts: bootstrap.css.map is looked up as "map",
    // and the dot in the folder of a.b/noext is ignored. Unlisted extensions, json among them, get
    // the general binary type.
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html"},
        {"a/b/Quennix.JS", "application/javascript"},
        {"x.htm", "text/html"},
        {"bootstrap.css.map", "application/octet-stream"},
        {"font.woff", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"pic.jpeg", "image/jpeg"},
        {"logo.svg", "image/svg+xml"},
        {"clip.webm", "video/webm"},
        {"data.json", "application/octet-stream"},
        {"a.b/noext", "application/octet-stream"},
        {"table.csv", "text/csv"},
    };
    for (const auto& [path, mime] : cases)
        EXPECT_EQ(client::mimeTypeForPath(path), mime) << path;
}

} // namespace
