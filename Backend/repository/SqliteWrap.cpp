/*
 * Wraps a SQLite connection and its prepared statements in objects that clean up after themselves
 * and report failures as exceptions. A Database owns the connection and keeps a locked set of the
 * Statement objects made from it, so that close can finalize what is still open and cut the links
 * back. A Statement is prepared, bound, then stepped, and a Row reads the columns of the current
 * step. Transaction and Savepoint begin in their constructor and roll back in their destructor
 * unless they were ended before. Failures go through the two fail methods to checkResult, which
 * throws.
 */
#include "Backend/repository/SqliteWrap.h"

#include "Backend/Console.h"

#include <sqlite3.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

namespace SqliteWrap
{

namespace
{

// SQLite's message for the failure: the connection's own when it belongs to this code, else the code's text.
std::string messageFor(sqlite3* connection, int code)
{
    // Both forms are compared because a call may return the primary code, such as 19, while the
    // connection holds the extended 2067. If neither fits, the connection's message may belong to
    // another call.
    if (connection != nullptr && (sqlite3_extended_errcode(connection) == code || sqlite3_errcode(connection) == code))
        return sqlite3_errmsg(connection);
    return sqlite3_errstr(code);
}

// Standard error and the program's log.
void logProblem(const std::string& text)
{
    std::cerr << "SqliteWrap: " << text << std::endl;
    Quennix::consoleError("SqliteWrap: " + text);
}

// Runs SQL in a destructor, where no exception may leave.
void execQuietly(Database& database, const std::string& sql) noexcept
{
    try
    {
        database.exec(sql);
    }
    catch (const std::exception& error)
    {
        logProblem(error.what());
    }
}

std::atomic<std::uint64_t> savepointCounter{0};

std::uint64_t takeSavepointNumber()
{
    std::uint64_t number = savepointCounter.load();
    // A failed exchange reloads number with the current value, so the loop body stays empty. The
    // counter goes back to 0 after UINT64_MAX - 1.
    while (!savepointCounter.compare_exchange_weak(number, (number + 1) % UINT64_MAX))
    {
    }
    return number;
}

} // namespace

// --- Database ---

Database::~Database()
{
    // close can throw, and an exception leaving a destructor would end the program, so the failure
    // is only logged.
    try
    {
        close();
    }
    catch (const std::exception& error)
    {
        logProblem(error.what());
    }
}

void Database::open(const std::string& path, int flags)
{
    // Closes an earlier connection first; if that fails, the exception leaves path_ and handle_ as
    // they were.
    close();
    path_ = path;
    lastResult_ = sqlite3_open_v2(path.c_str(), &handle_, flags, nullptr);
    if (lastResult_ != SQLITE_OK)
    {
        // SQLite usually provides a handle even when opening fails, and the message is read from
        // it. The handle stays in handle_ for a later close to release.
        std::string message = messageFor(handle_, lastResult_) + " (" + path + ")";
        checkResult(lastResult_, "Database::open", "", message);
    }
    // SQLite keeps this setting per connection, so it has to be made again after every open.
    exec("PRAGMA foreign_keys = ON;");
}

void Database::close()
{
    if (handle_ == nullptr)
        return;
    lastResult_ = sqlite3_close(handle_);
    // SQLite refuses to close while statements are not finalized and leaves the connection usable.
    // The pauses give other threads time to finish theirs before they are finalized by force.
    for (int attempt = 0; lastResult_ == SQLITE_BUSY && attempt < closeRetryCount; ++attempt)
    {
        std::this_thread::sleep_for(closeRetryPause);
        lastResult_ = sqlite3_close(handle_);
    }
    if (lastResult_ == SQLITE_BUSY)
    {
        finalizeLeftovers();
        lastResult_ = sqlite3_close(handle_);
    }
    if (lastResult_ != SQLITE_OK)
        fail("Database::close", "", lastResult_);
    // Cleared only after success: on failure the handle is still needed for the message and for
    // another attempt.
    handle_ = nullptr;
    // Statement objects may outlive the connection. Without the cleared pointer their destructor
    // would later call detach on a Database that may be gone.
    std::lock_guard lock(statementsLock_);
    for (Statement* statement : statements_)
        statement->database_ = nullptr;
    statements_.clear();
}

void Database::finalizeLeftovers()
{
    std::vector<std::string> texts;
    {
        std::lock_guard lock(statementsLock_);
        for (Statement* statement : statements_)
        {
            texts.push_back(statement->sql());
            // abandon leaves the set alone, which this loop needs: detach would erase from it
            // during the iteration and take the same lock again.
            statement->abandon();
        }
    }
    // Statements made around the wrapper, if any.
    while (sqlite3_stmt* stray = sqlite3_next_stmt(handle_, nullptr))
    {
        // The text belongs to the statement, so it is copied before the finalize. Each turn asks
        // for the first statement again, because the previous one no longer exists.
        texts.emplace_back(sqlite3_sql(stray) ? sqlite3_sql(stray) : "");
        sqlite3_finalize(stray);
    }
    std::string text = "closing " + path_ + " finalized " + std::to_string(texts.size()) + " statement(s) still open:";
    for (const std::string& sql : texts)
        text += "\n  " + sql;
    logProblem(text);
}

void Database::exec(const std::string& sql)
{
    if (handle_ == nullptr)
        fail("Database::exec", sql, SQLITE_MISUSE);
    // Runs every statement in the text up to the first failure; result rows are discarded.
    lastResult_ = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr);
    if (lastResult_ != SQLITE_OK)
        fail("Database::exec", sql, lastResult_);
}

