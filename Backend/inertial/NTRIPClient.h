// The NTRIP 2.0 client of an inertial device: it lists a caster's RTCM mountpoints, and it runs one
// correction session at a time, which forwards a mountpoint's stream unchanged to a host serial port that
// leads to the device's correction input and sends the NMEA sentences the device writes there back to
// the caster.
//
// Session states (the owner reports 7 as receiving, any state but 0 as active):
//
//   0 idle --start--> 1 start requested --worker: resolve--> 2 resolving --resolved--> 4 connecting
//     --connected--> 5 connected --worker: request written--> 6 request sent --worker: header 200-->
//     7 receiving
//   any state --stop, a failure, a time-out--> 8 closing --worker: socket and port closed--> 0
//
// `start` on a running session stops it first (its port is closed before the new one opens). Nothing
// restarts a session by itself. Every failure names itself in the status text with the error flag set, and
// counts in `Snapshot::failures`, which no status read resets: the owner tells the user of each end from it. A
// caster that sends nothing for the silence limit while receiving is only reported (`Snapshot::silent`); the
// session goes on. A sourcetable request is a connection of its own and leaves the session's status alone.
//
// Threads: the worker ("Quennix: NTRIP client") runs one step of the state machine every cycle and then
// calls the status callback; the I/O thread runs the asynchronous resolve and connect. Both are created by
// the first `start` or `requestSourcetable` and end with `shutdown` or the destructor.
//
// Invariants:
//   1. The lock guards the shared state (state, settings, status, pause, serial port, receive times and
//      the session number); it is never held while waiting for the caster, the resolver or a port, so
//      `start`, `stop`, the pause calls and `snapshot` return at once whatever the caster does.
//   2. The socket, the response header, the chunk decoder and the NMEA text belong to the worker alone.
//      Each `start` and `stop` begins a new session number; the worker drops what it holds of an older
//      session, and completions and step results of an older session are ignored.
//   3. Every wait has a limit: resolve and connect (5 s), the response header (10 s), a sourcetable
//      (30 s, 1 MiB).
#pragma once

