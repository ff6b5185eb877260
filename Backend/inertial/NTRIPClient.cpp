/*
 * Feeds a device on a serial port with correction data from an NTRIP caster, one session at a
 * time. Starting a session opens the port and requests the first state; a worker thread then
 * advances the state machine by one step per cycle, from resolving through connecting and the
 * response header to forwarding. Name lookup and connect finish in handlers on an I/O thread,
 * which hand over by changing the state under mutex_. Results carry the number of the session they
 * belong to, so a late one of a replaced session is dropped. Locks nest in the order serialMutex_,
 * mutex_, threadsMutex_. The sourcetable request runs on its caller's thread with a separate
 * socket.
 */
#include "Backend/inertial/NTRIPClient.h"

#include "Backend/Console.h"
#include "Backend/Utils.h"
#include "vexa/core/Error.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <array>
#include <future>

namespace Quennix
{

namespace
{

using boost::asio::ip::tcp;

const char* const sourcetableFailure = "Error processing Sourcetable";
const char* const responseFailure = "Error processing correction data request response";
const char* const forwardingFailure = "Error receiving/forwarding correction data";

// Whole seconds are shown as such, other limits in milliseconds: 5000 gives "5 s", 1500 gives
// "1500 ms".
std::string seconds(std::chrono::milliseconds limit)
{
    const auto count = limit.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// Runs the handlers of `io` on this thread until `done` or the deadline.
void runUntil(boost::asio::io_context& io, const bool& done, std::chrono::steady_clock::time_point deadline)
{
    // A context that ran out of work stays stopped, and its run functions return at once until it
    // is restarted.
    io.restart();
    // A result of 0 means the deadline passed or no work is left; the caller tells success from
    // time-out by `done`, which its handler sets.
    while (!done && io.run_one_until(deadline) > 0)
    {
    }
}

// Closes the socket and lets the handler of its aborted operation run, as that handler refers to the
// caller's locals.
void abandon(boost::asio::io_context& io, tcp::socket& socket)
{
    boost::system::error_code ignored;
    socket.close(ignored);
    io.restart();
    // Returns once the aborted handler has run, since the caller's context has no other work.
    io.run();
}

} // namespace

NTRIPClient::NTRIPClient() : NTRIPClient(Limits{}) {}

// The default resolver set here can be replaced with setResolver(); it works on io_, so its
// answers arrive once startThreads() has set the I/O thread going.
NTRIPClient::NTRIPClient(const Limits& limits) : limits_(limits), nmea_(limits.nmeaBytes), socket_(io_)
{
    // One resolver object per request, alive until its handler has run: requests may overlap.
    resolver_ = [this](const std::string& host, const std::string& service, ResolveHandler handler)
    {
        auto resolver = std::make_shared<tcp::resolver>(io_);
        resolver->async_resolve(host, service,
                                [resolver, handler = std::move(handler)](const boost::system::error_code& error,
                                                                         const tcp::resolver::results_type& results)
                                {
                                    // On an error the results are empty, so the handler gets the
                                    // error together with an empty list.
                                    Endpoints endpoints;
                                    for (const auto& result : results)
                                        endpoints.push_back(result.endpoint());
                                    handler(error, endpoints);
                                });
    };
}

// The threads use the members, so they must be joined before those are destroyed. After an
// explicit shutdown() this call returns at once.
NTRIPClient::~NTRIPClient()
{
    shutdown();
}

// The worker copies the callback each cycle and runs it without mutex_ held, so it may call
// snapshot() and the other readers. A replaced callback can still be running when this returns.
void NTRIPClient::setStatusCallback(std::function<void()> callback)
{
    std::lock_guard lock(mutex_);
    statusCallback_ = std::move(callback);
}

void NTRIPClient::setResolver(Resolver resolver)
{
    std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
}

// Starts both threads on first use and returns true on later calls without doing anything. After
// shutdown() it returns false for good, so a client that was shut down can't be started again.
bool NTRIPClient::startThreads()
{
    std::lock_guard lock(threadsMutex_);
    if (shutDown_)
        return false;
    if (threadsStarted_)
        return true;
    // Without the work guard run() would return as soon as no lookup or connect is pending, and
    // the thread would end between sessions.
    ioWork_.emplace(boost::asio::make_work_guard(io_));
    ioThread_ = boost::thread(
        [this]
        {
            setThreadName("Quennix: NTRIP client I/O");
            // An exception thrown by a handler leaves run(); the loop enters it again so that
            // later handlers still get a thread. A normal return means shutdown.
            for (;;)
            {
                try
                {
                    io_.run();
                    return;
                }
                catch (const std::exception& error)
                {
                    consoleError(std::string("NTRIP client I/O: ") + error.what());
                }
            }
        });
    worker_ = boost::thread(
        [this]
        {
            setThreadName("Quennix: NTRIP client");
            // boost::thread_interrupted does not derive from std::exception, so it passes the
            // handlers inside workerLoop() and ends the thread here.
            try
            {
                workerLoop();
            }
            catch (const boost::thread_interrupted&)
            {
                // Ended by shutdown.
            }
        });
    threadsStarted_ = true;
    return true;
}

// Ends in a fixed order: the worker first, because it starts the socket operations, then the I/O
// thread, and then the socket and port, which neither thread uses any more. Only the first call
// does the work; a second one returns at once, even while the first is still joining.
void NTRIPClient::shutdown()
{
    {
        // Released before the joins: startThreads() and stop() take this mutex too and must not
        // wait for the threads to end.
        std::lock_guard lock(threadsMutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
    }
    if (worker_.joinable())
    {
        worker_.interrupt();
        worker_.join();
    }
    // Dropping the guard and stopping the context makes run() return without waiting for a pending
    // lookup or connect.
    ioWork_.reset();
    io_.stop();
    if (ioThread_.joinable())
        ioThread_.join();
    closeSocket();
    std::optional<vexa::Connection> serial;
    {
        std::lock_guard serialLock(serialMutex_);
        {
            std::lock_guard lock(mutex_);
            // The port is taken out under mutex_ but disconnected after it is released, so readers
            // of the state don't wait for the port.
            serial.swap(serial_);
            state_ = idle;
        }
        if (serial)
            serial->disconnect();
    }
}

// The caller holds mutex_. The worker notices the new number at its next step and discards the old
// session's socket and buffers; handlers started under the old number change nothing.
void NTRIPClient::newSession()
{
    ++session_;
    silent_ = false;
}

// Sets text and flag under one lock, so a snapshot can't pair the text of one event with the flag
// of another. It doesn't check the session; steps of the worker use finishStep() for that.
void NTRIPClient::setStatus(const std::string& status, bool error)
{
    std::lock_guard lock(mutex_);
    status_ = status;
    statusError_ = error;
}

// Returns the message for the user, or an empty string when the settings can be used. Spaces are
// mentioned for the mountpoint alone, as it stands in the request line, where a space ends the
// target.
std::string NTRIPClient::refusal(const Settings& settings)
{
    const std::string field =
        ntrip::refusedRequestField(settings.host, settings.mountpoint, settings.user, settings.password);
    if (field.empty())
        return "";
    return "The NTRIP " + field + " must not contain control characters" + (field == "mountpoint" ? " or spaces" : "");
}

// True means that the port is open and the session is requested; whether the caster answers shows
// later in the state and status. A running session is replaced. On refused settings it is left
// untouched, but once the port change has begun, a failure to open the new port ends it too.
bool NTRIPClient::start(const Settings& settings)
{
    if (const std::string refused = refusal(settings); !refused.empty())
    {
        setStatus(refused, true);
        return false;
    }
    if (!startThreads())
        return false;

    // Port changes are serialised: a port the old session holds is closed before it is opened again.
    std::lock_guard serialLock(serialMutex_);
    std::optional<vexa::Connection> previous;
    {
        std::lock_guard lock(mutex_);
        newSession();
        previous.swap(serial_);
        settings_ = settings;
        status_.clear();
        statusError_ = false;
        paused_ = false;
        bytesReceived_ = 0;
        // Lets the worker wind down the old session if opening the port below fails. Its
        // closeSession() waits on serialMutex_ until this function is done; if the state is
        // startRequested by then, it leaves the new port alone. An idle client stays idle on
        // failure.
        if (state_ != idle)
            state_ = closing;
    }
    // Done without mutex_, so snapshot() and the other readers aren't held up by the port.
    if (previous)
        previous->disconnect();

    try
    {
        vexa::Connection serial = vexa::Connection::Serial(settings.serialPort, settings.baudRate);
        serial.rawByteMode(true);
        std::lock_guard lock(mutex_);
        // Port and state change under one lock: a worker that sees startRequested also finds the
        // port to forward to.
        serial_ = serial;
        state_ = startRequested;
        return true;
    }
    catch (const vexa::Error& error)
    {
        consoleWarn("NTRIP client: serial port " + settings.serialPort + ": " + error.what());
        setStatus("Error connecting to serial port for NTRIP client", true);
        return false;
    }
}

// Only requests the end: the worker closes socket and port in its next steps and then sets idle.
// failures_ is not raised, so a stop on request is not counted as a failed session.
void NTRIPClient::stop()
{
    std::lock_guard lock(mutex_);
    {
        std::lock_guard threadsLock(threadsMutex_);
        // Nothing ever ran: no worker would leave the closing state.
        if (!threadsStarted_ || shutDown_)
            return;
    }
    newSession();
    state_ = closing;
}

// Takes effect from the worker's next step, because a step uses the value it copied at its start.
// The session goes on: correction data is still read and decoded, but not written to the port, and
// NMEA sentences are not sent.
void NTRIPClient::pauseForwarding()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void NTRIPClient::resumeForwarding()
{
    std::lock_guard lock(mutex_);
    paused_ = false;
}

// Takes all values under one lock, so they belong to the same moment; separate calls of the single
// readers could fall on both sides of a state change.
NTRIPClient::Snapshot NTRIPClient::snapshot() const
{
    std::lock_guard lock(mutex_);
    return Snapshot{state_, paused_, status_, statusError_, dataAge(), failures_, lastFailure_, silent_};
}

std::uint16_t NTRIPClient::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

bool NTRIPClient::paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

std::string NTRIPClient::statusText() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

bool NTRIPClient::statusError() const
{
    std::lock_guard lock(mutex_);
    return statusError_;
}

// Clears just the flag; the status text stays readable.
void NTRIPClient::resetStatusError()
{
    std::lock_guard lock(mutex_);
    statusError_ = false;
}

float NTRIPClient::secondsSinceLastData() const
{
    std::lock_guard lock(mutex_);
    return dataAge();
}

// The caller holds mutex_. Gives -1 unless the client is receiving and has written correction
// bytes to the port in this session, so a session paused from its start reports -1 even while data
// arrives. An age of 1500 ms gives 1.5.
float NTRIPClient::dataAge() const
{
    if (bytesReceived_ == 0 || state_ != receiving)
        return -1.0f;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastReceive_);
    return static_cast<float>(static_cast<double>(age.count()) / 1000.0);
}

// The table of the last successful request, as a copy; a failed request leaves the earlier one in
// place.
std::vector<NTRIPClient::SourcetableEntry> NTRIPClient::sourcetable() const
{
    std::lock_guard lock(mutex_);
    return sourcetable_;
}

// ---- The worker ----

void NTRIPClient::workerLoop()
{
    const boost::posix_time::milliseconds cycle(limits_.cycle.count());
    for (;;)
    {
        // An exception ends the step, not the thread: the state stays as the step left it and the
        // next cycle goes on from there.
        try
        {
            runStep();
        }
        catch (const std::exception& error)
        {
            consoleError(std::string("NTRIP client: ") + error.what());
        }
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex_);
            // Copied so that the callback runs without mutex_, which it needs free to take a
            // snapshot.
            callback = statusCallback_;
        }
        // Runs after each step, whether or not anything changed, so the receiver must compare with
        // what it reported before.
        if (callback)
        {
            try
            {
                callback();
            }
            catch (const std::exception& error)
            {
                consoleError(std::string("NTRIP client status: ") + error.what());
            }
        }
        // A boost sleep rather than a standard one, since it is an interruption point: shutdown()
        // can wake it instead of waiting out the cycle.
        boost::this_thread::sleep(cycle);
    }
}