Statement Database::prepare(const std::string& sql)
{
    return Statement(*this, sql);
}

Transaction Database::transaction()
{
    return Transaction(*this);
}

Savepoint Database::savepoint()
{
    return Savepoint(*this);
}

std::int64_t Database::lastInsertRowId() const
{
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

void Database::attach(Statement* statement)
{
    std::lock_guard lock(statementsLock_);
    statements_.insert(statement);
}

void Database::detach(Statement* statement)
{
    std::lock_guard lock(statementsLock_);
    statements_.erase(statement);
}

void Database::fail(const char* method, const std::string& sql, int code) const
{
    // Does not return. Callers rely on that, for example to keep a null handle from reaching
    // SQLite.
    checkResult(code, method, sql, messageFor(handle_, code));
}

// --- Statement ---

Statement::Statement(Database& database, const std::string& sql) : sql_(sql), database_(&database)
{
    database_->attach(this);
    try
    {
        prepare(sql);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the entry must be removed here or
        // the set would keep a pointer to a dead object.
        database_->detach(this);
        throw;
    }
}

Statement::Statement(Statement&& other) noexcept
    : sql_(std::move(other.sql_)), lastResult_(other.lastResult_), database_(other.database_), handle_(other.handle_)
{
    // Leaves one owner of the handle, so it is finalized once. The set stores addresses, which is
    // why the new object must take the old one's place in it.
    other.handle_ = nullptr;
    if (database_ != nullptr)
    {
        database_->detach(&other);
        database_->attach(this);
    }
    other.database_ = nullptr;
}

Statement::~Statement()
{
    // The result is not checked: sqlite3_finalize repeats the error of the last step, and a
    // destructor must not throw.
    if (handle_ != nullptr)
        lastResult_ = sqlite3_finalize(handle_);
    if (database_ != nullptr)
        database_->detach(this);
}

void Statement::prepare(const std::string& sql)
{
    // Allows a Statement to be used again for other SQL. An error left by the old statement's last
    // step is thrown from here.
    finalize();
    sql_ = sql;
    if (database_ == nullptr || database_->handle_ == nullptr)
        fail("Statement::prepare", SQLITE_MISUSE);
    // Only the first statement in the text is compiled; the null last argument drops the position
    // of the rest.
    lastResult_ =
        sqlite3_prepare_v2(database_->handle_, sql_.c_str(), static_cast<int>(sql_.size()), &handle_, nullptr);
    if (lastResult_ != SQLITE_OK)
        fail("Statement::prepare", lastResult_);
}

void Statement::finalize()
{
    if (handle_ == nullptr)
        return;
    lastResult_ = sqlite3_finalize(handle_);
    // Cleared before the check, so that a throw does not leave a handle that the destructor would
    // finalize again.
    handle_ = nullptr;
    if (lastResult_ != SQLITE_OK)
        fail("Statement::finalize", lastResult_);
}

void Statement::abandon()
{
    if (handle_ != nullptr)
        sqlite3_finalize(handle_);
    handle_ = nullptr;
    database_ = nullptr;
}

sqlite3_stmt* Statement::live(const char* method)
{
    // A statement finalized by a forced close must not reach SQLite with a dangling handle.
    if (handle_ == nullptr)
        fail(method, SQLITE_MISUSE);
    return handle_;
}

Statement& Statement::checkBind(const char* method, int result)
{
    lastResult_ = result;
    if (lastResult_ != SQLITE_OK)
        fail(method, lastResult_);
    // Returning the statement lets binds be chained. Parameter indexes start at 1, while the
    // column indexes of a Row start at 0.
    return *this;
}

Statement& Statement::bindInt(int index, std::int32_t value)
{
    return checkBind("Statement::bindInt", sqlite3_bind_int64(live("Statement::bindInt"), index, value));
}

Statement& Statement::bindBool(int index, bool value)
{
    return checkBind("Statement::bindBool", sqlite3_bind_int64(live("Statement::bindBool"), index, value ? 1 : 0));
}

Statement& Statement::bindDouble(int index, double value)
{
    return checkBind("Statement::bindDouble", sqlite3_bind_double(live("Statement::bindDouble"), index, value));
}

Statement& Statement::bindInt64(int index, std::int64_t value)
{
    return checkBind("Statement::bindInt64", sqlite3_bind_int64(live("Statement::bindInt64"), index, value));
}

Statement& Statement::bindText(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed before the
    // step. The explicit length keeps zero bytes inside the text.
    return checkBind("Statement::bindText", sqlite3_bind_text(live("Statement::bindText"), index, value.data(),
                                                              static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

Statement& Statement::bindNull(int index)
{
    return checkBind("Statement::bindNull", sqlite3_bind_null(live("Statement::bindNull"), index));
}

void Statement::reset()
{
    // sqlite3_reset returns the error of the preceding step, so this throws after a failed step
    // although the statement has been reset. Bound values are kept.
    lastResult_ = sqlite3_reset(live("Statement::reset"));
    if (lastResult_ != SQLITE_OK)
        fail("Statement::reset", lastResult_);
}

int Statement::stepOnce()
{
    lastResult_ = handle_ ? sqlite3_step(handle_) : SQLITE_MISUSE;
    return lastResult_;
}

void Statement::exec()
{
    // Meant for statements without result rows: one that yields a row fails here too, with the
    // code SQLITE_ROW.
    if (stepOnce() != SQLITE_DONE)
        fail("Statement::exec", lastResult_);
}

StepResult Statement::tryStep()
{
    if (stepOnce() != SQLITE_ROW && lastResult_ != SQLITE_DONE)
        fail("Statement::tryStep", lastResult_);
    return StepResult{this, lastResult_};
}

Row Statement::step()
{
    // Reaching the end without a row is not a failure.
    if (stepOnce() != SQLITE_ROW && lastResult_ != SQLITE_DONE)
        fail("Statement::step", lastResult_);
    return row();
}

void Statement::fail(const char* method, int code) const
{
    sqlite3* connection = handle_ ? sqlite3_db_handle(handle_) : nullptr;
    checkResult(code, method, sql_, messageFor(connection, code));
}

// --- Row ---

void Row::requireValue(int column) const
{
    // A missing row is treated like a NULL column, and hasData_ is tested first so that SQLite is
    // not asked for a column that does not exist.
    if (!hasData_ || sqlite3_column_type(handle_, column) == SQLITE_NULL)
        throw NullValue();
}

bool Row::isNull(int column) const
{
    return !hasData_ || sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

int Row::getInt(int column) const
{
    requireValue(column);
    return sqlite3_column_int(handle_, column);
}

double Row::getDouble(int column) const
{
    requireValue(column);
    return sqlite3_column_double(handle_, column);
}

std::int64_t Row::getInt64(int column) const
{
    requireValue(column);
    return sqlite3_column_int64(handle_, column);
}

const char* Row::getText(int column) const
{
    requireValue(column);
    // The memory belongs to SQLite and is valid only until the statement is stepped, reset or
    // finalized, or the column is converted.
    return reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
}

std::string Row::getString(int column) const
{
    // The text is fetched before the length, because fetching it may convert the value to UTF-8
    // and change its byte count.
    const char* text = getText(column);
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

// --- Transaction ---

Transaction::Transaction(Database& database) : database_(&database)
{
    // Fails if a transaction is already open. The destructor does not run then, so the outer
    // transaction is not rolled back by this object.
    database_->exec("BEGIN");
}

namespace
{

// SQLite ends a transaction by itself after some failures (a full disk among them): then nothing is left to
// roll back, and trying would only log a failure.
bool inTransaction(const Database& database)
{
    return database.isOpen() && sqlite3_get_autocommit(database.handle()) == 0;
}

} // namespace

Transaction::~Transaction()
{
    if (database_ != nullptr && inTransaction(*database_))
        execQuietly(*database_, "ROLLBACK");
}

void Transaction::commit()
{
    Database* database = database_;
    // Cleared before the COMMIT, so the destructor does nothing afterwards and a second commit
    // returns at once.
    database_ = nullptr;
    if (database == nullptr)
        return;
    try
    {
        database->exec("COMMIT");
    }
    catch (const Error&)
    {
        // SQLite may keep the transaction open after a failed COMMIT (a full disk): later statements would
        // join it, uncommitted.
        if (inTransaction(*database))
            execQuietly(*database, "ROLLBACK");
        // A failure of the ROLLBACK above is only logged, so the caller gets the error of the
        // COMMIT.
        throw;
    }
}

void Transaction::rollback()
{
    Database* database = database_;
    database_ = nullptr;
    if (database != nullptr)
        database->exec("ROLLBACK");
}

// --- Savepoint ---

Savepoint::Savepoint(Database& database) : database_(&database), number_(takeSavepointNumber())
{
    // Outside a transaction this also starts one. The number makes the name differ from those of
    // enclosing savepoints, so a rollback reaches the intended one.
    database_->exec("SAVEPOINT " + name());
}

Savepoint::~Savepoint()
{
    if (database_ != nullptr && inTransaction(*database_))
    {
        execQuietly(*database_, "ROLLBACK TO SAVEPOINT " + name());
        execQuietly(*database_, "RELEASE SAVEPOINT " + name());
    }
}

void Savepoint::release()
{
    Database* database = database_;
    database_ = nullptr;
    if (database == nullptr)
        return;
    try
    {
        database->exec("RELEASE SAVEPOINT " + name());
    }
    catch (const Error&)
    {
        // The release of an outermost savepoint is a COMMIT, which may fail and leave the transaction open.
        if (inTransaction(*database))
        {
            execQuietly(*database, "ROLLBACK TO SAVEPOINT " + name());
            execQuietly(*database, "RELEASE SAVEPOINT " + name());
        }
        throw;
    }
}

void Savepoint::rollback()
{
    Database* database = database_;
    database_ = nullptr;
    if (database != nullptr)
    {
        database->exec("ROLLBACK TO SAVEPOINT " + name());
        // ROLLBACK TO keeps the savepoint, and an outermost one keeps its transaction open: every later
        // statement would join it, uncommitted. Releasing the rolled-back savepoint ends both.
        database->exec("RELEASE SAVEPOINT " + name());
    }
}

std::string textOr(Database& database, const std::string& sql, int parameter, const std::string& fallback)
{
    try
    {
        Statement query = database.prepare(sql);
        query.bindInt(1, parameter);
        // A missing row or a NULL makes getString throw NullValue, which ends in the fallback just
        // like a database error.
        return query.step().getString(0);
    }
    catch (const std::exception&)
    {
        return fallback;
    }
}

} // namespace SqliteWrap
