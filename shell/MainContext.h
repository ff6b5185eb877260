// The browser process's settings from its switches: the start URL, the background colour, and the
// switches the browser itself is started with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace client
{

// "black", "blue", "green", "red" or "white" in any case as 0xAARRGGBB; 0 for anything else.
std::uint32_t ParseColorName(const std::string& name);

class MainContextImpl
{
public:
    explicit MainContextImpl(const std::map<std::string, std::string>& switches);

    std::string GetMainURL() const { return mainUrl_; }
    std::uint32_t GetBackgroundColor() const { return backgroundColor_; }

    // The program's fixed browser switches, in the browser's own spelling.
    std::vector<std::string> BrowserSwitches() const;

private:
    std::string mainUrl_;
    std::uint32_t backgroundColor_ = 0;
    bool cachePathGiven_ = false;
};

// The files the program needs beside it or on PATH: the browser program and the licence document. Shows
// the installation error box listing the missing ones; false when any is missing.
bool checkInstallationFiles(const std::string& browserProgram);

} // namespace client