// Chooses the step under mutex_, copies what the step needs and releases the lock before any
// network or serial work. A step may therefore end after a start() or stop(), which is why it
// reports back with the session number.
void NTRIPClient::runStep()
{
    std::unique_lock lock(mutex_);
    if (workerSession_ != session_)
    {
        // A start or stop came: nothing of the session before stays. Closing a socket does not wait.
        workerSession_ = session_;
        closeSocket();
        header_.reset();
        chunks_.reset();
        nmea_.clear();
        outgoing_.clear();
        connectStarted_ = false;
    }
    const std::uint64_t session = session_;
    const Clock::time_point now = Clock::now();
    switch (state_)
    {
    case startRequested:
    {
        timedOut_ = false;
        connectTarget_.reset();
        connectStarted_ = false;
        stepStart_ = now;
        // Set before the resolver is called: one that answers within the call itself must find the
        // state resolving, and mutex_ free, in onResolved().
        state_ = resolving;
        const std::string host = settings_.host;
        const std::uint16_t port = settings_.port;
        const Resolver resolver = resolver_;
        lock.unlock();
        resolver(host, std::to_string(port),
                 [this, session](const boost::system::error_code& error, const Endpoints& endpoints)
                 { onResolved(session, error, endpoints); });
        return;
    }
    case resolving:
        // Time-outs are noticed here, once per cycle, so one can come up to about a cycle later
        // than the limit.
        if (now - stepStart_ > limits_.step)
        {
            // A late answer of the resolver finds timedOut_ set and is ignored.
            failLocked("Error Resolving TCP Host Timeout");
            timedOut_ = true;
        }
        return;
    case connecting:
        // onResolved() only leaves the address; the connect is started here, once, and its time
        // limit counts from this point.
        if (!connectStarted_ && connectTarget_)
        {
            connectStarted_ = true;
            stepStart_ = now;
            const tcp::endpoint endpoint = *connectTarget_;
            lock.unlock();
            beginConnect(session, endpoint);
            return;
        }
        if (now - stepStart_ > limits_.step)
        {
            // The next step closes the socket, and the handler of the aborted connect then finds
            // the state changed and does nothing.
            failLocked("Error Connecting to TCP Host Timeout");
            timedOut_ = true;
        }
        return;
    case connected:
    {
        const Settings settings = settings_;
        lastReceive_ = now;
        lock.unlock();
        sendRequest(session, settings);
        return;
    }
    case requestSent:
    case receiving:
    {
        // Copied under the lock for the whole step; a pause or stop that comes during the step
        // shows in the next one.
        const State state = state_;
        const bool paused = paused_;
        const std::optional<vexa::Connection> serial = serial_;
        lock.unlock();
        if (state == requestSent)
            readResponseHeader(session, paused, serial);
        else
            receive(session, paused, serial);
        return;
    }
    case closing:
        lock.unlock();
        closeSession(session);
        return;
    case idle:
    case notUsed:
    default:
        return;
    }
}

