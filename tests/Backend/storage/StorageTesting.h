// A data repository with its database for stream-storage tests, and what a channel would hand its streams:
// the channel folder and names, the repository database and the activity store.
#pragma once

#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/support/RouteTesting.h"

#include "vexa/core/DataPoint.h"

#include <boost/filesystem/fstream.hpp>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <bit>
#include <string>
#include <vector>

namespace Quennix::testing
{

class StorageTest : public RepositoryTest
{
protected:
    struct TestRepo : DeviceRepo
    {
    };

    void SetUp() override
    {
        RepositoryTest::SetUp();
        repo.openDb();
    }

    StorageDatabase database() { return repo.storageDatabase(); }

    fs::path channelFolder(const std::string& sensor = "node-1", const std::string& channel = "ch1") const
    {
        return folder / "sensors" / sensor / "channels" / channel;
    }

    StreamOwner owner(const std::string& sensor = "node-1", const std::string& channel = "ch1")
    {
        return StreamOwner{channelFolder(sensor, channel), sensor, channel, database(), repo.activityStore()};
    }

    // A stream with its rows, as the channel makes it.
    std::shared_ptr<TimeseriesStream> newStream(const std::string& sensor = "node-1",
                                                const std::string& channel = "ch1")
    {
        const std::int64_t id = database().newTimeseriesStream(1);
        return std::make_shared<TimeseriesStream>(id, owner(sensor, channel));
    }
    // The same stream again, as after a restart.
    std::shared_ptr<TimeseriesStream> reload(const TimeseriesStream& stream)
    {
        auto loaded = std::make_shared<TimeseriesStream>(stream.id(), owner(stream.sensorName(), stream.channelName()));
        loaded->initFromDB();
        return loaded;
    }

    // The rows of a query, columns joined by ",", rows by "|", NULL as "NULL".
    std::string query(const std::string& sql)
    {
        std::lock_guard lock(repo.dbLock());
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(repo.database().handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("bad test query: " + sql);
        std::string text;
        for (bool first = true; sqlite3_step(statement) == SQLITE_ROW; first = false)
        {
            text += first ? "" : "|";
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
            {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                text += (column ? "," : "") + std::string(value ? value : "NULL");
            }
        }
        sqlite3_finalize(statement);
        return text;
    }
    void execute(const std::string& sql)
    {
        std::lock_guard lock(repo.dbLock());
        repo.database().exec(sql);
    }

    TestRepo repo;
};

// Runs a route of the stream as the request bridge would, below ".../streams/timeseries/".
inline Xdr::Bytes callStream(Stream& stream, const std::string& method, const std::string& path,
                             const std::string& query = "", const Xdr& body = {})
{
    const std::string url = "https://host/Quennix/devices/local/sensors/" + stream.sensorName() + "/channels/" +
                            stream.channelName() + "/streams/timeseries/" + path + (query.empty() ? "" : "?" + query);
    client::PlainRequest request(method, url, bodyOf(body));
    ApiCallHandler::ResponseBody reply;
    stream.delegate(path, query)(request, reply);
    return Xdr::Bytes(reply);
}

// "code message" of the error a stream route ends with at the request bridge, or "no error".
inline std::string streamError(Stream& stream, const std::string& method, const std::string& path,
                               const std::string& query = "", const Xdr& body = {})
{
    try
    {
        callStream(stream, method, path, query, body);
    }
    catch (...)
    {
        const ApiCallHandler::Error error = ApiCallHandler::translateException(std::current_exception());
        return error.errorCode() + " " + error.what();
    }
    return "no error";
}

inline ValidatedDataPoint number(double value, std::optional<bool> validity = std::nullopt)
{
    return ValidatedDataPoint(vexa::DataPoint(vexa::valueType_double, value), validity);
}

// Times in nanoseconds; t0 is a whole multiple of every bin and block span the tests use.
constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t second = 1'000 * ms;
constexpr std::uint64_t t0 = 1'700'000'000 * second;
inline const SampleRate hz100(SampleRate::hertz, 100);

inline vexa::Timestamp at(std::uint64_t nanoseconds)
{
    return vexa::Timestamp(nanoseconds, vexa::Timestamp::EPOCH_UNIX);
}

inline std::vector<unsigned char> fileBytes(const fs::path& path)
{
    fs::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// Big-endian words and hypers, to write expected bytes.
struct Bytes : std::vector<unsigned char>
{
    Bytes& u32(std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    Bytes& u64(std::uint64_t value)
    {
        u32(static_cast<std::uint32_t>(value >> 32));
        return u32(static_cast<std::uint32_t>(value));
    }
    Bytes& f32(float value) { return u32(std::bit_cast<std::uint32_t>(value)); }
    Bytes& f64(double value) { return u64(std::bit_cast<std::uint64_t>(value)); }
    Bytes& append(const Bytes& more)
    {
        insert(end(), more.begin(), more.end());
        return *this;
    }
};

} // namespace Quennix::testing
