// Exceptions of the SQLite wrapper: one class per SQLite result code, so that callers catch exactly the
// failures they can handle (a missing file when opening, a broken constraint when inserting).
//
// Every class derives from SqliteWrap::Error. A primary code's class also derives from Code<primary tag>;
// an extended code's class derives from Code<primary tag> and Code<extended tag>. A handler of
// Code<Result::Constraint> therefore catches 19 and every extended constraint code, while a handler of
// ErrorCode<Result::Constraint> catches only 19.
#pragma once

#include <stdexcept>
#include <string>

namespace SqliteWrap
{

// Base of every database failure. Carries where it happened (method, SQL text) and SQLite's code and message.
class Error : public std::runtime_error
{
public:
    // A plain error with the text "Unknown" and code 0.
    Error();
    Error(std::string method, std::string sql, int code, std::string sqliteMessage);
    Error(const Error&) = default;
    ~Error() override;

    // Plain errors answer their message; others "Database error in method: M with sql: S error no: N: message".
    const char* what() const noexcept override;

    const std::string& method() const { return method_; }
    const std::string& sql() const { return sql_; }
    int code() const { return code_; }
    const std::string& sqliteMessage() const { return sqliteMessage_; }

private:
    bool plain_ = true;
    std::string method_;
    std::string sql_;
    int code_ = 0;
    std::string sqliteMessage_;
    std::string text_;
};

// Reading a NULL column. Deliberately not an Error: handlers of database failures let it pass.
class NullValue : public std::out_of_range
{
public:
    NullValue() : std::out_of_range("Null Value") {}
};

// One empty tag per result code; an extended code's tag is nested in its primary code's tag.
struct Result
{
    class Ok
    {
    };
    class Error
    {
    };
    class Internal
    {
    };
    class Perm
    {
    };
    class Abort
    {
    public:
        class Rollback
        {
        };
    };
    class Busy
    {
    public:
        class Recovery
        {
        };
        class Snapshot
        {
        };
    };
    class Locked
    {
    public:
        class SharedCache
        {
        };
    };
    class NoMem
    {
    };
    class ReadOnly
    {
    public:
        class Recovery
        {
        };
        class CantLock
        {
        };
        class Rollback
        {
        };
        class DBMoved
        {
        };
    };
    class Interrupt
    {
    };
    class IoErr
    {
    public:
        class Read
        {
        };
        class ShortRead
        {
        };
        class Write
        {
        };
        class Fsync
        {
        };
        class DirFsync
        {
        };
        class Truncate
        {
        };
        class Fstat
        {
        };
        class Unlock
        {
        };
        class Rdlock
        {
        };
        class Delete
        {
        };
        class Blocked
        {
        };
        class NoMem
        {
        };
        class Access
        {
        };
        class CheckReservedLock
        {
        };
        class Lock
        {
        };
        class Close
        {
        };
        class DirClose
        {
        };
        class ShmOpen
        {
        };
        class ShmSize
        {
        };
        class ShmLock
        {
        };
        class ShmMap
        {
        };
        class Seek
        {
        };
        class DeleteNoEnt
        {
        };
        class MMap
        {
        };
        class GetTempPath
        {
        };
        class ConvPath
        {
        };
    };
    class Corrupt
    {
    public:
        class VirtualTable
        {
        };
    };
    class NotFound
    {
    };
    class Full
    {
    };
    class CantOpen
    {
    public:
        class NoTempDir
        {
        };
        class IsDir
        {
        };
        class FullPath
        {
        };
        class ConvPath
        {
        };
    };
    class Protocol
    {
    };
    class Empty
    {
    };
    class Schema
    {
    };
    class TooBig
    {
    };
    class Constraint
    {
    public:
        class Check
        {
        };
        class CommitHook
        {
        };
        class ForeignKey
        {
        };
        class Function
        {
        };
        class NotNull
        {
        };
        class PrimaryKey
        {
        };
        class Trigger
        {
        };
        class Unique
        {
        };
        class VirtualTable
        {
        };
        class RowId
        {
        };
    };
    class Mismatch
    {
    };
    class Misuse
    {
    };
    class NoLfs
    {
    };
    class Auth
    {
    public:
        class User
        {
        };
    };
    class Format
    {
    };
    class Range
    {
    };
    class NotADb
    {
    };
    class Notice
    {
    public:
        class RecoverWal
        {
        };
        class RecoverRollback
        {
        };
    };
    class Warning
    {
    public:
        class AutoIndex
        {
        };
    };
    class Row
    {
    };
    class Done
    {
    };
};

// Empty base that lets a handler catch every error of one tag.
template <class Tag> class Code
{
};

// The error of one result code: ErrorCode<Primary> or ErrorCode<Extended, Primary>.
template <class Tag, class Primary = void> class ErrorCode : public Error, public Code<Primary>, public Code<Tag>
{
public:
    explicit ErrorCode(const Error& details) : Error(details) {}
    ErrorCode(const ErrorCode&) = default;
};

template <class Tag> class ErrorCode<Tag, void> : public Error, public Code<Tag>
{
public:
    explicit ErrorCode(const Error& details) : Error(details) {}
    ErrorCode(const ErrorCode&) = default;
};

// Raises the class of the result code with the given details. A code outside the table raises the base
// Error with that code, so that no failure passes as success.
[[noreturn]] void checkResult(int code, const std::string& method, const std::string& sql,
                              const std::string& sqliteMessage);

} // namespace SqliteWrap
