#include "Backend/support/DesktopStandIns.h"
#include "Backend/support/RouteTesting.h"

#include "Backend/PageDocuments.h"
#include "Backend/PageStateRoutes.h"
#include "support/ScopedEnv.h"
#include "vexa/core/Utils.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// Adds request builders to the repository fixture. Bodies are written field by field in the order
// the routes read them, so a change to a route's format has to be made here as well.
class PageRoutesTest : public RepositoryTest
{
protected:
    // Writes the texts one after the other with no count in front: they are consecutive fields,
    // not an array. Callers may append more fields to the result, and an empty list gives an empty
    // body, which serves as a request that is cut short.
    static Xdr strings(std::initializer_list<std::string> texts)
    {
        Xdr xdr;
        for (const std::string& text : texts)
            xdr.writeString(text);
        return xdr;
    }
    // Ids come back from the routes unsigned but are signed in Preferences, so callers holding an
    // id from a reply cast it before passing it here.
    static Xdr id(std::int32_t value)
    {
        Xdr xdr;
        xdr.writeUint(value);
        return xdr;
    }
    // Starts the initialisation and blocks until it has finished. The ASSERT inside leaves this
    // helper but not the calling test: after a failed wait the test is marked as failed and still
    // runs on.
    static void initialise()
    {
        call("POST", "devices/local/init");
        ASSERT_TRUE(waitForInit());
    }
    // A save-dialog request for notes, as the page sends it.
    static Xdr saveRequest(std::uint32_t typeIndex, std::uint32_t types = 2)
    {
        // The four texts are the title, the label of the accept button, the proposed file name and
        // the default extension pattern. The expected zenity arguments further down show where
        // each of them ends up.
        Xdr xdr = strings({"Notes Export File", "Save", "notes", "*.html"});
        xdr.writeUint(types);
        // The first type is HTML and any later one is All files. With types = 0 no pair is written
        // and the index follows the count directly.
        for (std::uint32_t i = 0; i < types; ++i)
        {
            xdr.writeString(i == 0 ? "HTML files" : "All files");
            xdr.writeString(i == 0 ? "*.html" : "*.*");
        }
        // The index counts from 1: with two types, 2 selects All files and 3 lies beyond the end.
        xdr.writeUint(typeIndex);
        return xdr;
    }
};

// One entry of the dataRepos reply. The fields stand in the order they are sent, without the two
// numbers between path and toDelete that the tests don't use.
struct Listed
{
    std::uint32_t id;
    std::string name;
    std::string path;
    bool toDelete;
    bool missing;
};

std::vector<Listed> listed()
{
    Xdr reply = call("GET", "dataRepos");
    std::vector<Listed> result;
    // The count is read once, in the initialiser, and then counted down; the entries follow it
    // directly in the reply.
    for (std::uint32_t n = reply.readUint(); n > 0; --n)
    {
        Listed entry;
        entry.id = reply.readUint();
        entry.name = reply.readString();
        entry.path = reply.readString();
        // These two values are not needed, but they must be consumed, or toDelete and missing
        // would be decoded from the wrong bytes. The comma operator keeps the two reads in order.
        reply.readUint(), reply.readUint();
        entry.toDelete = reply.readBool();
        entry.missing = reply.readBool();
        result.push_back(entry);
    }
    // Leftover bytes mean that the route sends a field this decoder doesn't know, so a format
    // change shows up here instead of as odd values.
    EXPECT_TRUE(reply.empty());
    return result;
}

// Asks the route anew on each call, so two finds around a change see the state before and after
// it. The result is empty for an unlisted name; a test that dereferences it directly relies on the
// name being listed.
std::optional<Listed> find(const std::string& name)
{
    for (const Listed& entry : listed())
        if (entry.name == name)
            return entry;
    return std::nullopt;
}

