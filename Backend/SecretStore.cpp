/*
 * Keeps named secrets either in the desktop's secret service, through libsecret, or in one file
 * per secret in a folder. The first operation that needs to know asks whether the service answers,
 * and that choice then holds for the life of the object. Loading, storing and erasing check the
 * key first, because it becomes part of a file name, and then take one of the two ways. The
 * blocking D-Bus and libsecret calls run under a time limit. A failed load or erase is a warning
 * on the console, while a failed store throws, so that the caller learns that the secret was not
 * kept.
 */
#include "Backend/SecretStore.h"

#include "Backend/Console.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace Quennix
{

namespace
{

constexpr const char* serviceName = "org.freedesktop.secrets";

const SecretSchema* secretSchema()
{
    // Static, so that the pointer handed to libsecret stays valid. Secrets are found by the single
    // attribute "key", and the entry with the null name ends the attribute list. Changing the
    // schema name or the attribute would leave secrets stored earlier out of reach.
    static const SecretSchema schema = {
        "org.quennix.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

struct ErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string errorText(const ErrorPtr& error)
{
    // Also covers a call that failed without setting an error.
    return error && error->message ? error->message : "unknown error";
}

// Runs a blocking GLib call with a cancellable that a watchdog cancels when the call takes too long: libsecret's
// and GDBus's synchronous calls have no limit of their own that covers activation and prompts.
template <class Call> auto withinLimit(Call&& call)
{
    // The call runs on the caller's thread and the watchdog merely waits beside it. A cancelled
    // call returns in its usual way with an error set, so callers need no separate case for a
    // timeout. The callable must not throw, because the watchdog has to be joined before its
    // thread object is destroyed.
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock lock(mutex);
            // The predicate is tested before the wait starts, so a call that finishes before the
            // watchdog gets here is not missed.
            if (!finished.wait_for(lock, SecretStore::serviceTimeout, [&] { return done; }))
                g_cancellable_cancel(cancellable);
        });
    auto result = call(cancellable);
    {
        // The flag is set under the mutex so that the change cannot fall between the watchdog's
        // test and its wait, where the notification would be lost and the join would last the
        // whole limit.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    // The join comes before the release of the cancellable, which the watchdog may still be using,
    // and before the locals that it holds by reference go away.
    watchdog.join();
    g_object_unref(cancellable);
    return result;
}

// Without a bus address GIO would try to start a bus of its own (through X11); a desktop without one gets files.
bool sessionBusNamed()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The overload with an error code gives false for a missing path and does not throw.
    return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

// Asks the bus itself, in one of two forms. With a name, the reply is one boolean on that name;
// without one, it is a list of names that is searched for the secret service. A failed call counts
// as "no".
bool busHasService(GDBusConnection* bus, const char* method, const char* name)
{
    ErrorPtr error;
    GVariant* reply = withinLimit(
        [&](GCancellable* cancellable)
        {
            // GLib reports an error through a plain pointer that must be null before the call. The
            // smart pointer outside the lambda takes it over afterwards and frees it. The other
            // calls below follow the same pattern.
            GError* raw = nullptr;
            GVariant* value = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                name ? g_variant_new("(s)", name) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                static_cast<int>(SecretStore::serviceTimeout.count()), cancellable, &raw);
            error.reset(raw);
            return value;
        });
    if (!reply)
        return false;
    bool found = false;
    if (name)
    {
        // g_variant_get writes a whole gboolean, which is an int, so a C++ bool must not be passed
        // in its place.
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
    }
    else
    {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const char* each = nullptr;
        // "&s" lends a pointer into the reply without copying, so the reply is released after the
        // search.
        while (!found && g_variant_iter_next(names, "&s", &each))
            found = std::strcmp(each, serviceName) == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

// Goes from the cheapest question to the dearest: is there a bus, does it know the service, does
// the service open a session. A failure before the last step is silent, since a desktop without
// the service is an ordinary case; a service that is offered but fails to answer gives a warning.
bool secretServiceAvailable()
{
    if (!sessionBusNamed())
        return false;
    ErrorPtr error;
    GDBusConnection* bus = withinLimit(
        [&](GCancellable* cancellable)
        {
            GError* raw = nullptr;
            GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &raw);
            error.reset(raw);
            return connection;
        });
    if (!bus)
        return false;
    // The bus is shared with libsecret; its going away must not end the program (GIO's default for it).
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The service may be running already or be one that the bus can start on demand; the second
    // question is asked just when the first says no.
    const bool offered =
        busHasService(bus, "NameHasOwner", serviceName) || busHasService(bus, "ListActivatableNames", nullptr);
    g_object_unref(bus);
    if (!offered)
        return false;
    // Opening a session proves the service answers (and starts it when only activatable).
    SecretService* service = withinLimit(
        [&](GCancellable* cancellable)
        {
            GError* raw = nullptr;
            SecretService* opened = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &raw);
            error.reset(raw);
            return opened;
        });
    if (!service)
    {
        consoleWarn("The desktop's secret service did not answer (" + errorText(error) +
                    "); secrets are kept in files.");
        return false;
    }
    g_object_unref(service);
    return true;
}

void checkKey(const std::string& key)
{
    // The allowed characters exclude "/", so a key cannot lead out of the secrets folder. The ban
    // on a leading dot rules out "." and ".." and keeps keys apart from the temporary files, whose
    // names start with a dot.
    const bool valid =
        !key.empty() && key.front() != '.' &&
        key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") == std::string::npos;
    if (!valid)
        throw std::invalid_argument("Not a secret key: \"" + key + "\"");
}

// Closes the descriptor on every path.
struct FileDescriptor
{
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    // A copy would close the same descriptor twice, and by then its number might belong to another
    // file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Takes the error as a number because later calls may overwrite errno.
[[noreturn]] void throwFileError(const std::string& what, const std::string& key, int error)
{
    throw std::runtime_error(what + " the secret \"" + key + "\": " + std::strerror(error));
}

} // namespace

SecretStore::SecretStore(std::filesystem::path fileFolder)
    : fileFolder_(std::move(fileFolder))
{
}

bool SecretStore::secretService() const
{
    // Concurrent first callers wait here for one answer. It is not asked again, so a service that
    // starts or goes away later does not change where this object keeps its secrets.
    std::call_once(asked_, [this] { secretService_ = secretServiceAvailable(); });
    return secretService_;
}

bool SecretStore::usesSecretService() const
{
    return secretService();
}

std::optional<std::string> SecretStore::load(const std::string& key) const
{
    checkKey(key);
    if (!secretService())
        return loadFile(key);
    ErrorPtr error;
    gchar* secret = withinLimit(
        [&](GCancellable* cancellable)
        {
            GError* raw = nullptr;
            gchar* found = secret_password_lookup_sync(secretSchema(), cancellable, &raw, "key", key.c_str(), nullptr);
            error.reset(raw);
            return found;
        });
    if (!secret)
    {
        // A null result without an error means that the service holds no such secret, which is no
        // cause for a warning.
        if (error)
            consoleWarn("The secret \"" + key + "\" could not be read from the secret service: " + errorText(error));
        return std::nullopt;
    }
    std::string value(secret);
    // libsecret's own release function has to be used for this buffer, and not g_free; the copy
    // made above is returned.
    secret_password_free(secret);
    return value;
}

void SecretStore::store(const std::string& key, const std::string& secret)
{
    checkKey(key);
    if (!secretService())
        return storeFile(key, secret);
    ErrorPtr error;
    const std::string label = "Quennix " + key;
    const gboolean stored = withinLimit(
        [&](GCancellable* cancellable)
        {
            GError* raw = nullptr;
            gboolean done = secret_password_store_sync(secretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.c_str(), cancellable, &raw, "key", key.c_str(), nullptr);
            error.reset(raw);
            return done;
        });
    // There is no fallback to a file here, since load() would not look there while the service is
    // in use.
    if (!stored)
        throw std::runtime_error("The secret \"" + key +
                                 "\" could not be stored in the secret service: " + errorText(error));
}

void SecretStore::erase(const std::string& key)
{
    checkKey(key);
    if (secretService())
    {
        ErrorPtr error;
        withinLimit(
            [&](GCancellable* cancellable)
            {
                GError* raw = nullptr;
                gboolean cleared =
                    secret_password_clear_sync(secretSchema(), cancellable, &raw, "key", key.c_str(), nullptr);
                error.reset(raw);
                return cleared;
            });
        // Judged by the error and not by the result, because clearing a secret that does not exist
        // also returns false.
        if (error)
            consoleWarn("The secret \"" + key + "\" could not be removed from the secret service: " + errorText(error));
    }
    // Done in both cases: a run without the service may have left a file for this key.
    eraseFile(key);
}

std::filesystem::path SecretStore::filePath(const std::string& key) const
{
    return fileFolder_ / (key + ".secret");
}

std::optional<std::string> SecretStore::loadFile(const std::string& key) const
{
    const auto path = filePath(key);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and that
    // is reported as a warning. A missing file is simply a secret that is not there.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0)
    {
        if (errno != ENOENT)
            consoleWarn("The secret \"" + key + "\" could not be read: " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat status
    {
    };
    // The open descriptor is examined and not the path, so the file that is checked is the very
    // one that is read. A mode of 0600 passes; 0640 is refused because of its group bit.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        consoleWarn("The secret file " + path.string() +
                    " is refused: it must be a regular file of this user that no one else may read or write.");
        return std::nullopt;
    }
    std::string secret;
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            consoleWarn("The secret \"" + key + "\" could not be read: " + std::strerror(errno));
            return std::nullopt;
        }
        // Appends by count, so zero bytes in the file are kept. An empty file gives an empty
        // secret, which differs from no secret.
        secret.append(buffer, static_cast<std::size_t>(count));
    }
    return secret;
}

