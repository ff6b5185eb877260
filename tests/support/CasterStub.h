// An NTRIP caster in the test process (Boost.Asio, one I/O thread, 127.0.0.1 only), written from the
// NTRIP 2.0 and HTTP/1.1 texts: "GET /" answers a sourcetable with STR, CAS and NET lines and
// "ENDSOURCETABLE", then closes; "GET /<mountpoint>" answers as the options say and streams a known byte
// pattern (held back after the header until release() when asked to); a raw answer goes as it stands to
// either request, and the connection closes after it. It records every request line, header line and byte
// the client sends after its request (the NMEA sentences).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{

class CasterStub
{
public:
    enum class Answer
    {
        http,         // "HTTP/1.1 200 OK", plain body
        chunked,      // "HTTP/1.1 200 OK" with chunked transfer encoding
        icy,          // version 1: "ICY 200 OK"
        unauthorized, // 401
        notFound,     // 404
        silent,       // reads, never answers
        dropped       // answers, streams half the pattern, then closes
    };

    struct Options
    {
        Answer answer = Answer::http;
        // The header goes in small pieces with pauses between them.
        bool splitHeader = false;
        // The first pattern bytes go in the same write as the header.
        bool bodyWithHeader = true;
        // The sourcetable comes a line at a time and never ends.
        bool trickleTable = false;
        // The stream's header goes, the pattern waits for release().
        bool holdPayload = false;
        std::optional<std::string> sourcetable = {}; // default: defaultSourcetable()
        // Sent as it stands to every request, then the connection closes: a caster's own answer, cut anywhere.
        std::optional<std::string> rawAnswer = {};
        std::size_t payloadSize = 4000;
        std::size_t pieceSize = 300; // pattern bytes (or one chunk) per write
        std::chrono::milliseconds pieceInterval{15};
    };

    static std::string defaultSourcetable();
    // Byte i of the stream: every value occurs, CR LF and "0\r\n\r\n" included.
    static std::string payload(std::size_t size);

    CasterStub() : CasterStub(Options{}) {}
    explicit CasterStub(Options options);
    ~CasterStub();

    CasterStub(const CasterStub&) = delete;
    CasterStub& operator=(const CasterStub&) = delete;

    std::uint16_t port() const { return port_; }
    const Options& options() const { return options_; }
    // The streams held back (holdPayload) go on.
    void release();

    std::vector<std::string> requestLines() const;
    // Every header line of every request, in order.
    std::vector<std::string> headerLines() const;
    // What clients sent after their request header.
    std::string received() const;
    std::size_t connections() const;
    // Pattern bytes written to clients so far.
    std::size_t payloadSent() const;
    // Connections whose client end has closed.
    std::size_t clientsClosed() const;

private:
    class Session;

    void accept();
    void record(const std::string& requestLine, const std::vector<std::string>& headers);
    void recordReceived(const std::string& bytes);
    void recordSent(std::size_t bytes);
    void clientClosed();

    Options options_;
    // Before the I/O context: sessions destroyed with it still record into them.
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::vector<std::string> headerLines_;
    std::string received_;
    std::size_t connections_ = 0;
    std::size_t clientsClosed_ = 0;
    std::size_t payloadSent_ = 0;

    boost::asio::io_context io_;
    // The I/O thread's own.
    std::vector<std::weak_ptr<Session>> held_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

inline std::string CasterStub::defaultSourcetable()
{
    return "CAS;caster.example;2101;Example;Quennix tests;0;DEU;50.00;8.00;0.0.0.0;0;http://example\r\n"
           "NET;EXAMPLE;Quennix;B;N;http://example;http://example;none@example;none\r\n"
           "STR;MOUNT1;Frankfurt;RTCM 3.2;1004(1),1006(10);2;GPS+GLO;EXAMPLE;DEU;50.11;8.68;1;0;sNTRIP;none;B;N;2400;"
           "misc\r\n"
           "STR;RAW1;Raw;RAW;;2;GPS;EXAMPLE;DEU;50.11;8.68;0;0;sNTRIP;none;B;N;2400;misc\r\n"
           "STR;MOUNT2;Berlin;RTCM 3.3;1077(1);2;GPS+GAL;EXAMPLE;DEU;52.52;13.40;0;0;sNTRIP;none;B;N;2400;misc\r\n";
}

inline std::string CasterStub::payload(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // Texts a careless reader would take for a header line or a chunk end.
    const std::string traps = "\r\n\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n";
    if (size > 2 * traps.size())
        bytes.replace(size / 2, traps.size(), traps);
    return bytes;
}

// One client connection: the request header, then the answer the options choose while everything the
// client sends goes to the record.
class CasterStub::Session : public std::enable_shared_from_this<CasterStub::Session>
{
public:
    Session(CasterStub& stub, boost::asio::ip::tcp::socket socket)
        : stub_(stub), socket_(std::move(socket)), timer_(socket_.get_executor())
    {
    }

