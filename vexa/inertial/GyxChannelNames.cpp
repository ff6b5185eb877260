// Composed channel names, interned. The names of every table row under every data class that can carry
// it are built once, on first use, into a table that is only read afterwards. Names that need more
// (additional identifiers, pairs the table lacks) are built on first sight into a cache that readers
// search without a lock. Both keep their texts for the life of the program, so the references handed
// out stay valid.
#include "vexa/inertial/GyxChannelNames.h"

#include "vexa/core/Utils.h"
#include "vexa/inertial/GyxFieldIds.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vexa
{

namespace
{

// Every data class a shared field can come in, and the GNSS classes.
constexpr uint8_t dataClasses[] = {0x80, 0x81, 0x82, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};
constexpr uint8_t gnssClasses[] = {0x81, 0x91, 0x92, 0x93, 0x94, 0x95};

const char* sharedSuffix(uint8_t dataClass)
{
    switch (dataClass)
    {
    case 0x80:
        return "_ahrsImu";
    case 0x81:
        return "_gnss";
    case 0x82:
        return "_estFilter";
    case 0xA0:
        return "_system";
    default:
        return "";
    }
}

std::string composeName(uint16_t fieldId, uint16_t qualifier)
{
    uint16_t lookup = fieldId;
    std::string prefix;
    const char* suffix = "";
    const auto dataClass = static_cast<uint8_t>(fieldId >> 8);
    const bool shared = GyxFieldIds::isSharedField(fieldId);
    if (shared || GyxFieldIds::isGnssDataClass(fieldId))
    {
        lookup = GyxFieldIds::canonicalFieldId(fieldId);
        if (dataClass >= 0x91 && dataClass <= 0x95)
            prefix = "gnss" + std::to_string(dataClass - 0x90) + "_";
        else if (shared)
            suffix = sharedSuffix(dataClass);
    }
    const char* name = GyxChannelNames::find(lookup, qualifier);
    if (name == nullptr)
        return "unknown_" + std::to_string(fieldId) + "-" + std::to_string(qualifier);
    std::string text = prefix + name + suffix;
    Utils::sanitizeName(text);
    return text;
}

constexpr uint32_t keyOf(uint16_t fieldId, uint16_t qualifier)
{
    return (static_cast<uint32_t>(fieldId) << 16) | qualifier;
}

// Open addressing over a power-of-two table of (key, name) pairs; built once, then read by any thread.
class KnownNames
{
public:
    KnownNames()
    {
        for (const GyxChannelNames::Entry& entry : GyxChannelNames::entries())
        {
            const uint16_t field = entry.field;
            if (GyxFieldIds::isSharedField(field))
                for (uint8_t dataClass : dataClasses)
                    add(GyxFieldIds::fieldId(dataClass, static_cast<uint8_t>(field)), entry.qualifier);
            else if (GyxFieldIds::isGnssDataClass(field))
                for (uint8_t dataClass : gnssClasses)
                    add(GyxFieldIds::fieldId(dataClass, static_cast<uint8_t>(field)), entry.qualifier);
            else
                add(field, entry.qualifier);
        }
    }

    const std::string* find(uint32_t key) const
    {
        for (uint32_t slot = hash(key);; slot = (slot + 1) & mask)
        {
            if (m_slots[slot].key == key)
                return m_slots[slot].name;
            if (m_slots[slot].key == empty)
                return nullptr;
        }
    }

private:
    static constexpr uint32_t bits = 12; // 4,096 slots for about 1,400 names
    static constexpr uint32_t mask = (1u << bits) - 1;
    static constexpr uint32_t empty = 0xFFFFFFFF;

    struct Slot
    {
        uint32_t key = empty;
        const std::string* name = nullptr;
    };

    static uint32_t hash(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - bits); }

    void add(uint16_t fieldId, uint16_t qualifier)
    {
        const uint32_t key = keyOf(fieldId, qualifier);
        uint32_t slot = hash(key);
        while (m_slots[slot].key != empty && m_slots[slot].key != key)
            slot = (slot + 1) & mask;
        if (m_slots[slot].key == key)
            return;
        m_names.push_back(composeName(fieldId, qualifier));
        m_slots[slot] = Slot{key, &m_names.back()};
    }

    std::vector<Slot> m_slots = std::vector<Slot>(std::size_t{1} << bits);
    std::deque<std::string> m_names; // stable addresses
};

const KnownNames& knownNames()
{
    static const KnownNames names;
    return names;
}

// Names with identifiers, and field/qualifier pairs outside the table: built on first sight, never
// removed. Readers take no lock: a name is published into an insert-only table of atomic pointers
// once complete; writers serialise on a mutex. Past half full, further names go to a locked map.
class NameCache
{
public:
    static constexpr std::size_t maxKeyed = 6;

    const std::string& get(uint16_t fieldId, uint16_t qualifier, std::span<const AdditionalIdentifier> identifiers,
                           bool useValueNames)
    {
        if (identifiers.size() > maxKeyed)
            return getLong(fieldId, qualifier, identifiers, useValueNames);
        Key key{};
        key.field = fieldId;
        key.qualifier = qualifier;
        key.count = static_cast<uint8_t>(identifiers.size());
        // Without identifiers the value names change nothing, so both forms share one entry.
        key.useValueNames = !identifiers.empty() && useValueNames;
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            key.identifiers[i] = identifiers[i];
        const uint64_t hash = hashOf(key);
        if (const std::string* name = find(key, hash))
            return *name;

        std::string text = compose(fieldId, qualifier, identifiers, useValueNames);
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (const std::string* name = find(key, hash))
            return *name;
        if (m_count < slotCount / 2)
        {
            m_entries.push_back(Entry{key, std::move(text)});
            const Entry* entry = &m_entries.back();
            uint64_t slot = hash & slotMask;
            while (m_slots[slot].load(std::memory_order_relaxed) != nullptr)
                slot = (slot + 1) & slotMask;
            m_slots[slot].store(entry, std::memory_order_release);
            ++m_count;
            return entry->name;
        }
        m_full.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> overflowLock(m_overflowMutex);
        return m_overflow.try_emplace(key, std::move(text)).first->second;
    }

private:
    struct Key
    {
        uint16_t field;
        uint16_t qualifier;
        uint8_t count;
        bool useValueNames;
        AdditionalIdentifier identifiers[maxKeyed];

        bool operator==(const Key& other) const
        {
            if (field != other.field || qualifier != other.qualifier || count != other.count ||
                useValueNames != other.useValueNames)
                return false;
            for (uint8_t i = 0; i < count; ++i)
                if (!(identifiers[i] == other.identifiers[i]))
                    return false;
            return true;
        }
    };

    struct Entry
    {
        Key key;
        std::string name;
    };

    struct KeyHash
    {
        std::size_t operator()(const Key& key) const { return static_cast<std::size_t>(hashOf(key)); }
    };

    static constexpr std::size_t slotBits = 14;
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    static constexpr uint64_t slotMask = slotCount - 1;

    static uint64_t hashOf(const Key& key)
    {
        uint64_t h = (uint64_t{key.field} << 24) ^ (uint64_t{key.qualifier} << 8) ^ (uint64_t{key.count} << 1) ^
                     static_cast<uint64_t>(key.useValueNames);
        h *= 0x9E3779B97F4A7C15ull;
        for (uint8_t i = 0; i < key.count; ++i)
        {
            const AdditionalIdentifier& id = key.identifiers[i];
            h = (h ^ id.type) * 0x100000001B3ull;
            h = (h ^ id.value) * 0x100000001B3ull;
            h = (h ^ id.specifier) * 0x100000001B3ull;
        }
        return h ^ (h >> 29);
    }

    const std::string* find(const Key& key, uint64_t hash)
    {
        for (uint64_t slot = hash & slotMask;; slot = (slot + 1) & slotMask)
        {
            const Entry* entry = m_slots[slot].load(std::memory_order_acquire);
            if (entry == nullptr)
                break;
            if (entry->key == key)
                return &entry->name;
        }
        if (!m_full.load(std::memory_order_acquire))
            return nullptr;
        std::lock_guard<std::mutex> lock(m_overflowMutex);
        const auto found = m_overflow.find(key);
        return found == m_overflow.end() ? nullptr : &found->second;
    }

    static std::string compose(uint16_t fieldId, uint16_t qualifier, std::span<const AdditionalIdentifier> identifiers,
                               bool useValueNames)
    {
        std::string text = composeName(fieldId, qualifier);
        for (const AdditionalIdentifier& identifier : identifiers)
            text += "_" + identifier.name(useValueNames);
        return text;
    }

    const std::string& getLong(uint16_t fieldId, uint16_t qualifier, std::span<const AdditionalIdentifier> identifiers,
                               bool useValueNames)
    {
        std::vector<uint32_t> key{fieldId, qualifier, useValueNames ? 1u : 0u};
        for (const AdditionalIdentifier& id : identifiers)
            key.insert(key.end(), {id.type, id.value, id.specifier});
        std::lock_guard<std::mutex> lock(m_writeMutex);
        auto found = m_long.find(key);
        if (found == m_long.end())
            found = m_long.emplace(std::move(key), compose(fieldId, qualifier, identifiers, useValueNames)).first;
        return found->second;
    }

    std::unique_ptr<std::atomic<const Entry*>[]> m_slots { new std::atomic<const Entry*>[ slotCount ]() };
    std::deque<Entry> m_entries; // stable addresses; written under m_writeMutex
    std::size_t m_count = 0;     // under m_writeMutex
    std::mutex m_writeMutex;     // taken before m_overflowMutex
    std::atomic<bool> m_full{false};
    std::mutex m_overflowMutex;
    std::unordered_map<Key, std::string, KeyHash> m_overflow; // node-based: texts never move
    std::map<std::vector<uint32_t>, std::string> m_long;      // under m_writeMutex
};

NameCache& nameCache()
{
    static NameCache cache;
    return cache;
}

} // namespace

const std::string& GyxChannelNames::channelName(uint16_t fieldId, uint16_t qualifier)
{
    // A thread's recent names, so that the few a device streams stay in the nearest cache.
    struct Recent
    {
        uint32_t key = 0xFFFFFFFF;
        const std::string* name = nullptr;
    };
    thread_local Recent recent[256];

    const uint32_t key = keyOf(fieldId, qualifier);
    Recent& slot = recent[(key * 0x9E3779B1u) >> 24];
    if (slot.key == key)
        return *slot.name;
    const std::string* name = knownNames().find(key);
    if (name == nullptr)
        name = &nameCache().get(fieldId, qualifier, {}, true);
    slot = Recent{key, name};
    return *name;
}

const std::string& GyxChannelNames::channelName(uint16_t fieldId, uint16_t qualifier,
                                                std::span<const AdditionalIdentifier> identifiers, bool useValueNames)
{
    if (identifiers.empty())
        return channelName(fieldId, qualifier);
    return nameCache().get(fieldId, qualifier, identifiers, useValueNames);
}

} // namespace vexa
