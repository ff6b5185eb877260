// Puts the program's folder under a temporary XDG_DATA_HOME for the life of the object, so a test can
// decide which certificates the TLS links trust besides the system's.
#pragma once

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

class TrustedCertificatesHome
{
public:
    std::filesystem::path file() const { return m_dataHome.path / "Tessaly" / "Quennix" / "trusted-certificates.pem"; }

    void trust(const std::string& pem) const
    {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << pem;
    }

private:
    testsupport::TempFolder m_dataHome{"xdg"};
    testsupport::ScopedEnv m_variable{"XDG_DATA_HOME", m_dataHome.path.c_str()};
};
