// The program's thin layer over SQLite 3: a connection, prepared statements with typed binds and column reads,
// and scope objects for transactions and savepoints. Every failing SQLite call raises the error class of its
// result code (SqliteErrors.h) with the method, the SQL text and SQLite's own message.
//
// The wrapper has no lock of its own: each Database is used only under its owner's lock, and the statements,
// rows and scopes made from it belong to the thread that made them.
//
// Life of a Statement:
//   prepared --(step/tryStep/exec)--> stepped --(reset)--> prepared
//   prepared|stepped --(finalize, destructor, Database::close giving up)--> finalized
// A Row is a view of a stepped statement, valid until its next step, reset or finalize.
#pragma once

#include "Backend/repository/SqliteErrors.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace SqliteWrap
{

class Statement;
class Transaction;
class Savepoint;

// Open flags the program uses (SQLite's values).
constexpr int openReadOnly = 1;
constexpr int openReadWrite = 2;
constexpr int openReadWriteCreate = 6;

class Database
{
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Closes any open connection first; on success turns foreign-key enforcement on.
    void open(const std::string& path, int flags);
    // Retries while statements are still open (another thread may be finishing one); after closeRetryLimit it
    // finalizes what is left, logs it and closes.
    void close();
    void exec(const std::string& sql);
    Statement prepare(const std::string& sql);
    Transaction transaction();
    Savepoint savepoint();

    bool isOpen() const { return handle_ != nullptr; }
    std::int64_t lastInsertRowId() const;
    int lastResult() const { return lastResult_; }
    sqlite3* handle() const { return handle_; }

    static constexpr int closeRetryCount = 200;
    static constexpr std::chrono::milliseconds closeRetryPause{10};

private:
    friend class Statement;
    void attach(Statement* statement);
    void detach(Statement* statement);
    void finalizeLeftovers();
    [[noreturn]] void fail(const char* method, const std::string& sql, int code) const;

    int lastResult_ = 0;
    sqlite3* handle_ = nullptr;
    std::string path_;
    // The live statements, so that a forced close can finalize them and they never touch a dead handle.
    std::mutex statementsLock_;
    std::set<Statement*> statements_;
};

class Row
{
public:
    Row(sqlite3_stmt* handle, bool hasData) : handle_(handle), hasData_(hasData) {}

    // Each getter raises NullValue for NULL, for a column out of range and when the step yielded no row.
    int getInt(int column) const;
    double getDouble(int column) const;
    std::int64_t getInt64(int column) const;
    // Valid until the statement's next step, reset or finalize.
    const char* getText(int column) const;
    std::string getString(int column) const;
    // An empty text for NULL, where an unset text column means no text.
    std::string getStringOrEmpty(int column) const { return isNull(column) ? std::string() : getString(column); }
    bool isNull(int column) const;
    template <class T> T get(int column) const;

    // Reads the columns in order: row.columns() >> id >> name.
    class Columns
    {
    public:
        explicit Columns(const Row& row) : row_(row) {}
        template <class T> Columns& operator>>(T& target)
        {
            target = row_.get<T>(next_++);
            return *this;
        }

    private:
        const Row& row_;
        int next_ = 0;
    };
    Columns columns() const { return Columns(*this); }

private:
    void requireValue(int column) const;

    sqlite3_stmt* handle_;
    bool hasData_;
};

template <> inline int Row::get<int>(int column) const
{
    return getInt(column);
}
template <> inline std::int64_t Row::get<std::int64_t>(int column) const
{
    return getInt64(column);
}
template <> inline double Row::get<double>(int column) const
{
    return getDouble(column);
}
template <> inline std::string Row::get<std::string>(int column) const
{
    return getString(column);
}

struct StepResult
{
    Statement* statement;
    int code;
    bool hasRow() const { return code == 100; }
};

class Statement
{
public:
    Statement(Database& database, const std::string& sql);
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Finalizes the current statement and prepares the new text on the same database.
    void prepare(const std::string& sql);
    void finalize();

    // Parameter indexes start at 1; binds chain.
    Statement& bindInt(int index, std::int32_t value);
    Statement& bindBool(int index, bool value);
    Statement& bindDouble(int index, double value);
    Statement& bindInt64(int index, std::int64_t value);
    // SQLite copies the text.
    Statement& bindText(int index, const std::string& value);
    Statement& bindNull(int index);

    void reset();
    // One step that must finish the statement: a statement that yields a row raises ErrorCode<Result::Row>.
    void exec();
    // One step; callers loop while the result has a row.
    StepResult tryStep();
    // One step of a query that yields at most one row.
    Row step();
    Row row() const { return Row(handle_, lastResult_ == 100); }

    const std::string& sql() const { return sql_; }
    int lastResult() const { return lastResult_; }
    bool isFinalized() const { return handle_ == nullptr; }

private:
    friend class Database;
    int stepOnce();
    sqlite3_stmt* live(const char* method);
    Statement& checkBind(const char* method, int result);
    // Finalizes without raising; used when the database gives up waiting for the statement.
    void abandon();
    [[noreturn]] void fail(const char* method, int code) const;

    std::string sql_;
    int lastResult_ = 0;
    Database* database_;
    sqlite3_stmt* handle_ = nullptr;
};

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Both detach first, so a failing COMMIT or ROLLBACK is not repeated by the destructor.
    void commit();
    void rollback();

private:
    Database* database_;
};

// A named savepoint "num<N>" inside the current transaction, or opening one of its own; rolled back to
// unless released. A rollback also releases it, so an outermost savepoint leaves no transaction open.
class Savepoint
{
public:
    explicit Savepoint(Database& database);
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    ~Savepoint();

    void release();
    void rollback();

    std::uint64_t number() const { return number_; }
    std::string name() const { return "num" + std::to_string(number_); }

private:
    Database* database_;
    std::uint64_t number_;
};

// The text of the first row of a query with one integer parameter, or `fallback` when there is no row, the
// value is NULL or the query fails (a file of another version may lack the table).
std::string textOr(Database& database, const std::string& sql, int parameter, const std::string& fallback);

} // namespace SqliteWrap