// Runs on the thread of the resolver's answer, normally the I/O thread. The state check also drops
// a second answer to the same request.
void NTRIPClient::onResolved(std::uint64_t session, const boost::system::error_code& error, const Endpoints& endpoints)
{
    std::lock_guard lock(mutex_);
    if (session != session_ || timedOut_ || state_ != resolving)
        return;
    if (error || endpoints.empty())
    {
        if (error)
            consoleWarn("NTRIP client: resolving " + settings_.host + ": " + error.message());
        failLocked("Error resolving TCP Host!");
        return;
    }
    // Only the first address is tried; if it can't be reached, the session fails.
    connectTarget_ = endpoints.front();
    stepStart_ = Clock::now();
    state_ = connecting;
}

// The socket is closed first because async_connect opens it anew, with the protocol of the given
// endpoint.
void NTRIPClient::beginConnect(std::uint64_t session, const tcp::endpoint& endpoint)
{
    closeSocket();
    socket_.async_connect(endpoint,
                          [this, session](const boost::system::error_code& error) { onConnected(session, error); });
}

// Runs on the I/O thread and only records the outcome; the worker sends the request in its next
// step. A connect aborted by a stop or time-out fails the check and is not reported as an error.
void NTRIPClient::onConnected(std::uint64_t session, const boost::system::error_code& error)
{
    std::lock_guard lock(mutex_);
    if (session != session_ || timedOut_ || state_ != connecting)
        return;
    if (error)
    {
        consoleWarn("NTRIP client: connecting to " + settings_.host + ": " + error.message());
        failLocked("Error connecting to TCP Host!");
        return;
    }
    status_ = "Successfully connected to NTRIP server";
    statusError_ = false;
    state_ = connected;
}

