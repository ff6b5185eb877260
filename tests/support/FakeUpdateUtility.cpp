// Stand-in for the database update utility, built beside the test programs under the utility's name.
// QUENNIX_FAKE_UTILITY_LOG: a file to which each start appends one line.
// QUENNIX_FAKE_UTILITY_SLEEP_MS: how long it works before it ends.
// QUENNIX_FAKE_UTILITY_DB and QUENNIX_FAKE_UTILITY_VERSION: a database whose user_version it sets.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main()
{
    if (const char* log = std::getenv("QUENNIX_FAKE_UTILITY_LOG"))
        std::ofstream(log, std::ios::app) << "started\n";
    if (const char* sleep = std::getenv("QUENNIX_FAKE_UTILITY_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    const char* path = std::getenv("QUENNIX_FAKE_UTILITY_DB");
    const char* version = std::getenv("QUENNIX_FAKE_UTILITY_VERSION");
    if (path == nullptr || version == nullptr)
        return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    const std::string sql = "PRAGMA user_version = " + std::to_string(std::atoi(version)) + ";";
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return result == SQLITE_OK ? 0 : 3;
}
