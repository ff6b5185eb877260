#include "Backend/PageDocuments.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Console.h"
#include "Backend/Preferences.h"
#include "vexa/core/Utils.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace Quennix
{

namespace
{

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Deep enough for any dashboard the page builds; the page's own parser has no such limit, but a stack has.
constexpr std::size_t maximumDepth = 512;

std::mutex noticesLock;
std::vector<std::string> notices;

bool writeWhole(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return ::fsync(descriptor) == 0;
}

} // namespace

std::string localTimeStamp(std::chrono::system_clock::time_point now)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr)
        throw std::runtime_error("The time cannot be shown as a local time");
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(milliseconds));
    return std::string(text, length) + fraction;
}

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string validUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
        {
            result += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

std::string pageDocumentFault(std::string_view text)
{
    if (text.size() > pageDocumentLimit)
        return "it has " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(pageDocumentLimit) +
               " a document may have";
    if (!isUtf8(text))
        return "it is not UTF-8 text";
    boost::json::parse_options options;
    options.max_depth = maximumDepth;
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(text, error, {}, options);
    if (error)
        return "it is not JSON (" + error.message() + ")";
    if (!value.is_object())
        return "it is not a JSON object";
    return {};
}

void requirePageDocument(std::string_view text, const std::string& what)
{
    if (const std::string fault = pageDocumentFault(text); !fault.empty())
        throw ApiCallHandler::Error_InvalidXdrData("The " + what + " cannot be stored: " + fault);
}

void requireUtf8Name(std::string_view text, const std::string& what)
{
    if (!isUtf8(text))
        throw ApiCallHandler::Error_InvalidXdrData("The " + what + " is not UTF-8 text");
}

std::string readStoredDocument(const StoredDocument& stored)
{
    std::string text = stored.read();
    const std::string fault = pageDocumentFault(text);
    if (fault.empty())
        return text;
    const boost::filesystem::path folder = Preferences::instance().applicationDataPath() / "SetAsideDocuments";
    std::string where;
    try
    {
        where = writeSetAside(folder, stored.owner, stored.document, text, std::chrono::system_clock::now()).string();
    }
    catch (const std::exception& error)
    {
        // The page must start either way; the old text is lost, and the log says so.
        consoleError("The stored " + stored.document + " of " + validUtf8(stored.owner) + " (" + fault +
                     ") could not be set aside and is replaced by the default: " + error.what());
        stored.write(stored.defaultText);
        std::lock_guard lock(noticesLock);
        notices.push_back("The stored " + stored.label + " of " + validUtf8(stored.owner) +
                          " could not be read and were replaced by the defaults.");
        return stored.defaultText;
    }
    stored.write(stored.defaultText);
    consoleWarn("The stored " + stored.document + " of " + validUtf8(stored.owner) + " could not be read (" + fault +
                "); it was moved to " + validUtf8(where) + " and the default is used.");
    std::lock_guard lock(noticesLock);
    notices.push_back("The stored " + stored.label + " of " + validUtf8(stored.owner) +
                      " could not be read and were set aside in " + validUtf8(where) + "; the defaults are used.");
    return stored.defaultText;
}

boost::filesystem::path writeSetAside(const boost::filesystem::path& folder, const std::string& owner,
                                      const std::string& document, const std::string& text,
                                      std::chrono::system_clock::time_point now)
{
    boost::system::error_code error;
    boost::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("Cannot create " + folder.string() + ": " + error.message());
    // The owner's name comes from the page: it must not carry the file out of the folder.
    std::string safeOwner = owner.empty() ? "repository" : owner;
    vexa::Utils::sanitizeName(safeOwner);
    const std::string stem = safeOwner + "_" + document + "_" + localTimeStamp(now);
    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const boost::filesystem::path file =
            folder / (stem + (attempt == 1 ? "" : "_" + std::to_string(attempt)) + ".txt");
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            throw std::runtime_error("Cannot create " + file.string() + ": " + std::strerror(errno));
        const bool complete = writeWhole(descriptor, text);
        const int writeError = errno;
        if (::close(descriptor) != 0 || !complete)
        {
            ::unlink(file.c_str());
            throw std::runtime_error("Cannot write " + file.string() + ": " + std::strerror(writeError));
        }
        return file;
    }
    throw std::runtime_error("Cannot create a file named " + stem + " in " + folder.string());
}

std::vector<std::string> takeSetAsideNotices()
{
    std::lock_guard lock(noticesLock);
    return std::exchange(notices, {});
}

} // namespace Quennix
