/*
 * Carries bytes between callers and one communication object that a data thread runs. Incoming
 * bytes go to the registered parser or, in raw-byte mode, to a bounded collector that callers wait
 * on; debug mode also records transfers in a second collector. An error on the data thread is
 * stored and thrown later, on the thread of a caller that needs the link. Operations that change
 * the state hold m_stateMutex throughout, while writes and collector reads do without it.
 */
#include "vexa/core/Connection_Impl.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace vexa
{

Connection_Impl_Common::Connection_Impl_Common(Connection::Type type)
    : m_connectionType(type), m_rawBytes(RAW_BYTES_CAPACITY), m_debugRecords(DEBUG_RECORDS_CAPACITY)
{
}

Connection_Impl_Common::~Connection_Impl_Common()
{
    // The data thread calls back into this object, so it must be joined before the members go. The
    // derived part is already destroyed here, so releaseSetup resolves to the empty base version.
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    disconnectLocked();
}

void Connection_Impl_Common::startDataThread(std::shared_ptr<CommunicationBase> comm)
{
    // The handlers go in before run() starts, so the first bytes received already reach the right
    // one.
    installHandlers(*comm);
    {
        std::lock_guard<std::mutex> lock(m_commMutex);
        m_comm = comm;
    }
    m_ioThread = std::thread([this, comm] { ioThreadFunction(comm); });
    m_connected = true;
}

// What the flags say goes in: the parser (or the raw-byte collector in its place) and the debug recorder.
void Connection_Impl_Common::installHandlers(CommunicationBase& comm)
{
    if (m_rawByteMode)
        comm.setParseFunction([this](DataBuffer& buffer) { collectRawBytes(buffer); });
    else
        comm.setParseFunction(m_parseFunction);
    if (m_debugMode)
        comm.setDebugFunction([this](const Bytes& bytes, bool fromRead) { collectDebugData(bytes, fromRead); });
    else
        comm.clearDebugFunction();
}

void Connection_Impl_Common::ioThreadFunction(std::shared_ptr<CommunicationBase> comm)
{
    // An exception that leaves a thread function ends the process, so link errors are stored for
    // the callers instead.
    try
    {
        comm->run();
    }
    catch (const Error_Connection& e)
    {
        const int32_t code = e.code();
        recordError(e.what(), &code);
    }
    catch (const Error& e)
    {
        recordError(e.what(), nullptr);
    }
}

void Connection_Impl_Common::recordError(const std::string& text, const int32_t* code)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorFlag = true;
    m_errorText = text;
    if (code)
        m_errorCode = *code;
}

// Locks m_errorMutex itself, so callers must have released it first: the mutex is not recursive.
void Connection_Impl_Common::throwStoredError()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    throw Error_Connection(m_errorText, m_errorCode);
}

std::shared_ptr<CommunicationBase> Connection_Impl_Common::currentComm()
{
    std::lock_guard<std::mutex> lock(m_commMutex);
    return m_comm;
}

// The caller gets a reference of its own, so a disconnect on another thread cannot destroy comm in
// the middle of a call.
std::shared_ptr<CommunicationBase> Connection_Impl_Common::liveComm()
{
    std::shared_ptr<CommunicationBase> comm = currentComm();
    bool failed;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        failed = m_errorFlag;
    }
    if (failed || !comm)
        throwStoredError();
    return comm;
}

void Connection_Impl_Common::stopIoThread()
{
    if (!m_ioThread.joinable())
        return;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    // The stop request comes first, or join could wait for ever on a run() that has no reason to
    // return.
    if (comm)
        comm->requestStop();
    m_ioThread.join();
}

void Connection_Impl_Common::disconnect()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    disconnectLocked();
}

void Connection_Impl_Common::disconnectLocked()
{
    {
        // Taking this mutex waits for a direct read in progress, and clearing the flag keeps
        // another from starting on a link about to close.
        std::lock_guard<std::mutex> reading(m_directReadMutex);
        m_paused = false;
    }
    stopIoThread();
    std::shared_ptr<CommunicationBase> comm;
    {
        std::lock_guard<std::mutex> lock(m_commMutex);
        // Swapping into a local puts off the destruction of comm until m_commMutex, a leaf lock,
        // is released.
        comm.swap(m_comm);
    }
    comm.reset(); // closes the link, unless a writer still holds it for a moment
    m_connected = false;
    releaseSetup();
}

void Connection_Impl_Common::reconnect()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    establishConnection();
    std::shared_ptr<CommunicationBase> comm = currentComm();
    if (comm)
        installHandlers(*comm);
    // Cleared last, so a throw from establishConnection leaves the stored error in place.
    std::lock_guard<std::mutex> errorLock(m_errorMutex);
    m_errorFlag = false;
}

