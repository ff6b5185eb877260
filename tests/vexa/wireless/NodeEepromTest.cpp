// The node EEPROM against the simulated base station and its node, with a stand-in for the node object:
// what the cache answers, which group read fills it (page or batch), how many attempts a failing word
// gets, which words are always read or written, and that a failed write forgets its word. Every count
// is of the commands the simulator logged.
#include "vexa/wireless/NodeEeprom.h"
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromOwner.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace vexa;
using namespace basetest;

namespace
{

constexpr uint32_t nodeAddress = 100;

// What the node object will be to its EEPROM: here a fixed table, and a mutex of its own that it holds
// while it asks for the table, as the node will.
class StandInNode : public NodeEepromOwner
{
public:
    explicit StandInNode(WirelessProtocol table, bool extended = true) : m_table(std::move(table)), m_extended(extended)
    {
    }

    uint32_t nodeAddress() const override { return ::nodeAddress; }
    WirelessProtocol protocol(WirelessTypes::CommProtocol) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return m_table;
    }
    bool supportsExtendedEeprom() override { return m_extended; }

    std::recursive_mutex mutex;

private:
    WirelessProtocol m_table;
    bool m_extended;
};

template <typename E> std::string messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

Bytes nodeRead(uint16_t location)
{
    return join({word(0x0007), word(location)});
}

Bytes nodeWrite(uint16_t location)
{
    return join({word(0x0008), word(location)});
}

Bytes page(uint16_t index)
{
    return join({Bytes{0x05}, word(nodeAddress), word(index)});
}

const Bytes batch = word(0x000A);

// A base station on the simulator with node 100 behind it; generous time-outs, since time is not the
// subject (refusals come back at once).
struct NodeSetup
{
    NodeSetup(WirelessProtocol table, std::vector<std::string> options, NodeEepromSettings settings = {},
              bool extended = true)
        : sim(Link::pty, withNode(std::move(options))), node(std::move(table), extended),
          eeprom(node, sim.base(), settings)
    {
        sim.base().timeout(3000);
    }

    static std::vector<std::string> withNode(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--node", "100"});
        return options;
    }

    SimulatedBase sim;
    StandInNode node;
    NodeEeprom eeprom;
};

TEST(NodeEepromTest, APageFillsTheCacheAndSomeWordsAreAlwaysRead)
{
    NodeSetup setup(WirelessProtocol::buildProtocolRevision1(),
                    {"--node-eeprom", "100:12=0x0102", "--node-eeprom", "100:262=0x0262", "--node-eeprom",
                     "100:264=0x0264", "--node-eeprom", "100:0=7"});
    NodeEeprom& eeprom = setup.eeprom;
    SimulatedBase& sim = setup.sim;

    EXPECT_EQ(eeprom.readEeprom(12), 0x0102);
    EXPECT_EQ(eeprom.readEeprom(12), 0x0102);
    EXPECT_EQ(eeprom.readEeprom(262), 0x0262); // the same page
    EXPECT_EQ(sim.count(page(0)), 1u);
    EXPECT_EQ(eeprom.readEeprom(264), 0x0264);
    EXPECT_EQ(eeprom.readEeprom(526), 0xFFFF);
    EXPECT_EQ(sim.count(page(1)), 1u);
    EXPECT_EQ(sim.count(nodeRead(12)) + sim.count(nodeRead(264)), 0u);

    // Words the node changes by itself: each read asks again (here by page, the group read of this table).
    for (uint16_t location : {0, 2, 4, 246})
    {
        const std::size_t before = sim.count(page(0));
        eeprom.readEeprom(location);
        EXPECT_EQ(sim.count(page(0)), before + 1) << location;
    }
    EXPECT_EQ(eeprom.readEeprom(0), 7);

    // Beyond the two pages: no group read; one single read.
    EXPECT_EQ(eeprom.readEeprom(528), 0xFFFF);
    EXPECT_EQ(sim.count(nodeRead(528), 1), 1u);
    EXPECT_EQ(sim.count(page(2)), 0u);
}

TEST(NodeEepromTest, WordsAlwaysReadAndAlwaysWritten)
{
    NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), {}, NodeEepromSettings{false, 3, true});
    NodeEeprom& eeprom = setup.eeprom;
    SimulatedBase& sim = setup.sim;

    for (uint16_t location : {0, 2, 4, 232, 246, 1030, 1040})
    {
        eeprom.readEeprom(location);
        eeprom.readEeprom(location);
        EXPECT_EQ(sim.count(nodeRead(location)), 2u) << location;
    }
    eeprom.readEeprom(12);
    eeprom.readEeprom(12);
    EXPECT_EQ(sim.count(nodeRead(12)), 1u);

    eeprom.writeEeprom(70, 5);
    eeprom.writeEeprom(70, 5);
    EXPECT_EQ(sim.count(nodeWrite(70)), 1u);
    EXPECT_EQ(eeprom.readEeprom(70), 5);
    EXPECT_EQ(sim.count(nodeRead(70)), 0u);
    // 232: the node's bootloader clears it after taking an image, so a second upgrade must send it again.
    for (uint16_t location : {90, 232, 250, 684, 1024, 1030})
    {
        eeprom.writeEeprom(location, 0);
        eeprom.writeEeprom(location, 0);
        EXPECT_EQ(sim.count(nodeWrite(location)), 2u) << location;
    }
    EXPECT_TRUE(eeprom.changed());
}

