// What kind of process this is, from the "type" switch. The browser runs its own helper processes, so
// only the browser process does any work here; a start with a "type" ends at once.
#pragma once

#include <map>
#include <string>

namespace client
{

class ClientApp
{
public:
    enum class ProcessType
    {
        Browser,  // no "type" switch
        Renderer, // "renderer", exactly
        Other,    // any other value
    };

    static ProcessType DetectProcessType(const std::map<std::string, std::string>& switches)
    {
        auto it = switches.find("type");
        if (it == switches.end())
            return ProcessType::Browser;
        return it->second == "renderer" ? ProcessType::Renderer : ProcessType::Other;
    }
};

} // namespace client
