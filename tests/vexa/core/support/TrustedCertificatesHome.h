// Puts the program's folder under a temporary XDG_DATA_HOME for the life of the object, so a test can
// decide which certificates the TLS links trust besides the system's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TrustedCertificatesHome
{
public:
    TrustedCertificatesHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xdg-XXXXXX").string();
        dataHome = mkdtemp(pattern.data());
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_oldDataHome = old;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    ~TrustedCertificatesHome()
    {
        if (m_oldDataHome)
            setenv("XDG_DATA_HOME", m_oldDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dataHome);
    }

    std::filesystem::path file() const { return dataHome / "Tessaly" / "Quennix" / "trusted-certificates.pem"; }

    void trust(const std::string& pem) const
    {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << pem;
    }

    std::filesystem::path dataHome;

private:
    std::optional<std::string> m_oldDataHome;
};
