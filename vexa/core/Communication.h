// The live side of a connection: the stream, its I/O context, the receive buffer, and the data thread's
// body, which keeps one read outstanding and hands every batch of received bytes to the installed parse
// and debug functions.
//
// Locks: m_mutex (recursive) guards the functions and the buffer positions while a batch is processed,
// and may be held while a parse function calls back into this object. m_writeMutex keeps whole writes
// from interleaving. m_debugFunctionMutex lets a writer read the debug function without m_mutex.
// Order: m_writeMutex, then m_mutex, then m_debugFunctionMutex; then the connection's collector mutexes.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vexa
{

class CommunicationBase
{
public:
    static constexpr uint32_t RECEIVE_BUFFER_SIZE = 1024000;

    using ParseFunction = std::function<void(DataBuffer&)>;
    using DebugFunction = std::function<void(const Bytes&, bool fromRead)>;

    CommunicationBase();
    virtual ~CommunicationBase() = default;

    // Body of the data thread; returns after a stop request, throws what ended it otherwise.
    virtual void run() = 0;
    // Asks the data thread to end; it ends without recording an error.
    virtual void requestStop() = 0;
    // Whole bytes on the caller's thread; failures become Error_Connection with code -1.
    void write(const Bytes& bytes);
    // Waits until written bytes have left the device; nothing to wait for on most streams.
    virtual void drainOutput() {}
    // Whether readDirectly works: streams whose writes do not need the data thread.
    virtual bool readsDirectly() const { return false; }
    // Only while the data thread is stopped: does the data thread's work on the caller's thread until
    // one batch of received bytes went to the parse and debug functions (true) or timeout passed (false).
    // Throws the failure that would have ended the data thread.
    virtual bool readDirectly(std::chrono::milliseconds) { return false; }

    void clearBuffer();
    void setParseFunction(ParseFunction parser);
    void setDebugFunction(DebugFunction recorder);
    void clearDebugFunction();
    uint32_t readPosition();
    // Safe from any thread without the mutex.
    uint32_t appendPosition() const { return m_receiveBuffer.appendPosition(); }

protected:
    struct ReadTarget
    {
        uint8_t* data;
        uint32_t size;
        uint32_t start; // the append position the target begins at
    };
    // Where the next read may put its bytes; never empty (a full buffer is emptied first).
    ReadTarget readTarget();
    // Steps after a read that brought count bytes into the target.
    void received(const ReadTarget& target, uint32_t count);
    virtual void writeToStream(const Bytes& bytes) = 0;

private:
    std::recursive_mutex m_mutex;
    std::mutex m_writeMutex;
    std::mutex m_debugFunctionMutex;
    DataBuffer m_receiveBuffer;
    ParseFunction m_parseFunction;
    DebugFunction m_debugFunction;
};

// How a stream kind writes all its bytes, on the caller's thread while the data thread has a read
// pending. The default suits descriptor-backed streams (serial ports, TCP sockets); a stream kind that
// allows no concurrent read and write from two threads specialises it (for example by running the
// write on the stream's executor and waiting for it, or directly when already on the data thread).
template <typename Stream> struct StreamIo
{
    static void writeAll(Stream& stream, const Bytes& bytes);
};

// Writes through the descriptor itself, so a write on a caller's thread never touches the state that
// the data thread's pending read uses.
void writeAllToDescriptor(int descriptor, const Bytes& bytes);
// tcdrain on a terminal; returns at once for any other descriptor.
void drainDescriptor(int descriptor);

template <typename Stream> void StreamIo<Stream>::writeAll(Stream& stream, const Bytes& bytes)
{
    writeAllToDescriptor(stream.native_handle(), bytes);
}

template <typename Stream>
concept DescriptorStream = requires(Stream& s) {
                               {
                                   s.native_handle()
                                   } -> std::convertible_to<int>;
                           };

template <typename Stream> class BoostCommunication : public CommunicationBase
{
public:
    BoostCommunication(std::unique_ptr<boost::asio::io_context> ioContext, std::unique_ptr<Stream> stream)
        : m_ioContext(std::move(ioContext)), m_stream(std::move(stream))
    {
    }

    ~BoostCommunication() override
    {
        // The stream goes before the context it was made on.
        m_stream.reset();
        m_ioContext.reset();
    }

    void run() override
    {
        m_ioContext->restart();
        // A read left pending by a stop is still registered and goes on.
        if (!m_reading)
            startRead();
        try
        {
            m_ioContext->run();
        }
        catch (const Error_Connection& e)
        {
            if (e.code() != -1)
                throw;
        }
    }

    void requestStop() override
    {
        boost::asio::post(*m_ioContext, [] { throw Error_Connection("Stopping Data Thread.", -1); });
    }

    Stream& stream() { return *m_stream; }

    void drainOutput() override
    {
        if constexpr (DescriptorStream<Stream>)
            drainDescriptor(m_stream->native_handle());
    }

    bool readsDirectly() const override { return DescriptorStream<Stream>; }

    bool readDirectly(std::chrono::milliseconds timeout) override
    {
        if constexpr (!DescriptorStream<Stream>)
            return false;
        // A read that completed before the stop is delivered first: the order of the bytes holds.
        try
        {
            return m_ioContext->run_one_for(timeout) > 0;
        }
        catch (const Error_Connection& e)
        {
            if (e.code() != -1)
                throw;
            return false;
        }
    }

protected:
    void writeToStream(const Bytes& bytes) override { StreamIo<Stream>::writeAll(*m_stream, bytes); }

private:
    void startRead()
    {
        m_reading = true;
        const ReadTarget target = readTarget();
        m_stream->async_read_some(boost::asio::buffer(target.data, target.size),
                                  [this, target](const boost::system::error_code& error, std::size_t count)
                                  { readHandler(target, error, count); });
    }

    void readHandler(const ReadTarget& target, const boost::system::error_code& error, std::size_t count)
    {
        m_reading = false;
        if (error)
            throw Error_Connection(error.message(), error.value());
        if (count > 0)
            received(target, static_cast<uint32_t>(count));
        startRead();
    }

    std::unique_ptr<boost::asio::io_context> m_ioContext;
    std::unique_ptr<Stream> m_stream;
    // Whether a read is registered; touched only by the thread running the I/O context.
    bool m_reading = false;
};

} // namespace vexa