TEST_F(PageRoutesTest, DataRepositoriesThroughTheirRoutes)
{
    EXPECT_EQ(call("GET", "dataRepo").readUint(), static_cast<std::uint32_t>(repositoryId));
    ASSERT_TRUE(find(name));
    EXPECT_FALSE(find(name)->missing);
    EXPECT_EQ(errorOf("PUT", "dataRepos"), "405-001 Method (PUT) Not Allowed.");
    EXPECT_EQ(errorOf("POST", "dataRepo/import"), "405-001 Method (POST) Not Allowed.");
    // The body holds a name but no folder. Keeping the first seven characters compares just the
    // error code, "400-007", where the message text is of no interest.
    EXPECT_EQ(errorOf("PUT", "dataRepo", strings({"short"})).substr(0, 7), "400-007");

    // Create: in a chosen folder, and in the program folder under the default marker.
    const fs::path root = home() / (name + "-root");
    fs::create_directories(root);
    // Named after the test: names are unique in the one program folder of the test program.
    const std::string madeHere = name + " made here";
    const std::uint32_t made = call("PUT", "dataRepo", strings({madeHere, root.string()})).readUint();
    EXPECT_TRUE(fs::is_directory(root / madeHere));
    const std::uint32_t inProgram = call("PUT", "dataRepo", strings({name + " default", "<:>Default<:>"})).readUint();
    EXPECT_EQ(find(name + " default")->path,
              (Preferences::instance().applicationDataPath() / (name + " default")).string());
    EXPECT_NE(made, inProgram);
    // Both the name and the folder are taken by now. The answer speaks of the name, so the name is
    // checked before the folder.
    EXPECT_EQ(errorOf("PUT", "dataRepo", strings({madeHere, root.string()})),
              "400-007 Invalid XDR Data: Requested data repository name (" + madeHere + ") already in use.");

    // Import: a newer schema is refused, a folder without a repository is 403-001.
    fs::create_directories(root / "empty");
    EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({"x", (root / "empty").string()})),
              "403-001 A filesystem operation failed: Requested data repository root path must have existing "
              "repository.");
    {
        fs::create_directories(root / "newer");
        SqliteWrap::Database db;
        db.open((root / "newer" / "dataRepo.db").string(), SqliteWrap::openReadWriteCreate);
        // The refusal below quotes 37, the user_version, and not the 40.1.0 in the fourth settings
        // row: the schema version decides, whatever version text is stored.
        db.exec("CREATE TABLE settings(value TEXT); INSERT INTO settings VALUES ('a'),('b'),('c'),('40.1.0');"
                "PRAGMA user_version = 37;");
    }
    EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({"x", (root / "newer").string()})),
              "400-007 Invalid XDR Data: this repository was made by a newer version of Quennix (schema version 37; "
              "this version reads 36), which this version neither reads nor converts: upgrade Quennix to import it.");

    // A name is stored without blanks at either end: one that differs only in them is the same name. The names
    // are checked before the import reads the version.
    const std::pair<const char*, std::string> targets[] = {{"dataRepo", root.string()},
                                                           {"dataRepo/import", (root / "newer").string()}};
    for (const auto& [route, folder] : targets)
    {
        // The variants have a leading space, a trailing tab and a leading no-break space (C2 A0 in
        // UTF-8). The answer quotes the name without them, which shows that it is trimmed before
        // it is compared.
        for (const std::string& alike : {" " + madeHere, madeHere + "\t", "\xC2\xA0" + madeHere})
            EXPECT_EQ(errorOf("PUT", route, strings({alike, folder})),
                      "400-007 Invalid XDR Data: Requested data repository name (" + madeHere + ") already in use.")
                << route << " [" << alike << "]";
        EXPECT_EQ(errorOf("PUT", route, strings({"   ", folder})),
                  "400-007 Invalid XDR Data: Requested data repository name must not be empty string.")
            << route;
    }
    EXPECT_FALSE(fs::exists(root / (" " + madeHere)));

    // Switch: the repository shuts down, the current one changes, and init answers as at a fresh start.
    initialise();
    EXPECT_EQ(call("POST", "dataRepo", id(static_cast<std::int32_t>(made))).readUint(), made);
    EXPECT_EQ(call("GET", "dataRepo").readUint(), made);
    // The GET asks how the initialisation is going. None has been started since the switch, so
    // there is no activity to report on.
    EXPECT_EQ(errorOf("GET", "devices/local/init"), "404-013 The stateful activity is not in progress.");
    initialise();
    EXPECT_TRUE(fs::exists(root / madeHere / "dataRepo.db"));
    // Going back to the fixture's repository first means that the folder renamed below belongs to
    // a repository that is not in use.
    call("POST", "dataRepo", id(repositoryId));
    initialise();

    // Relocate: a repository whose folder moved is found again by its new folder.
    fs::rename(root / madeHere, root / "Moved");
    // The rename happened on the disk without the program being told, yet the next list shows it:
    // missing is worked out from the disk and not remembered from an earlier look.
    EXPECT_TRUE(find(madeHere)->missing);
    Xdr relocate = id(static_cast<std::int32_t>(made));
    relocate.writeString((root / "Moved").string());
    EXPECT_EQ(call("PUT", "dataRepo/path", relocate).readUint(), made);
    EXPECT_FALSE(find(madeHere)->missing);
    EXPECT_EQ(find(madeHere)->path, (root / "Moved").string());
    // The folder exists but holds no dataRepo.db, so relocating to it fails with the same code as
    // importing it did above.
    Xdr toEmpty = id(static_cast<std::int32_t>(made));
    toEmpty.writeString((root / "empty").string());
    EXPECT_EQ(errorOf("PUT", "dataRepo/path", toEmpty).substr(0, 7), "403-001");

    // Delete: never the current one; another is listed as to-delete until its folder is gone.
    EXPECT_EQ(errorOf("DELETE", "dataRepo", id(repositoryId)),
              "503-002 The target of the command is locked: Cannot delete current active Data Repository.");
    EXPECT_TRUE(find(name));
    EXPECT_EQ(call("DELETE", "dataRepo", id(static_cast<std::int32_t>(inProgram))).readUint(), inProgram);
    // The reply comes before the files are gone, because the removal runs in the background.
    // Without this wait the list could still hold the entry, marked to-delete.
    Preferences::instance().waitForDeletions();
    EXPECT_FALSE(find(name + " default"));
}

