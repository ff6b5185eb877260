// A folder made read-only, or a small file system put over it, for one scope: the read-only folders and full
// disks that the program must report. Permissions do not stop root, so for root a read-only folder is the
// folder mounted over itself read-only; a small disk is a tmpfs and needs root. Where a limit cannot be made,
// made() is false and skipReason() says why, for the test to skip with.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{

class FolderLimit
{
public:
    static std::unique_ptr<FolderLimit> readOnly(const std::filesystem::path& folder)
    {
        std::unique_ptr<FolderLimit> limit(new FolderLimit(folder));
        if (::geteuid() != 0)
        {
            limit->permissionsChanged_ = ::chmod(folder.c_str(), 0555) == 0;
            if (!limit->permissionsChanged_)
                limit->skipReason_ = "cannot make " + folder.string() + " read-only: " + std::strerror(errno);
            return limit;
        }
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        {
            limit->refuse("bind-mount " + folder.string());
            return limit;
        }
        limit->mounted_ = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            limit->refuse("mount " + folder.string() + " read-only");
        return limit;
    }

    // A tmpfs of `kilobytes` over the (empty) folder; fill() then takes what is left of it.
    static std::unique_ptr<FolderLimit> smallDisk(const std::filesystem::path& folder, unsigned kilobytes)
    {
        std::unique_ptr<FolderLimit> limit(new FolderLimit(folder));
        if (::geteuid() != 0)
        {
            limit->skipReason_ = "mounting a small file system over " + folder.string() + " needs root";
            return limit;
        }
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            limit->refuse("mount a tmpfs over " + folder.string());
        else
            limit->mounted_ = true;
        return limit;
    }

    FolderLimit(const FolderLimit&) = delete;
    FolderLimit& operator=(const FolderLimit&) = delete;
    ~FolderLimit()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        if (permissionsChanged_)
            ::chmod(folder_.c_str(), 0755);
    }

    bool made() const { return skipReason_.empty(); }
    const std::string& skipReason() const { return skipReason_; }

    // Writes a file into the folder until the disk holding it has no byte left.
    void fill() const
    {
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 0);
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush())
        {
        }
    }

private:
    explicit FolderLimit(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void refuse(const std::string& what)
    {
        skipReason_ = "this machine does not let the test " + what + ": " + std::strerror(errno);
    }

    std::filesystem::path folder_;
    bool mounted_ = false;
    bool permissionsChanged_ = false;
    std::string skipReason_;
};

} // namespace testsupport
