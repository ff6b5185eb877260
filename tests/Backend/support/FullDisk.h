// A disk that fills up, for the tests of what storage does then: the level files' writes through the file
// layer's test seam (PosixFile::limitWritesForTests), and the database's writes through a SQLite VFS that
// passes everything on to the one it replaces but, while the disk is full, answers writes as SQLite's own
// answers ENOSPC (SQLITE_FULL). The VFS is the default while the object lives, so only connections opened
// meanwhile use it; the repository of a test opens its database after the fixture's members are made.
//
// SmallFileSystem is the real thing where the machine allows it: a tmpfs of a given size mounted on a
// folder of its own (root only; skipped with its reason elsewhere).
#pragma once

#include "Backend/storage/PosixFile.h"
#include "Backend/storage/StorageFaults.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/mount.h>

namespace Quennix::testing
{

class FullDisk
{
public:
    FullDisk()
    {
        real() = sqlite3_vfs_find(nullptr);
        shim() = *real();
        shim().zName = "quennix-full-disk";
        shim().szOsFile = static_cast<int>(sizeof(File)) + real()->szOsFile;
        shim().pAppData = nullptr;
        shim().xOpen = open;
        shim().xDelete = [](sqlite3_vfs*, const char* name, int syncDir)
        { return real()->xDelete(real(), name, syncDir); };
        shim().xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out)
        { return real()->xAccess(real(), name, flags, out); };
        shim().xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out)
        { return real()->xFullPathname(real(), name, size, out); };
        shim().xDlOpen = [](sqlite3_vfs*, const char* name) { return real()->xDlOpen(real(), name); };
        shim().xDlError = [](sqlite3_vfs*, int size, char* out) { real()->xDlError(real(), size, out); };
        shim().xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol)
        { return real()->xDlSym(real(), handle, symbol); };
        shim().xDlClose = [](sqlite3_vfs*, void* handle) { real()->xDlClose(real(), handle); };
        shim().xRandomness = [](sqlite3_vfs*, int size, char* out) { return real()->xRandomness(real(), size, out); };
        shim().xSleep = [](sqlite3_vfs*, int microseconds) { return real()->xSleep(real(), microseconds); };
        shim().xCurrentTime = [](sqlite3_vfs*, double* out) { return real()->xCurrentTime(real(), out); };
        shim().xGetLastError = [](sqlite3_vfs*, int size, char* out)
        { return real()->xGetLastError(real(), size, out); };
        shim().xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out)
        { return real()->xCurrentTimeInt64(real(), out); };
        shim().xSetSystemCall = nullptr;
        shim().xGetSystemCall = nullptr;
        shim().xNextSystemCall = nullptr;
        shim().iVersion = 2;
        if (sqlite3_vfs_register(&shim(), 1) != SQLITE_OK)
            throw std::runtime_error("cannot register the test's SQLite VFS");
    }
    ~FullDisk()
    {
        PosixFile::limitWritesForTests(std::nullopt);
        full() = false;
        sqlite3_vfs_unregister(&shim());
        sqlite3_vfs_register(real(), 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // The disk is full: the database writes nothing more, the level files at most `levelFileBytes` more.
    void fill(std::uint64_t levelFileBytes = 0)
    {
        full() = true;
        PosixFile::limitWritesForTests(levelFileBytes);
    }
    // Room again.
    void free()
    {
        full() = false;
        PosixFile::limitWritesForTests(std::nullopt);
    }
    // Only the database has no room.
    void fillDatabase() { full() = true; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_vfs*& real()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_vfs& shim()
    {
        static sqlite3_vfs vfs{};
        return vfs;
    }
    static std::atomic<bool>& full()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static const sqlite3_io_methods* methods()
    {
        static const sqlite3_io_methods table{
            3,
            [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); },
            [](sqlite3_file* f, void* out, int size, sqlite3_int64 at)
            { return inner(f)->pMethods->xRead(inner(f), out, size, at); },
            [](sqlite3_file* f, const void* data, int size, sqlite3_int64 at)
            { return full() ? SQLITE_FULL : inner(f)->pMethods->xWrite(inner(f), data, size, at); },
            [](sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); },
            [](sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* out) { return inner(f)->pMethods->xFileSize(inner(f), out); },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); },
            [](sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); },
            [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); },
            [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); },
            [](sqlite3_file* f, int region, int size, int extend, void volatile** out)
            { return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, out); },
            [](sqlite3_file* f, int offset, int count, int flags)
            { return inner(f)->pMethods->xShmLock(inner(f), offset, count, flags); },
            [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); },
            [](sqlite3_file* f, int remove) { return inner(f)->pMethods->xShmUnmap(inner(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 at, int size, void** out)
            { return inner(f)->pMethods->xFetch(inner(f), at, size, out); },
            [](sqlite3_file* f, sqlite3_int64 at, void* page)
            { return inner(f)->pMethods->xUnfetch(inner(f), at, page); },
        };
        return &table;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* wrapper = reinterpret_cast<File*>(file);
        wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        const int result = real()->xOpen(real(), name, wrapper->real, flags, outFlags);
        // SQLite closes a file whose methods are set, and only such a file.
        wrapper->base.pMethods = wrapper->real->pMethods ? methods() : nullptr;
        return result;
    }
};

// A tmpfs of its own, or the reason why the machine allows none.
class SmallFileSystem
{
public:
    // `options` as mount(8) takes them, e.g. "size=256k".
    explicit SmallFileSystem(const std::string& options)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quennix-small-disk-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder from " + pattern);
        path = pattern;
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
        {
            refused = "mounting a small file system is not allowed here (" + std::string(std::strerror(errno)) +
                      "; it needs root), so the test on a real full disk is skipped";
            std::filesystem::remove(path);
        }
    }
    ~SmallFileSystem()
    {
        if (!refused.empty())
            return;
        ::umount2(path.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Mounted again with other options, the files kept: "size=4m" frees room.
    void remount(const std::string& options)
    {
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) != 0)
            throw std::runtime_error("cannot mount " + path.string() + " again: " + std::strerror(errno));
    }

    std::filesystem::path path;
    std::string refused;
};

} // namespace Quennix::testing