// Publishes the result of a worker's step unless the session was replaced meanwhile. Without
// `next` the state stays. An error that leads to closing goes through failLocked(), so it is
// counted as a failure.
void NTRIPClient::finishStep(std::uint64_t session, const std::string& status, bool error, std::optional<State> next)
{
    std::lock_guard lock(mutex_);
    if (session != session_)
        return;
    if (error && next == closing)
    {
        failLocked(status);
        return;
    }
    status_ = status;
    statusError_ = error;
    if (next)
        state_ = *next;
}

// The caller holds mutex_. The counter lets an observer notice a failure even if the text equals
// the previous one, and lastFailure_ keeps the text after start() has cleared status_. The worker
// releases socket and port in its next step.
void NTRIPClient::failLocked(const std::string& status)
{
    status_ = status;
    statusError_ = true;
    state_ = closing;
    silent_ = false;
    ++failures_;
    lastFailure_ = status;
}

// Reports a silence once, when the last data is older than the limit, and leaves the session
// running. It is no error: deliver() takes the report back when data comes again.
void NTRIPClient::noteSilence(std::uint64_t session)
{
    std::lock_guard lock(mutex_);
    if (session != session_ || state_ != receiving || silent_ || Clock::now() - lastReceive_ <= limits_.silence)
        return;
    silent_ = true;
    status_ = "No correction data from the caster for " + seconds(limits_.silence);
    statusError_ = false;
}