void SecretStore::storeFile(const std::string& key, const std::string& secret)
{
    std::error_code folderError;
    if (!std::filesystem::exists(fileFolder_, folderError))
    {
        std::filesystem::create_directories(fileFolder_, folderError);
        if (folderError)
            throw std::runtime_error("Could not create the folder of the secret \"" + key +
                                     "\": " + folderError.message());
        // Just a folder created here is narrowed to its owner; one that was there before keeps its
        // permissions.
        std::filesystem::permissions(fileFolder_, std::filesystem::perms::owner_all, folderError);
    }
    const auto path = filePath(key);
    // For the key "token" the name is ".token.secret." and six characters that mkostemp writes
    // over the X's in this string, so it holds the real name afterwards. The file lies in the same
    // folder as the target because rename cannot cross file systems.
    std::string temporary = fileFolder_ / ("." + key + ".secret.XXXXXX");
    // mkstemp creates the file 0600 and exclusively, so no other user can open it between creation and rename.
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0)
        throwFileError("Could not write", key, errno);
    // The caller's errno is passed by value, so it is read before unlink can change it. The
    // descriptor is closed when the exception leaves the function.
    const auto fail = [&](int error)
    {
        ::unlink(temporary.c_str());
        throwFileError("Could not write", key, error);
    };
    if (::fchmod(file.fd, S_IRUSR | S_IWUSR) != 0)
        fail(errno);
    std::size_t written = 0;
    // A write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the
    // remaining 4 from offset 6. An empty secret skips the loop and leaves an empty file.
    while (written < secret.size())
    {
        const ssize_t count = ::write(file.fd, secret.data() + written, secret.size() - written);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(file.fd) != 0)
        fail(errno);
    // Replaces an older file in one step, so a reader finds either the old secret or the new one
    // in full.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(errno);
}

void SecretStore::eraseFile(const std::string& key)
{
    const auto path = filePath(key);
    // A file that is already gone counts as erased.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        consoleWarn("The secret file " + path.string() + " could not be removed: " + std::strerror(errno));
}

} // namespace Quennix
