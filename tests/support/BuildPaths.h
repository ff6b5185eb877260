// Where the tests find their sources, their build and the simulator program.
//
// The folders are compiled into one small generated file instead of every test's command line, so that the
// compiler cache serves a clone in another folder every other unit of the tests.
#pragma once

#include <string>

namespace testsupport
{

// The source folder, without a trailing slash.
const char* sourceDir();
// The build folder the tests were built in.
const char* binaryDir();
// A simulator program built elsewhere that the tests run instead of this build's, or "" for none.
const char* devsimOverride();

inline std::string sourcePath(const std::string& relative)
{
    return std::string(sourceDir()) + "/" + relative;
}

} // namespace testsupport