// `status` is what the user sees; `detail`, if given, goes to the console only.
void NTRIPClient::fail(std::uint64_t session, const std::string& status, const std::string& detail)
{
    if (!detail.empty())
        consoleWarn("NTRIP client: " + detail);
    finishStep(session, status, true, closing);
}

// Sends what still waits in outgoing_, then does one read. An empty result means the session has
// already been failed and the caller must just return; ReadResult::none is no failure, only a
// cycle without data.
std::optional<NTRIPClient::ReadResult> NTRIPClient::sendAndRead(std::uint64_t session, std::string& bytes,
                                                                const char* sendFailure, const char* readFailure)
{
    std::string error;
    if (!flushOutgoing(error))
    {
        fail(session, sendFailure, "sending: " + error);
        return std::nullopt;
    }
    const ReadResult read = readSome(bytes, limits_.readBytes, error);
    if (read == ReadResult::failed)
    {
        fail(session, readFailure, "reading: " + error);
        return std::nullopt;
    }
    return read;
}

void NTRIPClient::sendRequest(std::uint64_t session, const Settings& settings)
{
    boost::system::error_code ignored;
    // From here on reads and writes return at once with would_block, so a slow caster can't hold
    // the worker inside a step.
    socket_.non_blocking(true, ignored);
    outgoing_ =
        ntrip::correctionRequest(settings.host, settings.mountpoint, userAgent, settings.user, settings.password);
    std::string error;
    // Success may leave part of the request in outgoing_; sendAndRead() sends the rest in the
    // following steps.
    if (!flushOutgoing(error))
    {
        fail(session, "Error requesting correction data", "sending the request: " + error);
        return;
    }
    header_ = std::make_unique<ntrip::ResponseHeader>(limits_.headerBytes);
    // Whether the stream is chunked is known only from the new answer, so the decoder is made
    // after its header.
    chunks_.reset();
    headerStart_ = Clock::now();
    finishStep(session, "Successfully requested correction data", false, requestSent);
}

void NTRIPClient::readResponseHeader(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial)
{
    std::string bytes;
    const std::optional<ReadResult> read =
        sendAndRead(session, bytes, "Error requesting correction data", responseFailure);
    if (!read)
        return;
    // Called even without new bytes, so that the parser learns of the end of the stream.
    const ntrip::ResponseHeader::Result result =
        header_->add(bytes.data(), bytes.size(), *read == ReadResult::endOfStream);
    if (result == ntrip::ResponseHeader::Result::refused)
    {
        std::string mountpoint;
        {
            std::lock_guard lock(mutex_);
            mountpoint = settings_.mountpoint;
        }
        // Nothing of such an answer is forwarded: a table or a page is no correction data.
        fail(session, std::string(responseFailure) + ": " +
                          (header_->notOffered() ? "the caster does not offer the mountpoint \"" + mountpoint + "\" (" +
                                                       header_->failure() + ")"
                                                 : header_->failure()));
        return;
    }
    if (result == ntrip::ResponseHeader::Result::incomplete)
    {
        // The limit runs from the sending of the request, not from the last byte, so a header that
        // trickles in doesn't extend it.
        if (Clock::now() - headerStart_ > limits_.header)
            fail(session, std::string(responseFailure) + ": no response header within " + seconds(limits_.header));
        return;
    }

    if (header_->chunked())
        chunks_ = std::make_unique<ntrip::ChunkedDecoder>();
    // Must come before deliver(): that call can fail the session, and finishStep(), which checks
    // only the session number, would then turn closing back into receiving.
    finishStep(session, "Successfully processed correction data request response", false, receiving);
    {
        // Silence counts from the answer, however long the caster took to give it.
        std::lock_guard lock(mutex_);
        if (session == session_)
            lastReceive_ = Clock::now();
    }
    // The first correction bytes may have come with the header.
    if (!header_->body().empty() && !deliver(session, paused, serial, header_->body()))
        return;
    // Checked last, so data that came together with the end is still forwarded.
    if (*read == ReadResult::endOfStream)
        fail(session, std::string(forwardingFailure) + ": the caster ended the stream");
}

