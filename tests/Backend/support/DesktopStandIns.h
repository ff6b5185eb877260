// Stand-ins for the desktop's programs (dialogs, the URL opener) for route tests: a folder first on PATH
// whose scripts record their arguments and answer what the test asks.
#pragma once

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace Quennix::testing
{

namespace fs = boost::filesystem;

// A folder first on PATH with stand-ins for the desktop's programs: each records its arguments, one per
// line, prints STANDIN_ANSWER and ends with STANDIN_EXIT.
class DesktopStandIns
{
public:
    explicit DesktopStandIns(const fs::path& folder) : folder_(folder), oldPath_(std::getenv("PATH"))
    {
        fs::create_directories(folder_);
        ::setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
        ::setenv("STANDIN_EXIT", "0", 1);
        ::setenv("STANDIN_ANSWER", "", 1);
    }
    ~DesktopStandIns()
    {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("STANDIN_EXIT");
        ::unsetenv("STANDIN_ANSWER");
    }
    void add(const std::string& program)
    {
        const fs::path script = folder_ / program;
        fs::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                             << record(program).string()
                             << "'\nprintf '%s\\n' \"$STANDIN_ANSWER\"\nexit \"$STANDIN_EXIT\"\n";
        ::chmod(script.c_str(), 0755);
    }
    fs::path record(const std::string& program) const { return folder_ / (program + ".args"); }
    void answer(const std::string& path, int exitCode)
    {
        ::setenv("STANDIN_ANSWER", path.c_str(), 1);
        ::setenv("STANDIN_EXIT", std::to_string(exitCode).c_str(), 1);
    }

private:
    fs::path folder_;
    std::string oldPath_;
};

} // namespace Quennix::testing
