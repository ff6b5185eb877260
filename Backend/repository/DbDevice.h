// Base of the objects that have a row in the repository database: streams, partitions and levels (their
// stream_id, partition_id and level_id), and the devices and channels that own them.
#pragma once

#include <cstdint>

namespace SqliteWrap
{
class Database;
}

namespace Quennix
{

class DbDevice
{
public:
    explicit DbDevice(std::int64_t id) : id_(id) {}
    virtual ~DbDevice() = default;

    std::int64_t id() const { return id_; }

    // Writes what the object keeps in memory into its own row; the repository's synchronisation calls it
    // inside its transaction, with the database lock held. Objects with nothing to write keep this one.
    virtual void syncDb(SqliteWrap::Database&) {}

private:
    std::int64_t id_;
};

} // namespace Quennix