// One cycle of a running session: forwards what has arrived, notes silence, detects the end of the
// stream and finally sends the device's NMEA sentences to the caster.
void NTRIPClient::receive(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial)
{
    std::string bytes;
    const std::optional<ReadResult> read = sendAndRead(session, bytes, "Error sending NMEA data", forwardingFailure);
    if (!read)
        return;
    if (!bytes.empty() && !deliver(session, paused, serial, bytes))
        return;
    if (bytes.empty())
        noteSilence(session);
    // In a chunked answer the last chunk ends the data even if the caster keeps the connection
    // open.
    if (*read == ReadResult::endOfStream || (chunks_ && chunks_->finished()))
    {
        // Without this the session would report "receiving" for ever.
        fail(session, std::string(forwardingFailure) + ": the caster ended the stream");
        return;
    }
    sendNmea(session, paused, serial);
}

// Returns false when the session was replaced or has just been failed; the caller must then not go
// on with it. `received` is still in transfer form, with chunk framing if the caster uses it.
bool NTRIPClient::deliver(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial,
                          const std::string& received)
{
    {
        std::lock_guard lock(mutex_);
        if (session != session_)
            return false;
        // Counts as a sign of life before decoding and also while paused, so a pause is not
        // mistaken for silence.
        lastReceive_ = Clock::now();
        if (silent_)
        {
            silent_ = false;
            status_ = "Correction data from the caster resumed";
            statusError_ = false;
        }
    }
    std::string decoded;
    if (chunks_)
    {
        // Decoded even while paused: the decoder must see each byte to keep its place in the chunk
        // framing when forwarding resumes.
        if (!chunks_->decode(received.data(), received.size(), decoded))
        {
            fail(session, std::string(forwardingFailure) + ": malformed chunked encoding");
            return false;
        }
    }
    else
        decoded = received;
    // Bytes that hold only chunk framing decode to nothing, which is no failure.
    if (paused || decoded.empty())
        return true;
    try
    {
        if (!serial)
            throw vexa::Error_Connection("no serial port");
        vexa::Connection port = *serial;
        port.write(vexa::Bytes(decoded.begin(), decoded.end()));
    }
    catch (const vexa::Error& writeError)
    {
        fail(session, forwardingFailure, std::string("writing to the serial port: ") + writeError.what());
        return false;
    }
    std::lock_guard lock(mutex_);
    // Counted after the write succeeded; the first count above zero makes dataAge() report an age.
    if (session == session_)
        bytesReceived_ += decoded.size();
    return true;
}

void NTRIPClient::sendNmea(std::uint64_t session, bool paused, const std::optional<vexa::Connection>& serial)
{
    if (!serial)
        return;
    vexa::Bytes raw;
    try
    {
        vexa::Connection port = *serial;
        raw = port.getRawBytes(0, limits_.serialReadBytes);
    }
    catch (const vexa::Error&)
    {
        // A failed read does not end the session; a failed write in deliver() does.
        return;
    }
    if (raw.empty())
        return;
    // The port is read and parsed while paused too, so no old sentences are sent when forwarding
    // resumes.
    const std::vector<std::string> sentences = nmea_.add(std::string(raw.begin(), raw.end()));
    if (paused)
        return;
    // With a limit of 1000 bytes and 950 waiting, an 80-byte sentence would make 1030: it and the
    // later ones of this batch are dropped, while those already queued stay whole.
    for (const std::string& sentence : sentences)
    {
        // A caster that does not read gets no more than this waiting for it; the newest wait.
        if (outgoing_.size() + sentence.size() > limits_.nmeaBytes)
            break;
        outgoing_ += sentence;
    }
    std::string error;
    if (!flushOutgoing(error))
        fail(session, "Error sending NMEA data", "sending NMEA data: " + error);
}

// Releases socket and port and sets idle only after the port is disconnected. Holding serialMutex_
// throughout keeps start() from opening the same port before this one is closed.
void NTRIPClient::closeSession(std::uint64_t session)
{
    closeSocket();
    std::lock_guard serialLock(serialMutex_);
    std::optional<vexa::Connection> serial;
    {
        std::lock_guard lock(mutex_);
        // While this waited for serialMutex_, start() may have stored a new port and requested its
        // session; that port must stay open.
        if (session != session_ || state_ != closing)
            return;
        serial.swap(serial_);
    }
    if (serial)
        serial->disconnect();
    std::lock_guard lock(mutex_);
    // Checked again because mutex_ was free during the disconnect: after a stop() in between, the
    // state stays closing and the next step finishes it.
    if (session == session_ && state_ == closing)
        state_ = idle;
}

