// Internal to the preferences store (Preferences.cpp and DataRepoList.cpp): the connection that each
// operation opens and closes, and the rule that a database failure is fatal.
#pragma once

#include "Backend/Console.h"
#include "Backend/Preferences.h"

#include <string>

namespace Quennix
{

template <class Work> auto Preferences::guarded(const std::string& operation, Work&& work)
{
    try
    {
        return work();
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure(operation, error);
    }
}

// Opens the preferences connection unless an enclosing operation has it open, and closes it again if it opened it.
class Preferences::Connection
{
public:
    explicit Connection(Preferences& preferences) : db_(preferences.db_), opened_(!db_.isOpen())
    {
        if (opened_)
            db_.open(preferences.dbPath_.string(), SqliteWrap::openReadWrite);
    }
    ~Connection()
    {
        if (opened_)
        {
            try
            {
                db_.close();
            }
            catch (const SqliteWrap::Error& error)
            {
                consoleError(std::string("Closing preferences.db failed: ") + error.what());
            }
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    SqliteWrap::Database& db_;
    bool opened_;
};

} // namespace Quennix
