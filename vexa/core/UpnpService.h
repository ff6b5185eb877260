// The network search behind the base-station finder: SSDP M-SEARCH requests over UDP for one
// search target, then the device description of every answering LOCATION fetched over HTTP.
//
// Searches run back to back on the service's own thread:
//
//   not started --startSearch--> searching --(MX + 1 s pass)--> searchComplete handler
//        ^                                                            |
//        +------------ stopSearch <-- restart requested <-- requestRestart
//
// A device is reported once per search (per LOCATION), as soon as its description is read.
// The destructor requests stop and joins the thread; a pass lasts at most 250 ms, plus any
// description fetch in progress (bounded by its own time-out).
#pragma once

#include "vexa/core/UpnpDevice.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vexa
{

class UpnpService
{
public:
    struct Settings
    {
        // The SSDP multicast group and port; a unicast address reaches a single responder.
        std::string searchAddress = "239.255.255.250";
        std::uint16_t searchPort = 1900;
        // Seconds a device may wait before it answers; a search completes MX + 1 s after it starts.
        unsigned mx = 3;
    };

    struct Handlers
    {
        std::function<void(const UpnpDevice&)> deviceAdded;
        std::function<void()> searchComplete;
    };

    // Starts the search thread at once.
    UpnpService(std::string searchTarget, Settings settings, Handlers handlers);
    ~UpnpService();
    UpnpService(const UpnpService&) = delete;
    UpnpService& operator=(const UpnpService&) = delete;

    // The next pass ends the running search; the pass after starts a new one.
    void requestRestart();

    // Reads the device description fetched from location: the device whose deviceType is
    // searchTarget (the root device when none is), with a relative presentationURL made absolute
    // against the location. Throws vexa::Error when the text is no device description.
    static UpnpDevice parseDescription(const std::string& xml, const std::string& location,
                                       const std::string& searchTarget);

private:
    using Clock = std::chrono::steady_clock;

    void run();
    bool startSearch();
    void stopSearch();
    boost::asio::awaitable<void> receiveAnswers(std::shared_ptr<boost::asio::ip::udp::socket> socket,
                                                std::uint64_t search);
    void handleAnswer(const std::string& answer, std::uint64_t search);
    boost::asio::awaitable<void> describe(std::string location, std::uint64_t search);

    const std::string m_searchTarget;
    const Settings m_settings;
    const Handlers m_handlers;

    std::recursive_mutex m_mutex; // guards the two flags below
    bool m_started = false;
    bool m_restartRequested = false;
    std::atomic<bool> m_stopRequested = false;

    // The running search; only the search thread touches these.
    boost::asio::io_context m_io;
    std::shared_ptr<boost::asio::ip::udp::socket> m_socket;
    std::uint64_t m_search = 0; // counts searches, so that late answers of an ended one are dropped
    Clock::time_point m_searchEnds;
    bool m_completeReported = false;
    std::set<std::string> m_locationsSeen;

    std::thread m_thread; // last, so that it starts after everything it uses exists
};

} // namespace vexa