// Appends at most `most` bytes, and no more than 8192 per call; the rest is read in later cycles.
// `error` is set only with ReadResult::failed.
NTRIPClient::ReadResult NTRIPClient::readSome(std::string& into, std::size_t most, std::string& error)
{
    if (!socket_.is_open())
    {
        error = "not connected";
        return ReadResult::failed;
    }
    std::array<char, 8192> buffer{};
    boost::system::error_code code;
    const std::size_t count =
        socket_.read_some(boost::asio::buffer(buffer.data(), std::min(most, buffer.size())), code);
    into.append(buffer.data(), count);
    // Nothing has arrived yet, the usual case on a non-blocking socket.
    if (code == boost::asio::error::would_block || code == boost::asio::error::try_again)
        return ReadResult::none;
    if (code == boost::asio::error::eof)
        return ReadResult::endOfStream;
    if (code)
    {
        error = code.message();
        return ReadResult::failed;
    }
    return count > 0 ? ReadResult::data : ReadResult::none;
}

// True also when the socket takes no more for now and bytes stay in outgoing_; false only on a
// real error. If 300 of 500 bytes are taken, the loop tries again with the remaining 200.
bool NTRIPClient::flushOutgoing(std::string& error)
{
    while (!outgoing_.empty())
    {
        boost::system::error_code code;
        const std::size_t count = socket_.write_some(boost::asio::buffer(outgoing_), code);
        if (code == boost::asio::error::would_block || code == boost::asio::error::try_again)
            return true;
        if (code)
        {
            error = code.message();
            return false;
        }
        outgoing_.erase(0, count);
    }
    return true;
}

