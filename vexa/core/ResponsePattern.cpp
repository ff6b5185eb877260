/*
 * Links a command's thread to the data thread. The pattern registers itself with a collector,
 * whose match calls run the overridable predicates, store the outcome under the match mutex and
 * signal the event that wait() sleeps on. The collector is held weakly, so a pattern may outlive
 * it.
 */
#include "vexa/core/ResponsePattern.h"

#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"

#include <utility>

namespace vexa
{

ResponsePattern::ResponsePattern(std::weak_ptr<ResponseCollector> collector) : m_collector(std::move(collector)) {}

ResponsePattern::~ResponsePattern()
{
    deactivate();
}

void ResponsePattern::deactivate()
{
    if (!m_registered)
        return;
    // The flag is still set after the collector dropped a fully matched pattern; unregistering
    // then finds no entry and changes nothing.
    m_registered = false;
    if (auto collector = m_collector.lock())
        collector->unregisterResponse(this);
}

void ResponsePattern::activate()
{
    if (m_registered)
        return;
    if (auto collector = m_collector.lock())
    {
        collector->registerResponse(this);
        m_registered = true;
    }
}

void ResponsePattern::setResponseCollector(std::weak_ptr<ResponseCollector> collector)
{
    if (!m_collector.expired())
        return;
    m_collector = std::move(collector);
    // The flag referred to the expired collector; left set, it would make activate() return
    // without registering.
    m_registered = false;
    activate();
}

bool ResponsePattern::match_success(const WirelessPacket&)
{
    return false;
}

bool ResponsePattern::match_success(DataBuffer&)
{
    return false;
}

bool ResponsePattern::match_fail(const WirelessPacket&)
{
    return false;
}

bool ResponsePattern::match_fail(DataBuffer&)
{
    return false;
}

bool ResponsePattern::match_baseReceived(const WirelessPacket&)
{
    return false;
}

bool ResponsePattern::match(const GyxDataField&)
{
    return false;
}

bool ResponsePattern::match(const WirelessPacket& packet)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // A base station's notice that it has the command: wake the waiter, keep waiting for the node.
    if (match_baseReceived(packet))
    {
        // m_fullyMatched stays false, which is how the waiter tells this notice from the final
        // reply.
        m_event.notify();
        return true;
    }
    if (match_success(packet))
        return complete(true);
    if (match_fail(packet))
        return complete(false);
    return false;
}

bool ResponsePattern::match(DataBuffer& data)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (match_success(data))
        return complete(true);
    // Reads on from wherever match_success left the buffer.
    if (match_fail(data))
        return complete(false);
    return false;
}

bool ResponsePattern::complete(bool succeeded)
{
    // Both flags are set before the event, so a woken thread finds the outcome in place.
    m_fullyMatched = true;
    m_success = succeeded;
    m_event.notify();
    return true;
}

bool ResponsePattern::wait(uint64_t milliseconds)
{
    // endWait() signals the same event, so true alone does not prove a reply; fullyMatched() and
    // success() tell.
    return m_event.timedWait(milliseconds);
}

bool ResponsePattern::fullyMatched() const
{
    // The mutex is not recursive: a predicate called from match() would deadlock if it called this
    // or success().
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_fullyMatched;
}

bool ResponsePattern::success() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_success;
}

void ResponsePattern::throwCommandFailed(const std::string& commandName)
{
    throw Error("The " + commandName + " command has failed.");
}

} // namespace vexa