// One parser at a time: a second one is refused until unregisterParser. In raw-byte mode the
// parser is only stored, and goes into comm when rawByteMode(false) runs.
void Connection_Impl_Common::registerParser(Connection::ParseFunction parser)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_parseFunction)
        throw Error_Connection("The Connection is already in use.");
    std::shared_ptr<CommunicationBase> comm = currentComm();
    if (!comm)
        throw Error_Connection();
    m_parseFunction = std::move(parser);
    if (!m_rawByteMode)
        comm->setParseFunction(m_parseFunction);
}

void Connection_Impl_Common::unregisterParser()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_parseFunction = nullptr;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    // Under comm's mutex: once this returns, the old parser runs no more.
    if (!m_rawByteMode && comm)
        comm->setParseFunction(nullptr);
}

void Connection_Impl_Common::throwIfError()
{
    bool failed;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        failed = m_errorFlag;
    }
    if (failed)
        throwStoredError();
}

void Connection_Impl_Common::write(const Bytes& bytes)
{
    std::shared_ptr<CommunicationBase> comm = liveComm();
    // A failed write marks the whole link as failed, so later calls through liveComm throw too;
    // this caller gets the original exception.
    try
    {
        comm->write(bytes);
    }
    catch (const Error_Connection& e)
    {
        const int32_t code = e.code();
        recordError(e.what(), &code);
        throw;
    }
}

void Connection_Impl_Common::write(const ByteStream& bytes)
{
    write(bytes.data());
}

void Connection_Impl_Common::drainOutput()
{
    // The temporary shared_ptr lives until the end of the statement and so keeps comm alive during
    // the call. The three functions below rely on this too.
    liveComm()->drainOutput();
}

void Connection_Impl_Common::clearBuffer()
{
    liveComm()->clearBuffer();
}

uint32_t Connection_Impl_Common::byteReadPos()
{
    return liveComm()->readPosition();
}

uint32_t Connection_Impl_Common::byteAppendPos()
{
    return liveComm()->appendPosition();
}

void Connection_Impl_Common::rawByteMode(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (on == m_rawByteMode)
        return;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    if (!m_connected || !comm)
        throw Error_Connection("Connection has been disconnected.");
    if (on)
        comm->setParseFunction([this](DataBuffer& buffer) { collectRawBytes(buffer); });
    else
        comm->setParseFunction(m_parseFunction);
    // Changed last, so a throw above leaves the flag in step with the installed handler.
    m_rawByteMode = on;
}

void Connection_Impl_Common::debugMode(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (on == m_debugMode)
        return;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    if (!m_connected || !comm)
        throw Error_Connection("Connection has been disconnected.");
    if (on)
        comm->setDebugFunction([this](const Bytes& bytes, bool fromRead) { collectDebugData(bytes, fromRead); });
    else
        comm->clearDebugFunction();
    m_debugMode = on;
}

void Connection_Impl_Common::collectRawBytes(DataBuffer& buffer)
{
    std::lock_guard<std::mutex> lock(m_rawBytesMutex);
    while (buffer.moreToRead())
        m_rawBytes.push_back(buffer.read_uint8()); // a full collector drops its oldest byte
    m_rawBytesArrived.notify_one();
}

void Connection_Impl_Common::collectDebugData(const Bytes& bytes, bool fromRead)
{
    std::lock_guard<std::mutex> lock(m_debugDataMutex);
    // A full collector drops its oldest record here as well.
    m_debugRecords.push_back(ConnectionDebugData{fromRead, Timestamp(), bytes});
    m_debugDataArrived.notify_one();
}

void Connection_Impl_Common::pauseDataThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_paused)
        return;
    std::shared_ptr<CommunicationBase> comm = liveComm();
    if (!m_rawByteMode)
        throw Error_Connection("Only a connection in raw-byte mode can pause its data thread.");
    if (!comm->readsDirectly())
        throw Error_Connection("This connection cannot pause its data thread.");
    // Held across the join and the flag change, and m_paused turns true only after the join, so no
    // direct read starts while the data thread may still be reading.
    std::lock_guard<std::mutex> reading(m_directReadMutex);
    stopIoThread();
    m_paused = true;
}

void Connection_Impl_Common::resumeDataThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    std::lock_guard<std::mutex> reading(m_directReadMutex);
    if (!m_paused)
        return;
    m_paused = false;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    {
        std::lock_guard<std::mutex> errorLock(m_errorMutex);
        // A link that failed while paused leaves the paused state but gets no new thread; the
        // stored error remains for the next caller.
        if (m_errorFlag || !comm)
            return;
    }
    try
    {
        m_ioThread = std::thread([this, comm] { ioThreadFunction(comm); });
    }
    catch (const std::system_error& e)
    {
        recordError(e.what(), nullptr);
    }
}