TEST_F(PageRoutesTest, PageDocumentsPerRepositoryAndSettingsForAll)
{
    initialise();
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(call("GET", "deviceHierarchyState").readString(), "{}");
    // The settings belong to the whole test program and outlive this test, so the text found here
    // is posted back at the end.
    const std::string settings = call("GET", "frontendSettings").readString();
    for (const char* route : {"dashboardState", "deviceHierarchyState", "frontendSettings"})
    {
        EXPECT_EQ(errorOf("PUT", route), std::string("405-001 Method (PUT) Not Allowed.")) << route;
        EXPECT_EQ(errorOf("DELETE", route), std::string("405-001 Method (DELETE) Not Allowed.")) << route;
    }

    call("POST", "dashboardState", strings({R"({"dashes":["A"]})"}));
    call("POST", "deviceHierarchyState", strings({R"({"local":{}})"}));
    call("POST", "frontendSettings", strings({R"({"theme":"A"})"}));
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":["A"]})");
    EXPECT_EQ(call("GET", "deviceHierarchyState").readString(), R"({"local":{}})");

    // Another repository has its own documents; the settings are shared.
    const std::uint32_t other = call("PUT", "dataRepo", strings({name + " other", home().string()})).readUint();
    call("POST", "dataRepo", id(static_cast<std::int32_t>(other)));
    initialise();
    // The default shows that the first repository's dashboards were not carried over by the
    // switch, while the settings on the next line were kept.
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(call("GET", "frontendSettings").readString(), R"({"theme":"A"})");
    call("POST", "dataRepo", id(repositoryId));
    initialise();
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":["A"]})");
    call("POST", "frontendSettings", strings({settings}));
}

// Bodies that once stopped every later start: stored as they came, they broke the page's JSON.parse or its
// UTF-8 decoder.
const std::vector<std::string>& badDocuments()
{
    // Some entries are valid JSON whose top value is not an object: [], 42 and the 600 nested
    // arrays. In the last entry the text around the x's takes 8 bytes, so the document is 8 bytes
    // longer than the limit.
    static const std::vector<std::string> documents{
        "not json",
        "{\"\xff\":1}",
        "{\xff\xfe}",
        "",
        "[]",
        "42",
        "{\"a\":1} trailing",
        "{\"a\":1,}",
        "{\"a\":\"\xed\xa0\x80\"}", // an encoded surrogate
        "{\"a\":\"\xc0\xaf\"}",     // an overlong "/"
        std::string(600, '[') + std::string(600, ']'),
        "{\"a\":\"" + std::string(pageDocumentLimit, 'x') + "\"}",
    };
    return documents;
}

