/*
 * Stores the latest time and state for each node address in two maps that live in one
 * function-local static. An operation locks the mutex, touches one map and hands its result back
 * by value, so no reference into a map leaves the lock.
 */
#include "vexa/wireless/NodeCommTimes.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"

#include <map>
#include <mutex>

namespace vexa::NodeCommTimes
{

namespace
{

// One lock for both maps: every operation touches one map briefly.
struct Maps
{
    std::mutex mutex;
    std::map<uint32_t, Timestamp> lastCommunication;
    std::map<uint32_t, DeviceState> deviceState;
};

Maps& maps()
{
    // Built on first use, so a call made during static initialisation elsewhere finds the maps
    // ready.
    static Maps instance;
    return instance;
}

} // namespace

void updateCommTime(uint32_t nodeAddress)
{
    // The clock is read before locking, which leaves only the map write under the lock.
    const Timestamp now(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX);
    Maps& m = maps();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.lastCommunication.insert_or_assign(nodeAddress, now);
}

Timestamp getLastCommTime(uint32_t nodeAddress)
{
    Maps& m = maps();
    std::lock_guard<std::mutex> lock(m.mutex);
    const auto found = m.lastCommunication.find(nodeAddress);
    if (found == m.lastCommunication.end())
        throw Error_NoData("The Node has not yet been communicated with.");
    // The copy is made before lock_guard releases the mutex.
    return found->second;
}

void updateDeviceState(uint32_t nodeAddress, DeviceState state)
{
    Maps& m = maps();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.deviceState.insert_or_assign(nodeAddress, state);
}

DeviceState getDeviceState(uint32_t nodeAddress)
{
    Maps& m = maps();
    std::lock_guard<std::mutex> lock(m.mutex);
    const auto found = m.deviceState.find(nodeAddress);
    return found == m.deviceState.end() ? DeviceState::unknown : found->second;
}

} // namespace vexa::NodeCommTimes
