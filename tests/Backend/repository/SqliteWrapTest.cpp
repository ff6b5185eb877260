#include "Backend/repository/SqliteWrap.h"
#include "Backend/repository/SqliteErrors.h"
#include "Backend/support/FullDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace SqliteWrap;

namespace
{

class SqliteWrapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("sqlitewrap-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A database with one table t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, value REAL).
    void openWithTable(Database& db)
    {
        db.open(path("t.db"), openReadWriteCreate);
        db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, value REAL);");
    }

    static int count(Database& db)
    {
        Statement query = db.prepare("SELECT COUNT(*) FROM t;");
        return query.step().getInt(0);
    }

    fs::path folder;
};

TEST_F(SqliteWrapTest, OpenFlagsDecideWhetherAFileMayBeCreatedOrWritten)
{
    Database db;
    // A missing file opened read-write fails with exactly the class of "cannot open", and names the path.
    try
    {
        db.open(path("missing.db"), openReadWrite);
        FAIL() << "opened a missing file";
    }
    catch (const ErrorCode<Result::CantOpen>& error)
    {
        EXPECT_EQ(error.code(), 14);
        EXPECT_NE(std::string(error.what()).find("missing.db"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("Database::open"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(path("missing.db")));

    db.open(path("new.db"), openReadWriteCreate);
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(fs::exists(path("new.db")));
    db.exec("CREATE TABLE parent(id INTEGER PRIMARY KEY);"
            "CREATE TABLE child(parent_id INTEGER REFERENCES parent(id));");
    // Foreign keys are enforced on every connection the wrapper opens.
    EXPECT_EQ(db.prepare("PRAGMA foreign_keys;").step().getInt(0), 1);
    EXPECT_THROW(db.exec("INSERT INTO child VALUES (7);"), Code<Result::Constraint>);

    db.open(path("new.db"), openReadOnly);
    EXPECT_THROW(db.exec("INSERT INTO parent VALUES (1);"), ErrorCode<Result::ReadOnly>);
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_NO_THROW(db.close());
}

// Which handlers catch the error that a result code raises.
struct CodeCase
{
    int code;
    std::function<bool()> caughtAsExpected;
};

template <class Expected> bool catches(int code)
{
    try
    {
        checkResult(code, "m", "s", "msg");
    }
    catch (const Expected&)
    {
        return true;
    }
    catch (...)
    {
        return false;
    }
    return false;
}

TEST_F(SqliteWrapTest, EachResultCodeRaisesItsOwnClass)
{
    const CodeCase cases[] = {
        {14, [] { return catches<ErrorCode<Result::CantOpen>>(14); }},
        // Extended codes are their own classes: the primary's class does not catch them, its Code does.
        {270, [] { return !catches<ErrorCode<Result::CantOpen>>(270); }},
        {270, [] { return catches<ErrorCode<Result::CantOpen::NoTempDir, Result::CantOpen>>(270); }},
        {526, [] { return catches<Code<Result::CantOpen::IsDir>>(526); }},
        {1038, [] { return catches<Code<Result::CantOpen>>(1038); }},
        {2067, [] { return catches<ErrorCode<Result::Constraint::Unique, Result::Constraint>>(2067); }},
        {2067, [] { return catches<Code<Result::Constraint>>(2067); }},
        {2067, [] { return !catches<ErrorCode<Result::Constraint>>(2067); }},
        {2067, [] { return !catches<Code<Result::Constraint::ForeignKey>>(2067); }},
        {19, [] { return catches<ErrorCode<Result::Constraint>>(19); }},
        {19, [] { return !catches<Code<Result::Constraint::Unique>>(19); }},
        {261, [] { return catches<ErrorCode<Result::Busy::Recovery, Result::Busy>>(261); }},
        {5, [] { return !catches<Code<Result::Busy::Recovery>>(5); }},
        {6666, [] { return catches<ErrorCode<Result::IoErr::ConvPath, Result::IoErr>>(6666); }},
        {100, [] { return catches<ErrorCode<Result::Row>>(100); }},
        {101, [] { return catches<ErrorCode<Result::Done>>(101); }},
        // A code the table does not know still fails, as the base class with its code.
        {6922, [] { return catches<Error>(6922) && !catches<Code<Result::IoErr>>(6922); }},
        {-3, [] { return catches<Error>(-3); }},
    };
    for (const CodeCase& c : cases)
        EXPECT_TRUE(c.caughtAsExpected()) << "code " << c.code;

    try
    {
        checkResult(6922, "Statement::exec", "SELECT 1;", "odd");
    }
    catch (const Error& error)
    {
        EXPECT_EQ(error.code(), 6922);
        EXPECT_STREQ(error.what(), "Database error in method: Statement::exec with sql: SELECT 1; error no: 6922: odd");
    }
    EXPECT_STREQ(Error().what(), "Unknown");
}

TEST_F(SqliteWrapTest, StatementsBindStepAndReadTypedColumns)
{
    Database db;
    openWithTable(db);
    Statement insert = db.prepare("INSERT INTO t(name, value) VALUES (?, ?);");
    insert.bindText(1, std::string("first")).bindDouble(2, 1.5).exec();
    EXPECT_EQ(db.lastInsertRowId(), 1);
    insert.reset();
    // The text is copied: the temporary is gone before the step.
    insert.bindText(1, std::string(3, 'x') + "\xC3\xA9").bindNull(2).exec();

    Statement query = db.prepare("SELECT id, name, value FROM t ORDER BY id;");
    std::vector<std::string> names;
    for (StepResult step = query.tryStep(); step.hasRow(); step = query.tryStep())
        names.push_back(query.row().getString(1));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "xxx\xC3\xA9"}));

    query.reset();
    Row row = query.step();
    std::int64_t id = 0;
    std::string name;
    row.columns() >> id >> name;
    EXPECT_EQ(id, 1);
    EXPECT_EQ(name, "first");
    EXPECT_DOUBLE_EQ(row.getDouble(2), 1.5);
    EXPECT_EQ(row.get<std::int64_t>(0), 1);

    // A NULL column, a missing column and a step without a row all read as "Null Value".
    Row second = query.step();
    try
    {
        second.getDouble(2);
        FAIL() << "read a NULL";
    }
    catch (const NullValue& error)
    {
        EXPECT_STREQ(error.what(), "Null Value");
    }
    EXPECT_THROW(second.getInt(9), NullValue);
    Row none = db.prepare("SELECT name FROM t WHERE id = 99;").step();
    EXPECT_THROW(none.getString(0), NullValue);
    // NullValue is no database error: handlers of Error let it pass.
    EXPECT_FALSE((std::is_base_of_v<Error, NullValue>));

    Statement bigInt = db.prepare("SELECT ?;");
    bigInt.bindInt64(1, INT64_C(1) << 40);
    EXPECT_EQ(bigInt.step().getInt64(0), INT64_C(1) << 40);
    bigInt.reset();
    bigInt.bindInt(1, -5).step();
    EXPECT_EQ(bigInt.row().getInt64(0), -5);
    bigInt.reset();
    bigInt.bindBool(1, true);
    EXPECT_EQ(bigInt.step().getInt(0), 1);
}