TEST_F(PageRoutesTest, DocumentsThatAreNoJsonObjectsAreRefusedAndKeepWhatWasStored)
{
    initialise();
    // The opening {"a":" takes 6 bytes and the closing "} takes 2. With limit - 8 letters between
    // them the document is exactly as long as the limit, which is still accepted.
    const std::string largest = "{\"a\":\"" + std::string(pageDocumentLimit - 8, 'x') + "\"}";
    for (const char* route : {"dashboardState", "deviceHierarchyState", "frontendSettings"})
    {
        const std::string before = call("GET", route).readString();
        for (const std::string& document : badDocuments())
        {
            EXPECT_EQ(errorOf("POST", route, strings({document})).substr(0, 7), "400-007")
                << route << " " << document.substr(0, 40);
            // Reading back after each refusal, and not once at the end, ties a wrongly stored
            // document to the text that caused it.
            EXPECT_EQ(call("GET", route).readString(), before) << route;
        }
        call("POST", route, strings({largest}));
        EXPECT_EQ(call("GET", route).readString(), largest) << route;
        // Non-ASCII characters and the spelling 2.5e3 must come back byte for byte: the document
        // is checked but not rewritten in another form.
        call("POST", route, strings({R"({"é":"✓","n":[1,2.5e3,null,true]})"}));
        EXPECT_EQ(call("GET", route).readString(), R"({"é":"✓","n":[1,2.5e3,null,true]})") << route;
        call("POST", route, strings({before}));
    }
    // A document refused on its way in was never stored, so there is nothing to set aside and no
    // notice to give.
    EXPECT_TRUE(takeSetAsideNotices().empty());
}