TEST(NodeEepromTest, AttemptsOfAFailingWord)
{
    // Code 7 is a refusal without a message of its own: the attempt failed, the next one is made.
    const std::vector<std::string> refused{"--node-eeprom-error", "100:528=7", "--node-eeprom-error", "100:40=7"};
    {
        NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), refused);
        // The skipped group read counts: numRetries single reads.
        EXPECT_EQ(messageOf<Error_NodeCommunication>([&] { setup.eeprom.readEeprom(528); }),
                  "Failed to read EEPROM 528 from Node 100");
        EXPECT_EQ(setup.sim.count(nodeRead(528)), 3u);
        // A failed write: numRetries + 1 attempts.
        EXPECT_EQ(messageOf<Error_NodeCommunication>([&] { setup.eeprom.writeEeprom(40, 1); }),
                  "Failed to write EEPROM 40 to Node 100");
        EXPECT_EQ(setup.sim.count(nodeWrite(40)), 4u);
    }
    {
        // Cache off: no group read, numRetries + 1 single reads.
        NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), refused, NodeEepromSettings{true, 3, false});
        EXPECT_THROW(setup.eeprom.readEeprom(40), Error_NodeCommunication);
        EXPECT_EQ(setup.sim.count(nodeRead(40)), 4u);
        EXPECT_EQ(setup.sim.count(page(0)), 0u);
    }
    {
        NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), refused, NodeEepromSettings{false, 0, true});
        EXPECT_THROW(setup.eeprom.readEeprom(40), Error_NodeCommunication);
        EXPECT_EQ(setup.sim.count(nodeRead(40)), 1u);
    }
}

TEST(NodeEepromTest, AFailedWriteForgetsTheWord)
{
    NodeSetup setup(WirelessProtocol::buildProtocolRevision1(),
                    {"--node-eeprom", "100:42=9", "--node-eeprom-error", "100:42=7", "--node-eeprom", "100:44=9",
                     "--node-eeprom-error", "100:44=3"});
    NodeEeprom& eeprom = setup.eeprom;
    eeprom.readEeprom(12); // page 0 holds 42 and 44
    uint16_t cached = 0;
    ASSERT_TRUE(eeprom.readCache(42, cached));
    EXPECT_EQ(cached, 9);

    EXPECT_THROW(eeprom.writeEeprom(42, 10), Error_NodeCommunication);
    EXPECT_FALSE(eeprom.readCache(42, cached));
    // A refusal with a message passes at once, and forgets the word too.
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { eeprom.writeEeprom(44, 10); }), "EEPROM 44 is read only.");
    EXPECT_EQ(setup.sim.count(nodeWrite(44)), 1u);
    EXPECT_FALSE(eeprom.readCache(44, cached));
    EXPECT_FALSE(eeprom.changed());
}

TEST(NodeEepromTest, ALateAcknowledgementDoesNotKeepTheOldWord)
{
    // The write reaches the node but its answer comes after the time-out: the word must be asked again.
    NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), {"--node-eeprom", "100:40=5", "--reply-delay", "400"},
                    NodeEepromSettings{false, 0, true});
    BaseStation& base = setup.sim.base();
    EXPECT_EQ(setup.eeprom.readEeprom(40), 5);
    base.timeout(20);
    EXPECT_THROW(setup.eeprom.writeEeprom(40, 6), Error_NodeCommunication);
    base.timeout(5000);
    EXPECT_EQ(setup.eeprom.readEeprom(40), 6);
    EXPECT_EQ(setup.sim.count(nodeRead(40)), 2u);
}

TEST(NodeEepromTest, BatchReadsOnThirdFramingTables)
{
    {
        NodeSetup setup(WirelessProtocol::buildProtocolAspp3(), {"--node-eeprom", "100:300=3", "--node-eeprom",
                                                                 "100:362=0x0362", "--node-eeprom-error", "100:20=7"});
        NodeEeprom& eeprom = setup.eeprom;
        EXPECT_EQ(eeprom.readEeprom(300), 3);
        // 32 words from 300 on are cached.
        EXPECT_EQ(eeprom.readEeprom(362), 0x0362);
        EXPECT_EQ(eeprom.readEeprom(330), 0xFFFF);
        EXPECT_EQ(setup.sim.count(batch, 3), 1u);
        EXPECT_EQ(eeprom.readEeprom(364), 0xFFFF);
        EXPECT_EQ(setup.sim.count(batch, 3), 2u);
        EXPECT_EQ(setup.sim.count(nodeRead(300)) + setup.sim.count(page(0)), 0u);
        // A word the batch leaves out (the node refuses it) is then read singly: numRetries attempts.
        EXPECT_THROW(setup.eeprom.readEeprom(20), Error_NodeCommunication);
        EXPECT_EQ(setup.sim.count(batch, 3), 3u);
        EXPECT_EQ(setup.sim.count(nodeRead(20), 3), 3u);
    }
    {
        // An empty batch has not read the word: it counts as a failed attempt and single reads follow.
        NodeSetup setup(WirelessProtocol::buildProtocolAspp3(), {"--batch-words", "0", "--node-eeprom", "100:300=3"});
        EXPECT_EQ(setup.eeprom.readEeprom(300), 3);
        EXPECT_EQ(setup.sim.count(batch, 3), 1u);
        EXPECT_EQ(setup.sim.count(nodeRead(300), 3), 1u);
    }
}