TEST_F(SqliteWrapTest, FailuresRaiseTheirClassWithTheSqlAndSqlitesMessage)
{
    Database db;
    openWithTable(db);
    // A statement that yields a row is not something to exec.
    EXPECT_THROW(db.prepare("SELECT 1;").exec(), ErrorCode<Result::Row>);

    db.exec("INSERT INTO t(name) VALUES ('a');");
    try
    {
        db.prepare("INSERT INTO t(name) VALUES ('a');").exec();
        FAIL() << "duplicate accepted";
    }
    catch (const ErrorCode<Result::Constraint>& error)
    {
        EXPECT_EQ(error.sql(), "INSERT INTO t(name) VALUES ('a');");
        EXPECT_EQ(error.method(), "Statement::exec");
        EXPECT_NE(error.sqliteMessage().find("UNIQUE"), std::string::npos) << error.what();
    }
    EXPECT_THROW(db.prepare("SELEC nonsense;"), ErrorCode<Result::Error>);
    EXPECT_THROW(db.prepare("SELECT ?;").bindInt(3, 1), ErrorCode<Result::Range>);
    EXPECT_THROW(db.exec("INSERT INTO nowhere VALUES (1);"), ErrorCode<Result::Error>);
}

TEST_F(SqliteWrapTest, TransactionsRollBackUnlessCommitted)
{
    Database db;
    openWithTable(db);
    {
        Transaction transaction = db.transaction();
        db.exec("INSERT INTO t(name) VALUES ('dropped');");
    }
    EXPECT_EQ(count(db), 0);
    {
        Transaction transaction = db.transaction();
        db.exec("INSERT INTO t(name) VALUES ('kept');");
        transaction.commit();
        // Detached: the destructor must not roll back or fail.
    }
    EXPECT_EQ(count(db), 1);
    {
        Transaction transaction = db.transaction();
        db.exec("INSERT INTO t(name) VALUES ('undone');");
        transaction.rollback();
        EXPECT_EQ(count(db), 1);
        // After a rollback, a new transaction can begin: nothing is left open.
        Transaction next = db.transaction();
        next.commit();
    }
    // A COMMIT that fails propagates and the destructor does not repeat it.
    Transaction outer = db.transaction();
    outer.commit();
    Transaction dangling(db);
    db.exec("COMMIT");
    EXPECT_THROW(dangling.rollback(), ErrorCode<Result::Error>);
}