    void start()
    {
        auto self = shared_from_this();
        boost::asio::async_read_until(socket_, input_, "\r\n\r\n",
                                      [self](const boost::system::error_code& error, std::size_t length)
                                      { self->onRequest(error, length); });
    }

private:
    void onRequest(const boost::system::error_code& error, std::size_t length)
    {
        if (error)
            return;
        std::string header(boost::asio::buffers_begin(input_.data()),
                           boost::asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(length));
        input_.consume(length);
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2)
            if (end > start)
                lines.push_back(header.substr(start, end - start));
        const std::string requestLine = lines.empty() ? "" : lines.front();
        stub_.record(requestLine, std::vector<std::string>(lines.begin() + (lines.empty() ? 0 : 1), lines.end()));
        if (input_.size() > 0)
        {
            stub_.recordReceived(
                std::string(boost::asio::buffers_begin(input_.data()), boost::asio::buffers_end(input_.data())));
            input_.consume(input_.size());
        }
        readClient();

        if (stub_.options_.rawAnswer)
        {
            queue_.push_back({*stub_.options_.rawAnswer, 0});
            closeAfter_ = true;
            writeNext();
        }
        else if (requestLine.rfind("GET / ", 0) == 0)
            answerSourcetable();
        else
            answerStream();
    }

    // Everything after the request is recorded until the client closes.
    void readClient()
    {
        auto self = shared_from_this();
        socket_.async_read_some(boost::asio::buffer(readBuffer_),
                                [self](const boost::system::error_code& error, std::size_t count)
                                {
                                    if (count > 0)
                                        self->stub_.recordReceived(std::string(self->readBuffer_.data(), count));
                                    if (!error)
                                        self->readClient();
                                    else
                                        self->stub_.clientClosed();
                                });
    }

    void answerSourcetable()
    {
        const Options& options = stub_.options_;
        const std::string table = options.sourcetable.value_or(defaultSourcetable());
        const std::string header = "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\n"
                                   "Connection: close\r\n\r\n";
        if (!options.trickleTable)
        {
            queue_.push_back({header + table + "ENDSOURCETABLE\r\n", 0});
            closeAfter_ = true;
        }
        else
        {
            // The table's lines over and over, one per piece interval, never ended.
            queue_.push_back({header, 0});
            for (int round = 0; round < 1000; ++round)
                for (std::size_t start = 0, end; (end = table.find("\r\n", start)) != std::string::npos;
                     start = end + 2)
                    queue_.push_back({table.substr(start, end - start + 2), 0});
        }
        writeNext();
    }

    void answerStream()
    {
        const Options& options = stub_.options_;
        std::string header;
        switch (options.answer)
        {
        case Answer::http:
        case Answer::dropped:
            header = "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n"
                     "Cache-Control: no-store\r\n\r\n";
            break;
        case Answer::chunked:
            header = "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n";
            break;
        case Answer::icy:
            header = "ICY 200 OK\r\n";
            break;
        case Answer::unauthorized:
            queue_.push_back({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/mount\"\r\n"
                              "Content-Length: 0\r\n\r\n",
                              0});
            closeAfter_ = true;
            writeNext();
            return;
        case Answer::notFound:
            queue_.push_back({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0});
            closeAfter_ = true;
            writeNext();
            return;
        case Answer::silent:
            return;
        }

        const std::string pattern = payload(options.payloadSize);
        const std::size_t end = options.answer == Answer::dropped ? pattern.size() / 2 : pattern.size();
        std::vector<Write> pieces;
        for (std::size_t start = 0; start < end; start += options.pieceSize)
        {
            const std::string piece = pattern.substr(start, std::min(options.pieceSize, end - start));
            if (options.answer == Answer::chunked)
            {
                char size[16];
                std::snprintf(size, sizeof size, "%zx", piece.size());
                // Extensions are allowed on a size line.
                pieces.push_back(
                    {std::string(size) + (start == 0 ? ";note=first" : "") + "\r\n" + piece + "\r\n", piece.size()});
            }
            else
                pieces.push_back({piece, piece.size()});
        }

        const std::size_t headerPiece = options.splitHeader ? 5 : header.size();
        for (std::size_t start = 0; start < header.size(); start += headerPiece)
            queue_.push_back({header.substr(start, headerPiece), 0});
        std::size_t first = 0;
        if (options.bodyWithHeader && !options.holdPayload && !pieces.empty())
        {
            queue_.back().bytes += pieces.front().bytes;
            queue_.back().pattern = pieces.front().pattern;
            first = 1;
        }
        queue_.insert(queue_.end(), pieces.begin() + static_cast<long>(first), pieces.end());
        closeAfter_ = options.answer == Answer::dropped;
        if (options.holdPayload)
        {
            held_.assign(queue_.begin() + static_cast<long>(headerPieces(header.size(), headerPiece)), queue_.end());
            queue_.resize(headerPieces(header.size(), headerPiece));
            stub_.held_.push_back(weak_from_this());
        }
        writeNext();
    }

public:
    void releaseHeld()
    {
        const bool idle = queue_.empty() && writing_ == 0;
        queue_.insert(queue_.end(), held_.begin(), held_.end());
        held_.clear();
        if (idle)
            writeNext();
    }

private:
    static std::size_t headerPieces(std::size_t size, std::size_t piece) { return (size + piece - 1) / piece; }