TEST(NodeEepromTest, ExtendedWordsNeedTheFirmware)
{
    {
        NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), {}, NodeEepromSettings{}, false);
        const std::size_t before = setup.sim.log().size();
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { setup.eeprom.readEeprom(1024); }),
                  "EEPROM 1024 is not supported.");
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { setup.eeprom.writeEeprom(1030, 1); }),
                  "EEPROM 1030 is not supported.");
        EXPECT_EQ(setup.sim.log().size(), before); // not even the base station was asked
    }
    {
        // A node that refuses it itself (firmware 9): the refusal's message.
        NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), {"--node-firmware", "100=9.20.0"});
        EXPECT_EQ(messageOf<Error_NotSupported>([&] { setup.eeprom.readEeprom(1024); }),
                  "EEPROM 1024 is not supported.");
        EXPECT_EQ(setup.sim.count(nodeRead(1024)), 1u);
    }
}

TEST(NodeEepromTest, LegacyTablesUseTheLegacyForms)
{
    NodeSetup setup(WirelessProtocol::buildBaseProtocol(), {"--node-eeprom", "100:70=4"},
                    NodeEepromSettings{false, 3, true});
    EXPECT_EQ(setup.eeprom.readEeprom(70), 4);
    setup.eeprom.writeEeprom(70, 8);
    EXPECT_EQ(setup.sim.count(join({word(0x0003), word(70)}), 1), 1u);
    EXPECT_EQ(setup.sim.count(join({word(0x0004), word(70), word(8)}), 1), 1u);
    EXPECT_EQ(setup.sim.count(nodeRead(70)) + setup.sim.count(nodeWrite(70)), 0u);
}

TEST(NodeEepromTest, PagesAndBatchesIntoTheCache)
{
    NodeSetup setup(WirelessProtocol::buildProtocolRevision1(), {});
    NodeEeprom& eeprom = setup.eeprom;
    uint16_t value = 0;
    eeprom.updateCacheFromPage(ByteStream(Bytes{0x12, 0x34, 0x00, 0x05}), 1);
    ASSERT_TRUE(eeprom.readCache(264, value));
    EXPECT_EQ(value, 0x1234);
    ASSERT_TRUE(eeprom.readCache(266, value));
    EXPECT_EQ(value, 5);
    // An odd byte count keeps the whole words before it.
    try
    {
        eeprom.updateCacheFromPage(ByteStream(Bytes{0xAB, 0xCD, 0x01}), 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "The requested position is out of range");
    }
    ASSERT_TRUE(eeprom.readCache(0, value));
    EXPECT_EQ(value, 0xABCD);
    EXPECT_FALSE(eeprom.readCache(2, value));

    eeprom.updateCacheFromBatch({{100, 5}, {102, 7}});
    EXPECT_EQ(eeprom.readEeprom(100), 5);
    EXPECT_EQ(eeprom.readEeprom(102), 7);
    EXPECT_TRUE(setup.sim.log().empty());
}

TEST(NodeEepromTest, ReadersWritersAndTheNodesOwnLockTogether)
{
    // Readers and writers of one node, while another thread holds the node's mutex and empties the cache,
    // as the node's cache reset does: every read answers right and nothing waits forever.
    NodeSetup setup(WirelessProtocol::buildProtocolAspp3(),
                    {"--node-eeprom", "100:300=3", "--node-eeprom", "100:12=0x0102"});
    NodeEeprom& eeprom = setup.eeprom;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::future<void>> workers;
    for (int thread = 0; thread < 4; ++thread)
        workers.push_back(std::async(std::launch::async,
                                     [&, thread]
                                     {
                                         for (int round = 0; round < 40; ++round)
                                         {
                                             if (thread == 3)
                                                 eeprom.writeEeprom(70, static_cast<uint16_t>(round));
                                             else if (eeprom.readEeprom(thread == 0 ? 300 : 12) !=
                                                      (thread == 0 ? 3 : 0x0102))
                                                 ++wrong;
                                         }
                                     }));
    auto reset = std::async(std::launch::async,
                            [&]
                            {
                                while (!stop)
                                {
                                    std::lock_guard<std::recursive_mutex> lock(setup.node.mutex);
                                    eeprom.clearCache();
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                }
                            });
    for (auto& worker : workers)
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    stop = true;
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    for (auto& worker : workers)
        worker.get();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