TEST_F(SqliteWrapTest, SavepointsAreNumberedAndRollBackUnlessReleased)
{
    Database db;
    openWithTable(db);
    Transaction transaction = db.transaction();
    {
        Savepoint first = db.savepoint();
        Savepoint second = db.savepoint();
        EXPECT_EQ(second.number(), first.number() + 1);
        EXPECT_EQ(first.name(), "num" + std::to_string(first.number()));
        db.exec("INSERT INTO t(name) VALUES ('inner');");
        second.release();
        // The savepoint exists under its name: rolling back to it by that name undoes the insert.
        db.exec("ROLLBACK TO SAVEPOINT " + first.name());
        EXPECT_EQ(count(db), 0);
        db.exec("INSERT INTO t(name) VALUES ('kept');");
        first.release();
    }
    {
        Savepoint undone = db.savepoint();
        db.exec("INSERT INTO t(name) VALUES ('rolled back');");
    }
    EXPECT_EQ(count(db), 1);
    transaction.commit();
    EXPECT_EQ(count(db), 1);
}

TEST_F(SqliteWrapTest, AnOutermostSavepointRolledBackLeavesNoTransactionOpen)
{
    Database db;
    openWithTable(db);
    {
        Savepoint undone = db.savepoint();
        db.exec("INSERT INTO t(name) VALUES ('dropped');");
    }
    Savepoint explicitRollback = db.savepoint();
    db.exec("INSERT INTO t(name) VALUES ('dropped too');");
    explicitRollback.rollback();
    // Back in autocommit mode: a later write is committed at once and a transaction can begin.
    EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0);
    db.exec("INSERT INTO t(name) VALUES ('kept');");
    EXPECT_NO_THROW(db.transaction().commit());
    EXPECT_EQ(count(db), 1);
}

// A COMMIT (or the release of an outermost savepoint) that finds the disk full leaves no transaction open
// that later statements would join uncommitted.
TEST_F(SqliteWrapTest, ACommitThatFindsTheDiskFullLeavesNoTransactionOpen)
{
    Quennix::testing::FullDisk disk;
    Database db;
    openWithTable(db);
    const std::function<void()> ends[] = {
        [&]
        {
            Transaction transaction = db.transaction();
            db.exec("INSERT INTO t(name) VALUES ('not committed');");
            disk.fillDatabase();
            EXPECT_THROW(transaction.commit(), Code<Result::Full>);
        },
        [&]
        {
            Savepoint savepoint = db.savepoint();
            db.exec("INSERT INTO t(name) VALUES ('not released');");
            disk.fillDatabase();
            EXPECT_THROW(savepoint.release(), Code<Result::Full>);
        },
    };
    for (const std::function<void()>& end : ends)
    {
        end();
        disk.free();
        EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0);
        EXPECT_EQ(count(db), 0);
    }
}

TEST(SqliteWrapSavepoint, TheFirstOfAProcessIsNumZero)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the counter starts at 0 there whatever this one has used.
    EXPECT_EXIT(
        {
            Database db;
            db.open(":memory:", openReadWriteCreate);
            Savepoint first = db.savepoint();
            Savepoint second = db.savepoint();
            db.exec("RELEASE SAVEPOINT num1");
            db.exec("RELEASE SAVEPOINT num0");
            std::exit(first.name() == "num0" && second.name() == "num1" ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(SqliteWrapTest, CloseWaitsForAStatementThatAnotherThreadFinishes)
{
    Database db;
    openWithTable(db);
    auto statement = std::make_unique<Statement>(db.prepare("SELECT 1;"));
    statement->step();
    std::thread finisher(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            statement.reset();
        });
    db.close();
    finisher.join();
    EXPECT_FALSE(db.isOpen());
}

TEST_F(SqliteWrapTest, CloseGivesUpOnAForgottenStatementAndFinalizesIt)
{
    Database db;
    openWithTable(db);
    Statement forgotten = db.prepare("SELECT name FROM t;");
    forgotten.tryStep();
    ::testing::internal::CaptureStderr();
    auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(db.close());
    auto waited = std::chrono::steady_clock::now() - started;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(forgotten.isFinalized());
    EXPECT_NE(log.find("SELECT name FROM t;"), std::string::npos) << log;
    // It waited for the bound, not for ever.
    EXPECT_GE(waited, Database::closeRetryCount * Database::closeRetryPause);
    // Using the finalized statement fails cleanly instead of touching a closed connection.
    EXPECT_THROW(forgotten.tryStep(), ErrorCode<Result::Misuse>);
    EXPECT_THROW(forgotten.bindInt(1, 1), ErrorCode<Result::Misuse>);
}

} // namespace