// Can be called with the socket already closed. Errors are ignored because the caster may have
// ended the connection first.
void NTRIPClient::closeSocket()
{
    if (!socket_.is_open())
        return;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

// ---- The sourcetable ----

bool NTRIPClient::requestSourcetable(const std::string& host, std::uint16_t port, std::vector<std::string>& mountpoints,
                                     std::string* why)
{
    // Blocks the calling thread, up to limits_.step for lookup and connect and then up to
    // limits_.sourcetable for request and table. The list is emptied first, so a failure doesn't
    // leave old mountpoints in it.
    mountpoints.clear();
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    reason.clear();
    if (!ntrip::refusedRequestField(host, "", "", "").empty())
    {
        reason = "The NTRIP host must not contain control characters";
        return false;
    }
    // The default resolver answers on the I/O thread, so that must run even if no session was ever
    // started; the worker stays idle meanwhile.
    if (!startThreads())
    {
        reason = "The NTRIP client has been shut down";
        return false;
    }
    // Shared by lookup and connect: with a limit of 10 s and a lookup of 4 s, 6 s are left for
    // connecting.
    const Clock::time_point connectDeadline = Clock::now() + limits_.step;

    // A numeric address needs no resolver.
    Endpoints endpoints;
    boost::system::error_code code;
    const boost::asio::ip::address address = boost::asio::ip::make_address(host, code);
    if (!code)
        endpoints.emplace_back(address, port);
    else
    {
        Resolver resolver;
        {
            std::lock_guard lock(mutex_);
            resolver = resolver_;
        }
        // Shared with the handler, which can still run after the wait below has timed out and this
        // function has returned.
        auto answer = std::make_shared<std::promise<std::pair<boost::system::error_code, Endpoints>>>();
        std::future<std::pair<boost::system::error_code, Endpoints>> resolved = answer->get_future();
        resolver(host, std::to_string(port),
                 [answer](const boost::system::error_code& error, const Endpoints& found)
                 {
                     try
                     {
                         answer->set_value({error, found});
                     }
                     catch (const std::future_error&)
                     {
                         // Answered twice: the first counts.
                     }
                 });
        if (resolved.wait_until(connectDeadline) == std::future_status::ready)
        {
            const auto [error, found] = resolved.get();
            if (!error)
                endpoints = found;
        }
        // A resolver error, an empty answer and a time-out all end here with the same reason.
        if (endpoints.empty())
        {
            reason = "Error trying to resolve the DNS name: " + host;
            return false;
        }
    }

    // The table has its own connection, so a running session is not disturbed. Every way out of this
    // function closes it (the socket's destructor).
    boost::asio::io_context io;
    // On its own context, run by this thread alone, so the handlers below can use the locals by
    // reference without a lock.
    tcp::socket socket(io);
    bool done = false;
    socket.async_connect(endpoints.front(),
                         [&](const boost::system::error_code& error)
                         {
                             code = error;
                             done = true;
                         });
    runUntil(io, done, connectDeadline);
    if (!done || code)
    {
        if (!done)
            abandon(io, socket);
        reason = "Error connecting to NTRIP server for Sourcetable request: " +
                 (done ? code.message() : "no answer within " + seconds(limits_.step));
        return false;
    }

    // One deadline for the request and all reads together, so a caster that sends slowly can't
    // extend it with each piece.
    const Clock::time_point deadline = Clock::now() + limits_.sourcetable;
    // A named local, since the asynchronous write uses its bytes until the handler has run.
    const std::string request = ntrip::sourcetableRequest(host, userAgent);
    done = false;
    boost::asio::async_write(socket, boost::asio::buffer(request),
                             [&](const boost::system::error_code& error, std::size_t)
                             {
                                 code = error;
                                 done = true;
                             });
    runUntil(io, done, deadline);
    if (!done || code)
    {
        if (!done)
            abandon(io, socket);
        reason = "Error requesting Sourcetable" + (done ? ": " + code.message() : "");
        return false;
    }

    ntrip::ResponseHeader header(limits_.headerBytes, ntrip::ResponseHeader::Expect::sourcetable);
    std::string failure;
    std::array<char, 4096> buffer{};
    for (;;)
    {
        std::size_t count = 0;
        done = false;
        socket.async_read_some(boost::asio::buffer(buffer),
                               [&](const boost::system::error_code& error, std::size_t read)
                               {
                                   code = error;
                                   count = read;
                                   done = true;
                               });
        runUntil(io, done, deadline);
        if (!done)
        {
            abandon(io, socket);
            failure = "no complete sourcetable within " + seconds(limits_.sourcetable);
            break;
        }
        // The end of the stream is a normal end here; its last bytes and the fact itself still go
        // to the parser.
        const bool endOfStream = code == boost::asio::error::eof;
        if (code && !endOfStream)
        {
            failure = code.message();
            break;
        }
        const ntrip::ResponseHeader::Result result = header.add(buffer.data(), count, endOfStream);
        if (result == ntrip::ResponseHeader::Result::refused)
        {
            failure = header.failure();
            break;
        }
        // Bounds the memory for a caster that never stops sending. The size is that of the body
        // before chunk decoding.
        if (header.body().size() > limits_.sourcetableBytes)
        {
            failure = "sourcetable longer than " + std::to_string(limits_.sourcetableBytes) + " bytes";
            break;
        }
        // Version 2 casters close after the table; the end line also ends one that keeps the connection.
        if (endOfStream || header.body().find("ENDSOURCETABLE") != std::string::npos)
            break;
    }
    if (!failure.empty())
    {
        consoleWarn("NTRIP client: sourcetable of " + host + ": " + failure);
        reason = std::string(sourcetableFailure) + ": " + failure;
        return false;
    }

    std::string body = header.body();
    // The body was collected with its chunk framing and is decoded in one go, now that it is
    // complete.
    if (header.chunked())
    {
        ntrip::ChunkedDecoder decoder;
        std::string decoded;
        if (!decoder.decode(body.data(), body.size(), decoded))
        {
            reason = std::string(sourcetableFailure) + ": malformed chunked encoding";
            return false;
        }
        body.swap(decoded);
    }
    const ntrip::Sourcetable table = ntrip::parseSourcetable(body);
    for (const std::string& line : table.malformed)
        consoleWarn("NTRIP client: skipped a malformed sourcetable record: " + line);
    for (const SourcetableEntry& entry : table.entries)
        mountpoints.push_back(entry.mountpoint);
    // Still a success: the caller gets true with an empty list, and `why` explains it.
    if (mountpoints.empty())
        reason = table.otherFormats.empty()
                     ? "The caster's sourcetable lists no mountpoint"
                     : "The caster's sourcetable lists no mountpoint of RTCM corrections, only " +
                           boost::algorithm::join(table.otherFormats, ", ");
    // Taken only for the final store, so the running session's steps and readers are not held up
    // by the request.
    std::lock_guard lock(mutex_);
    sourcetable_ = table.entries;
    return true;
}

} // namespace Quennix