    // The queued writes one after the other, a piece interval apart.
    void writeNext()
    {
        if (queue_.empty())
        {
            if (closeAfter_)
            {
                boost::system::error_code ignored;
                socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
                socket_.close(ignored);
            }
            return;
        }
        auto self = shared_from_this();
        current_ = std::move(queue_.front().bytes);
        const std::size_t patternBytes = queue_.front().pattern;
        queue_.erase(queue_.begin());
        ++writing_;
        boost::asio::async_write(socket_, boost::asio::buffer(current_),
                                 [self, patternBytes](const boost::system::error_code& error, std::size_t)
                                 {
                                     if (error)
                                         return;
                                     self->stub_.recordSent(patternBytes);
                                     self->timer_.expires_after(self->stub_.options_.pieceInterval);
                                     self->timer_.async_wait(
                                         [self](const boost::system::error_code& waitError)
                                         {
                                             --self->writing_;
                                             if (!waitError)
                                                 self->writeNext();
                                         });
                                 });
    }

    CasterStub& stub_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    boost::asio::streambuf input_;
    std::array<char, 2048> readBuffer_{};
    struct Write
    {
        std::string bytes;
        std::size_t pattern = 0; // pattern bytes in it
    };
    std::vector<Write> queue_;
    std::vector<Write> held_;
    int writing_ = 0; // a write or its pause under way
    std::string current_;
    bool closeAfter_ = false;
};

inline void CasterStub::release()
{
    boost::asio::post(io_,
                      [this]
                      {
                          for (const std::weak_ptr<Session>& held : held_)
                              if (const std::shared_ptr<Session> session = held.lock())
                                  session->releaseHeld();
                          held_.clear();
                      });
}

inline CasterStub::CasterStub(Options options)
    : options_(std::move(options)),
      acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
{
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

inline CasterStub::~CasterStub()
{
    io_.stop();
    thread_.join();
}

inline void CasterStub::accept()
{
    acceptor_.async_accept(
        [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket)
        {
            if (error)
                return;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            std::make_shared<Session>(*this, std::move(socket))->start();
            accept();
        });
}

inline void CasterStub::record(const std::string& requestLine, const std::vector<std::string>& headers)
{
    std::lock_guard lock(mutex_);
    requestLines_.push_back(requestLine);
    headerLines_.insert(headerLines_.end(), headers.begin(), headers.end());
}

inline void CasterStub::recordReceived(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    received_ += bytes;
}

inline void CasterStub::recordSent(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    payloadSent_ += bytes;
}

inline void CasterStub::clientClosed()
{
    std::lock_guard lock(mutex_);
    ++clientsClosed_;
}

inline std::vector<std::string> CasterStub::requestLines() const
{
    std::lock_guard lock(mutex_);
    return requestLines_;
}

inline std::vector<std::string> CasterStub::headerLines() const
{
    std::lock_guard lock(mutex_);
    return headerLines_;
}

inline std::string CasterStub::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

inline std::size_t CasterStub::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

inline std::size_t CasterStub::payloadSent() const
{
    std::lock_guard lock(mutex_);
    return payloadSent_;
}

inline std::size_t CasterStub::clientsClosed() const
{
    std::lock_guard lock(mutex_);
    return clientsClosed_;
}

} // namespace testsupport