TEST_F(PageRoutesTest, StoredDocumentsThatCannotBeReadAreSetAsideAndReplacedByTheDefault)
{
    initialise();
    const fs::path folder = Preferences::instance().applicationDataPath() / "SetAsideDocuments";
    // Files and notices left by earlier tests would spoil the counts of three below, so both are
    // cleared before anything is spoiled.
    fs::remove_all(folder);
    takeSetAsideNotices();
    const std::string bad = "{\xff\xfe}";
    {
        DeviceRepo& repository = DeviceRepo::instance();
        // These setters store what they are given without the check the routes make, which is how
        // unreadable text gets into the store here.
        repository.setDashboardState(bad);
        repository.setDeviceHierarchyState("not json");
    }
    Preferences::instance().setFrontendSettings("{\"\xff\":1}");

    // The reading itself does the work: the stored text is found unreadable, is kept in a file in
    // the folder, and the default takes its place in the reply and in the store.
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(call("GET", "deviceHierarchyState").readString(), "{}");
    EXPECT_EQ(call("GET", "frontendSettings").readString(), Preferences::defaultSettingsDocument);
    // The defaults are stored: the next start reads them without setting anything aside again.
    EXPECT_EQ(DeviceRepo::instance().getDashboardState(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(Preferences::instance().getFrontendSettings(), Preferences::defaultSettingsDocument);

    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = fileText(entry.path());
    ASSERT_EQ(files.size(), 3u);
    std::string owner = name;
    // Changes its argument in place. The files of the two repository documents begin with the
    // repository's name in this file-name form; the settings belong to no repository, and their
    // file begins with "preferences".
    vexa::Utils::sanitizeName(owner);
    const std::vector<std::pair<std::string, std::string>> expected{{owner + "_dashboardState_", bad},
                                                                    {owner + "_deviceHierarchyState_", "not json"},
                                                                    {"preferences_frontendSettings_", "{\"\xff\":1}"}};
    for (const auto& [prefix, text] : expected)
    {
        // rfind with position 0 can match just at the beginning, so this is a starts-with test.
        // What follows the prefix is left open, apart from the .txt ending checked below.
        const auto found = std::find_if(files.begin(), files.end(),
                                        [&](const auto& file) { return file.first.rfind(prefix, 0) == 0; });
        ASSERT_NE(found, files.end()) << prefix;
        EXPECT_EQ(found->second, text) << prefix;
        EXPECT_EQ(found->first.substr(found->first.size() - 4), ".txt");
    }

    // One notice for each, once; the page reads them through its route.
    Xdr notices = call("GET", "setAsideDocuments");
    // The dashboards were read first above, so their notice is the first of the three and the one
    // whose text is checked.
    ASSERT_EQ(notices.readUint(), 3u);
    const std::string first = notices.readString();
    EXPECT_NE(first.find("dashboards of " + name), std::string::npos) << first;
    EXPECT_NE(first.find(folder.string()), std::string::npos) << first;
    EXPECT_EQ(call("GET", "setAsideDocuments").readUint(), 0u);
    // The default has been stored in place of the bad text, so reading the dashboards again adds
    // no new notice.
    EXPECT_EQ(call("GET", "dashboardState").readString(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(call("GET", "setAsideDocuments").readUint(), 0u);
}

TEST_F(PageRoutesTest, NamesThePageShowsAreUtf8OrRefused)
{
    const fs::path root = home() / (name + "-names");
    fs::create_directories(root);
    // The bytes FF and FE occur nowhere in UTF-8, and 80 is a continuation byte with no lead byte.
    // That makes three malformed bytes, hence three replacement characters in the list further
    // down.
    const std::string notUtf8 = "\xff\xfe\x80";
    EXPECT_EQ(errorOf("PUT", "dataRepo", strings({notUtf8, root.string()})).substr(0, 7), "400-007");
    EXPECT_EQ(errorOf("PUT", "dataRepo", strings({name + " n", root.string() + notUtf8})).substr(0, 7), "400-007");
    EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({notUtf8, root.string()})).substr(0, 7), "400-007");
    EXPECT_FALSE(fs::exists(root / notUtf8));
    EXPECT_FALSE(find(notUtf8));

    // A name stored before the check is listed with U+FFFD in place of each malformed byte.
    const std::uint32_t made = call("PUT", "dataRepo", strings({name + " n", root.string()})).readUint();
    {
        SqliteWrap::Database db;
        // Writes to preferences.db directly, because the route would now refuse this name.
        db.open((Preferences::instance().applicationDataPath() / "preferences.db").string(), SqliteWrap::openReadWrite);
        db.prepare("UPDATE dataRepos SET name = ? WHERE dataRepo_id = ?;")
            .bindText(1, name + notUtf8)
            .bindInt(2, static_cast<int>(made))
            .exec();
    }
    const std::optional<Listed> shown = find(name + "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, made);
    call("DELETE", "dataRepo", id(static_cast<std::int32_t>(made)));
    Preferences::instance().waitForDeletions();
}

TEST(PageDocumentText, Utf8IsCheckedAndMadeShowable)
{
    // \xc3 is a lead byte without its continuation; c0 af and e0 80 af are overlong forms; ed a0
    // 80 encodes a surrogate; f4 90 80 80 would be U+110000, just past the last code point. ef bf
    // bf is U+FFFF, which stands for no character but is well formed, so it passes.
    const std::vector<std::pair<std::string, bool>> cases{{"", true},
                                                          {"plain", true},
                                                          {"é ✓ 😀", true},
                                                          {"\xff", false},
                                                          {"\xc3", false},
                                                          {"\xc0\xaf", false},
                                                          {"\xe0\x80\xaf", false},
                                                          {"\xed\xa0\x80", false},
                                                          {"\xf4\x90\x80\x80", false},
                                                          {"\xef\xbf\xbf", true},
                                                          {"a\x80z", false}};
    for (const auto& [text, valid] : cases)
    {
        EXPECT_EQ(isUtf8(text), valid) << text;
        EXPECT_TRUE(isUtf8(validUtf8(text))) << text;
        if (valid)
        {
            EXPECT_EQ(validUtf8(text), text);
        }
    }
    // The one bad byte becomes the three bytes of U+FFFD, and its neighbours stay.
    EXPECT_EQ(validUtf8("a\x80z"), "a\xef\xbf\xbdz");
}

TEST_F(PageRoutesTest, DialogsRunTheDesktopsDialogProgram)
{
    DesktopStandIns standIns(home() / (name + "-bin"));
    // No dialog program at all: an error that says what to install instead of a hang.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (home() / (name + "-bin")).c_str(), 1);
    for (const auto& [route, request] :
         {std::pair{"folderPickerDialog", strings({"Pick", "OK"})}, std::pair{"fileSaveDialog", saveRequest(1)}})
        EXPECT_EQ(errorOf("PUT", route, request), "500-002 No file dialog is available: install zenity (or kdialog).")
            << route;
    ::setenv("PATH", oldPath.c_str(), 1);
    standIns.add("zenity");

    standIns.answer("", 1);
    // Exit status 1 stands for a cancelled dialog. The whole reply is then the cancelled flag, a
    // four-byte XDR boolean with the value 1, and no path follows it.
    EXPECT_EQ(callRaw("PUT", "folderPickerDialog", strings({"Pick a folder", "Use"})), (Xdr::Bytes{0, 0, 0, 1}));
    EXPECT_EQ(fileText(standIns.record("zenity")),
              "--file-selection\n--directory\n--title=Pick a folder\n--ok-label=Use\n");

    const std::string chosen = (home() / "Données ✓").string();
    standIns.answer(chosen, 0);
    Xdr picked = call("PUT", "folderPickerDialog", strings({"Pick", "OK"}));
    EXPECT_FALSE(picked.readBool());
    EXPECT_EQ(picked.readString(), chosen);

    // The save dialog: the selected type first, the default extension completes a bare name.
    const fs::path notes = home() / (name + "-notes");
    standIns.answer(notes.string(), 0);
    // Type 2 is selected, so All files is passed to zenity ahead of HTML files. The name without
    // an extension gets .html from the default pattern, whichever type is selected.
    Xdr saved = call("PUT", "fileSaveDialog", saveRequest(2));
    EXPECT_FALSE(saved.readBool());
    EXPECT_EQ(saved.readString(), notes.string() + ".html");
    EXPECT_EQ(fileText(standIns.record("zenity")),
              "--file-selection\n--save\n--title=Notes Export File\n--ok-label=Save\n--filename=notes\n"
              "--file-filter=All files | *.*\n--file-filter=HTML files | *.html\n");

    // An index beyond the types is refused before any dialog opens.
    fs::remove(standIns.record("zenity"));
    EXPECT_EQ(errorOf("PUT", "fileSaveDialog", saveRequest(3)).substr(0, 7), "400-007");
    EXPECT_FALSE(fs::exists(standIns.record("zenity")));
    standIns.answer("", 0);
    // No types with index 0 is a valid request. The dialog ends with status 0 but prints no path,
    // and that counts as cancelled too.
    EXPECT_EQ(callRaw("PUT", "fileSaveDialog", saveRequest(0, 0)), (Xdr::Bytes{0, 0, 0, 1}));
    EXPECT_EQ(errorOf("GET", "fileSaveDialog"), "405-001 Method (GET) Not Allowed.");
    EXPECT_EQ(errorOf("POST", "folderPickerDialog"), "405-001 Method (POST) Not Allowed.");
}

TEST_F(PageRoutesTest, NotesAreWrittenOnlyWhereTheUserChoseToSave)
{
    DesktopStandIns standIns(home() / (name + "-bin"));
    standIns.add("zenity");
    const fs::path target = home() / (name + "-notes.html");
    fs::ofstream(target) << "old notes";

    // A path the page names by itself is refused and the file stays as it was.
    EXPECT_EQ(errorOf("POST", "exportNotes", strings({target.string(), "<html>x</html>"})),
              "500-001 Unknown Error Occurred: Invalid file name: " + target.string() + ".");
    EXPECT_EQ(fileText(target), "old notes");

    standIns.answer(target.string(), 0);
    // The dialog's answer is what opens the path for writing: the same target was refused above
    // and is accepted now that the user has picked it.
    call("PUT", "fileSaveDialog", saveRequest(1));
    call("POST", "exportNotes", strings({target.string(), "<html>\nnew\n</html>"}));
    EXPECT_EQ(fileText(target), "<html>\nnew\n</html>");
    // Nothing is left beside it.
    int files = 0;
    // Adds 1 for each entry whose name begins with the target's stem, so a temporary or backup
    // file left with that prefix would push the count above one.
    for (const auto& entry : fs::directory_iterator(home()))
        files += entry.path().filename().string().rfind(name + "-notes", 0) == 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errorOf("GET", "exportNotes"), "405-001 Method (GET) Not Allowed.");
}

TEST_F(PageRoutesTest, ExternalUrlsOpenOnlyWebAddressesAndTheProgramsFiles)
{
    DesktopStandIns standIns(home() / (name + "-bin"));
    standIns.add("xdg-open");
    const fs::path record = standIns.record("xdg-open");
    // The record is removed before each address, so the text read back comes from this start. The
    // address with ? and & has to arrive whole, as a single argument.
    for (const char* url : {"https://example.org/a?b=c&d", "http://localhost:1/x", "mailto:someone@example.org"})
    {
        fs::remove(record);
        call("POST", "externalUrl", strings({url}));
        EXPECT_EQ(fileText(record), std::string(url) + "\n");
    }
    // The data repository folder may be shown; a missing file inside it opens nothing, and says so.
    fs::remove(record);
    call("POST", "externalUrl", strings({folder.string()}));
    EXPECT_EQ(fileText(record), folder.string() + "\n");
    fs::remove(record);
    EXPECT_EQ(errorOf("POST", "externalUrl", strings({(folder / "nothing.html").string()})),
              "403-001 A filesystem operation failed: Cannot open " + (folder / "nothing.html").string() +
                  ": it does not exist.");
    EXPECT_FALSE(fs::exists(record));

    // The path with the .. parts begins with the text of the repository folder but leads out of
    // it, so comparing prefixes alone would let it through.
    for (const std::string& url :
         std::vector<std::string>{"/bin/sh", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/",
                                  (folder / ".." / ".." / "..").string(), std::string("relative/path")})
    {
        EXPECT_EQ(errorOf("POST", "externalUrl", strings({url})).substr(0, 7), "400-007") << url;
        EXPECT_FALSE(fs::exists(record)) << url;
    }
    EXPECT_EQ(errorOf("GET", "externalUrl"), "405-001 Method (GET) Not Allowed.");
}

// The process's time zone set to a POSIX TZ text for the life of the object.
class TimeZone
{
public:
    // tzset makes the C library take over the new TZ value; without it, local times could still be
    // worked out in the earlier zone.
    explicit TimeZone(const char* zone)
    {
        m_zone.emplace("TZ", zone);
        ::tzset();
    }
    // TZ has to be restored before tzset reads it again. A plain member would be destroyed after
    // this body, too late for that, which is why the scope is held in an optional and ended by
    // hand.
    ~TimeZone()
    {
        m_zone.reset();
        ::tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> m_zone;
};

// Builds the moment from midnight UTC of the day plus the time of day, so the expected file names
// don't depend on the zone of the machine.
std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, std::chrono::milliseconds time)
{
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + time;
}

TEST_F(PageRoutesTest, NodeStatesForUnknownNodesAreRefused)
{
    initialise();
    const fs::path backups = home() / "data" / "Tessaly" / "Quennix" / "StateBackups" / "WirelessNodes";
    Xdr request;
    request.writeUint(77);
    request.writeString("<node/>");
    EXPECT_EQ(errorOf("POST", "saveNodeState", request), "500-001 Unknown Error Occurred: Node 77 is invalid.");
    // The folder for the node states is created even though the save is refused; that it is empty
    // shows that no file was begun for the unknown node.
    EXPECT_TRUE(fs::is_directory(backups));
    EXPECT_TRUE(fs::is_empty(backups));
    EXPECT_FALSE(DeviceRepo::instance().hasWirelessSensor("77"));
    try
    {
        DeviceRepo::instance().findWirelessSensor("77");
        // Reached just when the lookup returns instead of throwing, so that a missing exception
        // fails the test.
        ADD_FAILURE() << "an unknown node was found";
    }
    catch (const ApiCallHandler::Error_MissingSensor& error)
    {
        EXPECT_EQ(error.errorCode() + " " + error.what(),
                  "404-001 A Sensor name was used that doesn't exist (Sensor: 77).");
    }
    EXPECT_EQ(errorOf("POST", "saveNodeState", strings({})).substr(0, 7), "400-007");
    for (const char* method : {"GET", "PUT", "DELETE"})
        EXPECT_EQ(errorOf(method, "saveNodeState"), std::string("405-001 Method (") + method + ") Not Allowed.");
}

TEST_F(PageRoutesTest, NodeStateFilesAreNamedByNodeSerialAndLocalTime)
{
    using namespace std::chrono_literals;
    const fs::path states = home() / (name + "-states");
    fs::create_directories(states);
    // In a POSIX TZ text a negative offset lies east of Greenwich: XST-2 turns 14:05:09 UTC into
    // 16:05:09. Zero milliseconds are written as 000, and 999 are not rounded up into the next
    // year.
    const struct
    {
        const char* zone;
        std::chrono::system_clock::time_point time;
        const char* file;
    } cases[] = {
        {"UTC0", utc(2026, 3, 1, 14h + 5min + 9s + 42ms), "Node123(SN-42)_2026-03-01_14-05-09.042.qnNodeState"},
        {"XST-2", utc(2026, 3, 1, 14h + 5min + 9s), "Node123(SN-42)_2026-03-01_16-05-09.000.qnNodeState"},
        {"UTC0", utc(2025, 12, 31, 23h + 59min + 59s + 999ms), "Node123(SN-42)_2025-12-31_23-59-59.999.qnNodeState"},
    };
    for (const auto& c : cases)
    {
        TimeZone zone(c.zone);
        const fs::path written = writeNodeState(states, 123, "SN-42", "<a>\n  <b/>\n</a>\n", c.time);
        EXPECT_EQ(written, states / c.file) << c.zone;
        // Each line feed is written as a carriage return and a line feed.
        EXPECT_EQ(fileText(written), "<a>\r\n  <b/>\r\n</a>\r\n") << c.file;
    }
}

TEST_F(PageRoutesTest, NodeStateFilesNeverReplaceOthersNorLeaveTheFolder)
{
    using namespace std::chrono_literals;
    TimeZone zone("UTC0");
    const fs::path states = home() / (name + "-states");
    fs::create_directories(states);
    const auto now = utc(2026, 5, 2, 8h + 30min + 1s + 7ms);
    const std::string stem = "Node9(A1)_2026-05-02_08-30-01.007";

    // Saves in the same millisecond each get a file of their own.
    EXPECT_EQ(writeNodeState(states, 9, "A1", "first", now).filename(), stem + ".qnNodeState");
    // The time is passed in, so all three saves ask for the same name. The first gets it as it is,
    // and the later ones count on from _2.
    EXPECT_EQ(writeNodeState(states, 9, "A1", "second", now).filename(), stem + "_2.qnNodeState");
    EXPECT_EQ(writeNodeState(states, 9, "A1", "third", now).filename(), stem + "_3.qnNodeState");
    EXPECT_EQ(fileText(states / (stem + ".qnNodeState")), "first");
    EXPECT_EQ(fileText(states / (stem + "_2.qnNodeState")), "second");

    // A link already standing at the name is not followed.
    const fs::path outside = home() / (name + "-outside");
    fs::ofstream(outside) << "keep";
    // The link counts as a name already taken, so the save moves on to _2 and the file behind the
    // link keeps its text.
    fs::create_symlink(outside, states / "Node10(A1)_2026-05-02_08-30-01.007.qnNodeState");
    EXPECT_EQ(writeNodeState(states, 10, "A1", "x", now).filename(),
              "Node10(A1)_2026-05-02_08-30-01.007_2.qnNodeState");
    EXPECT_EQ(fileText(outside), "keep");

    // A serial with separators or dots stays one name inside the folder.
    for (const auto& [serial, safe] : std::vector<std::pair<std::string, std::string>>{
             {"../../x", "..-..-x"}, {"..", ".."}, {"a/b\\c d", "a-b-c-d"}, {"", ""}})
    {
        // Slashes, backslashes and blanks become dashes, so "../../x" turns into "..-..-x". Dots
        // may stay: the serial stands inside "Node11(...)", so ".." can't become a path part of
        // its own. An empty serial leaves empty brackets.
        const fs::path written = writeNodeState(states, 11, serial, "s", now);
        EXPECT_EQ(written, states / ("Node11(" + safe + ")_2026-05-02_08-30-01.007.qnNodeState")) << serial;
        EXPECT_EQ(fileText(written), "s") << serial;
    }

    try
    {
        // The folder is not created on the way; a missing one is reported as a failure to open the
        // file.
        writeNodeState(states / "missing", 9, "A1", "x", now);
        ADD_FAILURE() << "a file was written into a missing folder";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Failed to open the Node State File");
    }
}

} // namespace
