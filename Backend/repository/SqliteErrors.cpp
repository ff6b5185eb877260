/*
 * Turns a SQLite result code into a C++ exception whose type depends on the code. checkResult
 * packs the method, the SQL, the code and the message into an Error, looks the code up in a static
 * table and calls the function found there, which throws the matching ErrorCode class built from
 * that Error. The lookup happens at run time, while each exception type is fixed at compile time
 * by one raiseAs instantiation.
 */
#include "Backend/repository/SqliteErrors.h"

#include <unordered_map>

namespace SqliteWrap
{

// plain_ keeps its default of true, which makes what answer the text alone.
Error::Error() : std::runtime_error("Unknown"), text_("Unknown") {}

Error::Error(std::string method, std::string sql, int code, std::string sqliteMessage)
    : std::runtime_error("Database error"), plain_(false), method_(std::move(method)), sql_(std::move(sql)),
      code_(code), sqliteMessage_(std::move(sqliteMessage))
{
    // Built from the members because the parameters have been moved from. Code 19 in
    // Statement::exec gives "Database error in method: Statement::exec with sql: ... error no:
    // 19", followed by a colon and SQLite's message if there is one.
    text_ = "Database error in method: " + method_ + " with sql: " + sql_ + " error no: " + std::to_string(code_);
    if (!sqliteMessage_.empty())
        text_ += ": " + sqliteMessage_;
}

Error::~Error() = default;

const char* Error::what() const noexcept
{
    // The text was composed in the constructor, so nothing is allocated here and noexcept holds.
    // The pointer is valid only as long as this exception object.
    if (plain_)
        return text_.empty() ? "Unknown exception" : text_.c_str();
    return text_.c_str();
}

namespace
{

using Raiser = void (*)(const Error&);

// Each instantiation is an ordinary function that fits the Raiser pointer type. With Primary left
// at void, the partial specialization of ErrorCode is chosen, which has a single Code base; with
// both tags given, the exception can be caught by either one.
template <class Tag, class Primary = void> [[noreturn]] void raiseAs(const Error& details)
{
    throw ErrorCode<Tag, Primary>(details);
}

using R = Result;

// SQLite's result codes; an extended code is its primary code plus 256 times its ordinal.
const std::unordered_map<int, Raiser>& raisers()
{
    // The low byte of an extended code is its primary code: 2067 is 8 * 256 + 19, so Unique is
    // paired with Constraint. The second tag must be that primary's, or handlers of the primary
    // miss the error. The entries 0, 100 and 101 are raised like the others, so callers must sort
    // out success before they call checkResult.
    static const std::unordered_map<int, Raiser> table{
        {0, raiseAs<R::Ok>},
        {1, raiseAs<R::Error>},
        {2, raiseAs<R::Internal>},
        {3, raiseAs<R::Perm>},
        {4, raiseAs<R::Abort>},
        {516, raiseAs<R::Abort::Rollback, R::Abort>},
        {5, raiseAs<R::Busy>},
        {261, raiseAs<R::Busy::Recovery, R::Busy>},
        {517, raiseAs<R::Busy::Snapshot, R::Busy>},
        {6, raiseAs<R::Locked>},
        {262, raiseAs<R::Locked::SharedCache, R::Locked>},
        {7, raiseAs<R::NoMem>},
        {8, raiseAs<R::ReadOnly>},
        {264, raiseAs<R::ReadOnly::Recovery, R::ReadOnly>},
        {520, raiseAs<R::ReadOnly::CantLock, R::ReadOnly>},
        {776, raiseAs<R::ReadOnly::Rollback, R::ReadOnly>},
        {1032, raiseAs<R::ReadOnly::DBMoved, R::ReadOnly>},
        {9, raiseAs<R::Interrupt>},
        {10, raiseAs<R::IoErr>},
        {266, raiseAs<R::IoErr::Read, R::IoErr>},
        {522, raiseAs<R::IoErr::ShortRead, R::IoErr>},
        {778, raiseAs<R::IoErr::Write, R::IoErr>},
        {1034, raiseAs<R::IoErr::Fsync, R::IoErr>},
        {1290, raiseAs<R::IoErr::DirFsync, R::IoErr>},
        {1546, raiseAs<R::IoErr::Truncate, R::IoErr>},
        {1802, raiseAs<R::IoErr::Fstat, R::IoErr>},
        {2058, raiseAs<R::IoErr::Unlock, R::IoErr>},
        {2314, raiseAs<R::IoErr::Rdlock, R::IoErr>},
        {2570, raiseAs<R::IoErr::Delete, R::IoErr>},
        {2826, raiseAs<R::IoErr::Blocked, R::IoErr>},
        {3082, raiseAs<R::IoErr::NoMem, R::IoErr>},
        {3338, raiseAs<R::IoErr::Access, R::IoErr>},
        {3594, raiseAs<R::IoErr::CheckReservedLock, R::IoErr>},
        {3850, raiseAs<R::IoErr::Lock, R::IoErr>},
        {4106, raiseAs<R::IoErr::Close, R::IoErr>},
        {4362, raiseAs<R::IoErr::DirClose, R::IoErr>},
        {4618, raiseAs<R::IoErr::ShmOpen, R::IoErr>},
        {4874, raiseAs<R::IoErr::ShmSize, R::IoErr>},
        {5130, raiseAs<R::IoErr::ShmLock, R::IoErr>},
        {5386, raiseAs<R::IoErr::ShmMap, R::IoErr>},
        {5642, raiseAs<R::IoErr::Seek, R::IoErr>},
        {5898, raiseAs<R::IoErr::DeleteNoEnt, R::IoErr>},
        {6154, raiseAs<R::IoErr::MMap, R::IoErr>},
        {6410, raiseAs<R::IoErr::GetTempPath, R::IoErr>},
        {6666, raiseAs<R::IoErr::ConvPath, R::IoErr>},
        {11, raiseAs<R::Corrupt>},
        {267, raiseAs<R::Corrupt::VirtualTable, R::Corrupt>},
        {12, raiseAs<R::NotFound>},
        {13, raiseAs<R::Full>},
        {14, raiseAs<R::CantOpen>},
        {270, raiseAs<R::CantOpen::NoTempDir, R::CantOpen>},
        {526, raiseAs<R::CantOpen::IsDir, R::CantOpen>},
        {782, raiseAs<R::CantOpen::FullPath, R::CantOpen>},
        {1038, raiseAs<R::CantOpen::ConvPath, R::CantOpen>},
        {15, raiseAs<R::Protocol>},
        {16, raiseAs<R::Empty>},
        {17, raiseAs<R::Schema>},
        {18, raiseAs<R::TooBig>},
        {19, raiseAs<R::Constraint>},
        {275, raiseAs<R::Constraint::Check, R::Constraint>},
        {531, raiseAs<R::Constraint::CommitHook, R::Constraint>},
        {787, raiseAs<R::Constraint::ForeignKey, R::Constraint>},
        {1043, raiseAs<R::Constraint::Function, R::Constraint>},
        {1299, raiseAs<R::Constraint::NotNull, R::Constraint>},
        {1555, raiseAs<R::Constraint::PrimaryKey, R::Constraint>},
        {1811, raiseAs<R::Constraint::Trigger, R::Constraint>},
        {2067, raiseAs<R::Constraint::Unique, R::Constraint>},
        {2323, raiseAs<R::Constraint::VirtualTable, R::Constraint>},
        {2579, raiseAs<R::Constraint::RowId, R::Constraint>},
        {20, raiseAs<R::Mismatch>},
        {21, raiseAs<R::Misuse>},
        {22, raiseAs<R::NoLfs>},
        {23, raiseAs<R::Auth>},
        {279, raiseAs<R::Auth::User, R::Auth>},
        {24, raiseAs<R::Format>},
        {25, raiseAs<R::Range>},
        {26, raiseAs<R::NotADb>},
        {27, raiseAs<R::Notice>},
        {283, raiseAs<R::Notice::RecoverWal, R::Notice>},
        {539, raiseAs<R::Notice::RecoverRollback, R::Notice>},
        {28, raiseAs<R::Warning>},
        {284, raiseAs<R::Warning::AutoIndex, R::Warning>},
        {100, raiseAs<R::Row>},
        {101, raiseAs<R::Done>},
    };
    return table;
}

} // namespace

void checkResult(int code, const std::string& method, const std::string& sql, const std::string& sqliteMessage)
{
    Error details(method, sql, code, sqliteMessage);
    // The match is exact: an extended code without an entry does not fall back to its primary
    // code.
    auto found = raisers().find(code);
    if (found != raisers().end())
        found->second(details);
    throw details;
}

} // namespace SqliteWrap