bool Connection_Impl_Common::readWhilePaused(std::chrono::steady_clock::time_point deadline)
{
    // Short slices, so that a resume or disconnect from another thread waits little.
    constexpr std::chrono::milliseconds longestSlice(100);
    std::lock_guard<std::mutex> reading(m_directReadMutex);
    if (!m_paused)
        return false;
    std::shared_ptr<CommunicationBase> comm = currentComm();
    {
        std::lock_guard<std::mutex> errorLock(m_errorMutex);
        if (m_errorFlag || !comm)
            return false;
    }
    // Rounded up, so that 0.4 ms left becomes one 1 ms read and not a string of zero-length ones.
    // The clamp then turns 250 ms into 100 ms, and a deadline already past into 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    try
    {
        comm->readDirectly(std::clamp(left, std::chrono::milliseconds(0), longestSlice));
    }
    catch (const Error_Connection& e)
    {
        const int32_t code = e.code();
        recordError(e.what(), &code);
        return false;
    }
    return true;
}

void Connection_Impl_Common::awaitRawBytes(std::unique_lock<std::mutex>& lock,
                                           std::chrono::steady_clock::time_point deadline,
                                           const std::function<bool()>& enough)
{
    // The condition is tested before the clock and with the lock held, so bytes already collected
    // count even with a timeout of 0, and one last look is taken after the deadline.
    while (!enough() && std::chrono::steady_clock::now() < deadline)
    {
        if (m_paused)
        {
            // m_directReadMutex comes before m_rawBytesMutex in the lock order, and
            // collectRawBytes needs the latter to store what is read, so it is released here.
            lock.unlock();
            const bool read = readWhilePaused(deadline);
            lock.lock();
            if (read)
                continue;
        }
        m_rawBytesArrived.wait_until(lock, deadline);
    }
}

Bytes Connection_Impl_Common::getRawBytes(uint32_t timeout, uint32_t maximumBytes, uint32_t minimumBytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock<std::mutex> lock(m_rawBytesMutex);
    // A minimum of 0 still waits for one byte. At the deadline the call returns what is there,
    // even if that is less than the minimum.
    awaitRawBytes(lock, deadline, [&] { return !m_rawBytes.empty() && m_rawBytes.size() >= minimumBytes; });

    size_t count = m_rawBytes.size();
    // With 10 bytes collected and a maximum of 4, 4 are returned and 6 stay for the next call; a
    // maximum of 0 means no limit.
    if (maximumBytes != 0 && maximumBytes < count)
        count = maximumBytes;
    Bytes result(m_rawBytes.begin(), m_rawBytes.begin() + static_cast<std::ptrdiff_t>(count));
    m_rawBytes.rerase(m_rawBytes.begin(), m_rawBytes.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
}

Bytes Connection_Impl_Common::getRawBytesWithPattern(const uint8_t* pattern, size_t length, uint32_t timeout)
{
    if (length == 0)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock<std::mutex> lock(m_rawBytesMutex);
    auto found = m_rawBytes.end();
    awaitRawBytes(lock, deadline,
                  [&]
                  {
                      // Searched afresh at each test, because the collector may have changed while
                      // unlocked. The lock is not released after the last test, so the iterator is
                      // still valid below.
                      found = std::search(m_rawBytes.begin(), m_rawBytes.end(), pattern, pattern + length);
                      return found != m_rawBytes.end();
                  });
    // Without a match nothing is removed, so the bytes stay for a later call.
    if (found == m_rawBytes.end())
        return {};
    // Bytes before the match are returned with it: in 01 02 AA BB 03 the pattern AA BB is found at
    // index 2, so count is 2 + 2 = 4 and 03 stays.
    const size_t count = static_cast<size_t>(found - m_rawBytes.begin()) + length;
    Bytes result(m_rawBytes.begin(), m_rawBytes.begin() + static_cast<std::ptrdiff_t>(count));
    m_rawBytes.rerase(m_rawBytes.begin(), m_rawBytes.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
}

std::vector<ConnectionDebugData> Connection_Impl_Common::getDebugData(uint32_t timeout)
{
    std::unique_lock<std::mutex> lock(m_debugDataMutex);
    // A single wait, not a loop: a wake or the timeout ends it, and the result may be empty.
    if (m_debugRecords.empty() && timeout > 0)
        m_debugDataArrived.wait_for(lock, std::chrono::milliseconds(timeout));
    std::vector<ConnectionDebugData> records(m_debugRecords.begin(), m_debugRecords.end());
    m_debugRecords.clear();
    return records;
}

} // namespace vexa
