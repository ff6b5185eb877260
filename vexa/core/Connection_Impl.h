// The implementation every link kind shares: parser registration, raw-byte and debug modes with their
// collectors, the data thread, and the error that ended it.
//
// States and the operation behind each move:
//   connected        establishConnection (by the constructor of each link kind, or reconnect)
//   failed           the data thread ended with an error (ioThreadFunction); link useless until
//                    disconnect + reconnect; byte operations throw the stored error
//   disconnected     disconnect: data thread stopped and joined, comm destroyed
//   paused           pauseDataThread: data thread stopped and joined, raw bytes read by their readers;
//                    resumeDataThread, disconnect or a failure leave it
//
// Locks, in order: m_stateMutex (callers only; the data thread never takes it), m_directReadMutex,
// comm's own locks (Communication.h), then m_rawBytesMutex or m_debugDataMutex. m_commMutex and
// m_errorMutex are leaves: nothing else is taken while they are held.
#pragma once

#include "vexa/core/Communication.h"
#include "vexa/core/Connection_Impl_Base.h"

#include <boost/asio/io_context.hpp>
#include <boost/circular_buffer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexa
{

class Connection_Impl_Common : public Connection_Impl_Base
{
public:
    static constexpr size_t RAW_BYTES_CAPACITY = 1024000;
    static constexpr size_t DEBUG_RECORDS_CAPACITY = 5000;

    ~Connection_Impl_Common() override;

    std::string port() override { return ""; }
    Connection::Type type() override { return m_connectionType; }
    void disconnect() override;
    void reconnect() override;
    void registerParser(Connection::ParseFunction parser) override;
    void unregisterParser() override;
    void throwIfError() override;
    void write(const Bytes& bytes) override;
    void write(const ByteStream& bytes) override;
    void drainOutput() override;
    void clearBuffer() override;
    uint32_t byteReadPos() override;
    uint32_t byteAppendPos() override;
    bool isRawByteMode() override { return m_rawByteMode; }
    void rawByteMode(bool on) override;
    Bytes getRawBytes(uint32_t timeout, uint32_t maximumBytes, uint32_t minimumBytes) override;
    Bytes getRawBytesWithPattern(const uint8_t* pattern, size_t length, uint32_t timeout) override;
    void pauseDataThread() override;
    void resumeDataThread() override;
    bool isDebugMode() override { return m_debugMode; }
    void debugMode(bool on) override;
    std::vector<ConnectionDebugData> getDebugData(uint32_t timeout) override;
    void updateBaudRate(uint32_t) override {}

protected:
    explicit Connection_Impl_Common(Connection::Type type);

    bool connected() const { return m_connected; }
    // The end of every successful establishConnection: comm takes over the link, the data thread starts.
    void startDataThread(std::shared_ptr<CommunicationBase> comm);
    // Drops whatever a failed or finished set-up left behind (the link kind's stream and I/O context).
    virtual void releaseSetup() {}
    // Callers of establishConnection hold it; derived classes may take it too (it is recursive).
    std::recursive_mutex m_stateMutex;

private:
    void ioThreadFunction(std::shared_ptr<CommunicationBase> comm);
    void stopIoThread();
    void disconnectLocked();
    void installHandlers(CommunicationBase& comm);
    std::shared_ptr<CommunicationBase> currentComm();
    // comm, or the stored error when there is none or the data thread failed.
    std::shared_ptr<CommunicationBase> liveComm();
    [[noreturn]] void throwStoredError();
    void recordError(const std::string& text, const int32_t* code);

    // With m_rawBytesMutex held by `lock`: waits until `enough` holds or the deadline passes, reading on
    // this thread while paused.
    void awaitRawBytes(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& enough);
    // One direct read while paused; false when not paused (any more) or the link failed.
    bool readWhilePaused(std::chrono::steady_clock::time_point deadline);

    void collectRawBytes(DataBuffer& buffer);
    void collectDebugData(const Bytes& bytes, bool fromRead);

    const Connection::Type m_connectionType;

    std::mutex m_commMutex;
    std::shared_ptr<CommunicationBase> m_comm;
    std::thread m_ioThread;
    std::atomic<bool> m_connected{false};
    Connection::ParseFunction m_parseFunction;
    std::atomic<bool> m_rawByteMode{false};
    std::atomic<bool> m_debugMode{false};
    // Set and cleared under m_stateMutex and m_directReadMutex; a direct read holds the latter.
    std::atomic<bool> m_paused{false};
    std::mutex m_directReadMutex;

    std::mutex m_errorMutex;
    bool m_errorFlag = false;
    int32_t m_errorCode = 0;
    std::string m_errorText;

    std::mutex m_rawBytesMutex;
    std::condition_variable m_rawBytesArrived;
    boost::circular_buffer_space_optimized<uint8_t> m_rawBytes;

    std::mutex m_debugDataMutex;
    std::condition_variable m_debugDataArrived;
    boost::circular_buffer_space_optimized<ConnectionDebugData> m_debugRecords;
};

// One link kind over a Boost stream type: holds the I/O context and stream while the link is set up.
template <typename Stream> class Connection_Impl : public Connection_Impl_Common
{
protected:
    using Connection_Impl_Common::Connection_Impl_Common;

    // Hands the set-up I/O context and stream to a new communication object and starts the data thread.
    void startCommunication()
    {
        startDataThread(std::make_shared<BoostCommunication<Stream>>(std::move(m_ioContext), std::move(m_stream)));
    }

    void releaseSetup() override
    {
        m_stream.reset();
        m_ioContext.reset();
    }

    std::unique_ptr<boost::asio::io_context> m_ioContext;
    std::unique_ptr<Stream> m_stream;
};

} // namespace vexa