#include "Backend/inertial/NTRIPClientProtocol.h"
#include "vexa/core/Connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quennix
{

class NTRIPClient
{
public:
    enum State : std::uint16_t
    {
        idle = 0,
        startRequested = 1,
        resolving = 2,
        notUsed = 3,
        connecting = 4,
        connected = 5,
        requestSent = 6,
        receiving = 7,
        closing = 8
    };

    struct Settings
    {
        std::string host;
        std::uint16_t port = 0;
        std::string user;
        std::string password;
        std::string mountpoint;
        std::string serialPort;
        std::uint32_t baudRate = 0;
    };

    using SourcetableEntry = ntrip::SourcetableEntry;

    // The client's state at one moment, taken under its lock.
    struct Snapshot
    {
        std::uint16_t state = idle;
        bool paused = false;
        std::string status;
        bool statusError = false;
        float secondsSinceLastData = -1.0f;
        std::uint64_t failures = 0; // sessions ended by a failure since construction
        std::string lastFailure;    // the status the last of them ended with
        bool silent = false;        // receiving, but nothing came from the caster for the silence limit
    };

    // The waits and bounds; tests make them short.
    struct Limits
    {
        std::chrono::milliseconds cycle{50};
        std::chrono::milliseconds step{5000};         // resolve, and connect
        std::chrono::milliseconds header{10000};      // the correction response header
        std::chrono::milliseconds sourcetable{30000}; // a whole sourcetable
        std::chrono::milliseconds silence{5000};      // no byte from the caster while receiving
        std::size_t headerBytes = 16 * 1024;
        std::size_t sourcetableBytes = 1024 * 1024;
        std::size_t nmeaBytes = 4 * 1024;
        std::size_t readBytes = 8192;         // from the caster per cycle
        std::uint32_t serialReadBytes = 1024; // from the port per cycle
    };

    using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
    using ResolveHandler = std::function<void(const boost::system::error_code&, const Endpoints&)>;
    // Resolves a host and a numeric service; the handler may run on any thread, at most once.
    using Resolver = std::function<void(const std::string& host, const std::string& service, ResolveHandler)>;

    static constexpr const char* userAgent = "NTRIP QuennixClient/2.0";

    NTRIPClient();
    explicit NTRIPClient(const Limits& limits);
    virtual ~NTRIPClient();

    NTRIPClient(const NTRIPClient&) = delete;
    NTRIPClient& operator=(const NTRIPClient&) = delete;

    // Set by the owner before the first start; called by the worker after every cycle, without the lock.
    void setStatusCallback(std::function<void()> callback);
    // Replaces the host resolver (Boost.Asio's by default); before the first start.
    void setResolver(Resolver resolver);

    // Why `start` would refuse the settings before opening anything (a field that would change the request);
    // empty when they may be sent.
    static std::string refusal(const Settings& settings);
    // Stops a running session, checks the settings, opens the serial port and requests the session.
    // False, with the status naming the cause, for a field that would change the request or a port that
    // does not open.
    bool start(const Settings& settings);
    // The worker closes the socket and the port within one cycle.
    void stop();
    void pauseForwarding();
    void resumeForwarding();

    Snapshot snapshot() const;
    std::uint16_t state() const;
    bool paused() const;
    std::string statusText() const;
    bool statusError() const;
    // The owner's status route clears the flag once it has reported the failure.
    void resetStatusError();
    // -1.0 until a correction byte has been forwarded in this session and while not receiving; otherwise
    // the seconds since the last read from the caster, in whole milliseconds.
    float secondsSinceLastData() const;

    // The mountpoints of the caster's RTCM entries, in table order, fetched on the calling thread. False,
    // with `why` naming the cause, when the caster cannot be reached, refuses or answers no table in time;
    // true with an empty list and `why` saying what the table held when it lists no mountpoint of RTCM.
    bool requestSourcetable(const std::string& host, std::uint16_t port, std::vector<std::string>& mountpoints,
                            std::string* why = nullptr);
    // The RTCM entries of the last table read.
    std::vector<SourcetableEntry> sourcetable() const;

    // Ends both threads and closes the session; the client can no longer start. The destructor calls it.
    void shutdown();

private:
    using Clock = std::chrono::steady_clock;
    using Socket = boost::asio::ip::tcp::socket;

    // False once shut down.
    bool startThreads();
    void workerLoop();
    void runStep();
    // The steps of the states the worker acts in (resolving starts in runStep); each runs without the lock
    // and reports through `finishStep`, which applies the result only while the session is still the same.
    void onResolved(std::uint64_t session, const boost::system::error_code& error, const Endpoints& endpoints);
    void beginConnect(std::uint64_t session, const boost::asio::ip::tcp::endpoint& endpoint);
    void onConnected(std::uint64_t session, const boost::system::error_code& error);
    void sendRequest(std::uint64_t session, const Settings& settings);
    void readResponseHeader(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial);
    void receive(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial);
    void closeSession(std::uint64_t session);

    // Ends the session (through closing) with `status`; the detail goes to the log only.
    void fail(std::uint64_t session, const std::string& status, const std::string& detail = "");
    enum class ReadResult
    {
        data,
        none,
        endOfStream,
        failed
    };
    // Sends what waits for the caster, then reads what it sent; none after a failure, which ended the session.
    std::optional<ReadResult> sendAndRead(std::uint64_t session, std::string& bytes, const char* sendFailure,
                                          const char* readFailure);
    // Sets the status; with `next`, also the state. Only for the session given.
    void finishStep(std::uint64_t session, const std::string& status, bool error, std::optional<State> next);
    void setStatus(const std::string& status, bool error);
    // Under the lock: the session ends with `status` as its failure.
    void failLocked(const std::string& status);
    // Reports a caster that has sent nothing for the silence limit.
    void noteSilence(std::uint64_t session);
    // Starts a new session number: the worker lets go of everything of the old one.
    void newSession();

    // Worker only: non-blocking socket reads and writes.
    ReadResult readSome(std::string& into, std::size_t most, std::string& error);
    bool flushOutgoing(std::string& error);
    // Correction bytes to the port, unless paused; counts them and stamps the receive time.
    bool deliver(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial,
                 const std::string& received);
    void sendNmea(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial);
    void closeSocket();
    // Under the lock.
    float dataAge() const;

    const Limits limits_;

    // Taken before the lock by whatever opens or closes the serial port, so that a port is closed before
    // it is opened again.
    std::mutex serialMutex_;

    mutable std::mutex mutex_;
    State state_ = idle;
    Settings settings_;
    std::string status_;
    bool statusError_ = false;
    bool paused_ = false;
    std::optional<vexa::Connection> serial_;
    std::uint64_t bytesReceived_ = 0;
    std::uint64_t failures_ = 0;
    std::string lastFailure_;
    bool silent_ = false;
    Clock::time_point lastReceive_{};
    Clock::time_point stepStart_{};
    std::uint64_t session_ = 0;
    bool timedOut_ = false;
    std::optional<boost::asio::ip::tcp::endpoint> connectTarget_;
    std::vector<SourcetableEntry> sourcetable_;
    std::function<void()> statusCallback_;
    Resolver resolver_;

    // The worker's own (invariant 2).
    std::uint64_t workerSession_ = 0;
    bool connectStarted_ = false;
    Clock::time_point headerStart_{};
    std::unique_ptr<ntrip::ResponseHeader> header_;
    std::unique_ptr<ntrip::ChunkedDecoder> chunks_;
    ntrip::NmeaSentences nmea_;
    std::string outgoing_;

    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioWork_;
    Socket socket_;

    std::mutex threadsMutex_;
    bool threadsStarted_ = false;
    bool shutDown_ = false;
    boost::thread worker_;
    boost::thread ioThread_;
};

} // namespace Quennix
