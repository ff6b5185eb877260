// Keeps the program's secrets (service sessions, passwords) out of its settings and logs: in the desktop's
// secret service when the session bus offers one, else one file per key in the program's data folder that only
// the user can read.
//
// Where a store keeps its secrets is decided once, on its first use (never at start-up, which must not wait on
// the bus): the session bus is asked, with a short limit, whether a secret service is there. A desktop without a session bus, or whose bus answers slowly, gets
// the files. Every call to the secret service has a limit of its own, so a keyring that waits for an unlock
// prompt nobody answers fails the call instead of hanging the program.
//
// Files: <fileFolder>/<key>.secret, mode 0600, written to a temporary file in the same folder and renamed over
// the old one, so a reader sees the old secret or the new one, never a part. A file that others may read, that
// is not a regular file or that another user owns is refused on load: its secret may have leaked or been
// planted. Keys are names of the program's own ([A-Za-z0-9_.-], not starting with a dot), never user input.
//
// Secrets and their lengths are never logged; failures name the key only.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace Quennix
{

class SecretStore
{
public:
    // The program's data folder, for the 0600 fallback. It is created (0700) when the first file is written.
    explicit SecretStore(std::filesystem::path fileFolder);

    // The secret stored under the key, or nothing when there is none or its file is refused.
    std::optional<std::string> load(const std::string& key) const;
    // Throws std::runtime_error when the secret could not be stored, std::invalid_argument for a bad key.
    void store(const std::string& key, const std::string& secret);
    // No error when absent. Removes the key's file too when the secret service is used, so that a secret stored
    // before a keyring appeared does not outlive it.
    void erase(const std::string& key);
    bool usesSecretService() const;

    // Limit of each call to the secret service, and of the question whether there is one.
    static constexpr std::chrono::milliseconds serviceTimeout{3000};

private:
    std::filesystem::path filePath(const std::string& key) const;
    std::optional<std::string> loadFile(const std::string& key) const;
    void storeFile(const std::string& key, const std::string& secret);
    void eraseFile(const std::string& key);
    bool secretService() const;

    std::filesystem::path fileFolder_;
    mutable std::once_flag asked_;
    mutable bool secretService_ = false;
};

} // namespace Quennix
