// An expected reply that a command's thread waits for while the connection's data thread offers it
// received bytes, wireless packets and GYX data fields through a ResponseCollector.
//
// Life of a pattern:
//   built            constructor: link to the collector stored, nothing registered yet
//   waiting          activate() (or setResponseCollector): registered at the connection's append position
//   notified         match...() recognised a part; wait() returns true; stays registered unless fullyMatched
//   done             fullyMatched: the collector drops it
//   gone             deactivate() (or the destructor): unregistered if still registered
//
// Registration is a separate step so the data thread never offers anything to a half-built object:
// construct the pattern, call activate(), then write the command, then wait(). For the same reason a
// subclass calls deactivate() first thing in its destructor: the base destructor runs only after the
// subclass's members are gone.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/core/WaitEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vexa
{

class GyxDataField;
class ResponseCollector;
class WirelessPacket;

class ResponsePattern
{
public:
    ResponsePattern() = default;
    explicit ResponsePattern(std::weak_ptr<ResponseCollector> collector);
    virtual ~ResponsePattern();

    ResponsePattern(const ResponsePattern&) = delete;
    ResponsePattern& operator=(const ResponsePattern&) = delete;

    // Registers with the collector given at construction; does nothing when already registered
    // or when there is no live collector.
    void activate();
    // Stores the collector and registers, unless the pattern already has a live collector.
    void setResponseCollector(std::weak_ptr<ResponseCollector> collector);
    // Unregisters; once it returns the data thread offers this pattern nothing more.
    void deactivate();

    // The predicates subclasses override; the base recognises nothing.
    virtual bool match_success(const WirelessPacket& packet);
    virtual bool match_success(DataBuffer& data);
    virtual bool match_fail(const WirelessPacket& packet);
    virtual bool match_fail(DataBuffer& data);
    virtual bool match_baseReceived(const WirelessPacket& packet);
    virtual bool match(const GyxDataField& field);

    // Dispatchers, run on the data thread under the match mutex.
    virtual bool match(const WirelessPacket& packet);
    virtual bool match(DataBuffer& data);

    // True when the reply (or a notice about it) arrived within the time-out.
    virtual bool wait(uint64_t milliseconds);
    // Ends a wait in progress (or the next one) at once, with no reply: the link it waits on is gone.
    void endWait() { m_event.notify(); }

    bool fullyMatched() const;
    bool success() const;

    // "The <name> command has failed."
    [[noreturn]] static void throwCommandFailed(const std::string& commandName);

protected:
    // Held while a match runs; subclasses take it to read what a match stored.
    mutable std::mutex m_matchMutex;
    WaitEvent m_event;
    bool m_fullyMatched = false;
    bool m_success = false;

private:
    // The reply is complete; runs under the match mutex.
    bool complete(bool succeeded);

    std::weak_ptr<ResponseCollector> m_collector;
    bool m_registered = false;
};

} // namespace vexa
