// A node's information is read from the node once per value, a failed read is tried again, and threads
// asking together share one read.
#include "vexa/wireless/NodeInfo.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessModels;
using namespace vexa::WirelessTypes;

namespace
{

// Counts how often NodeInfo calls the readers it was given, so that the tests can tell a kept
// value from a new read. A CountingNode hands three callbacks to a NodeInfo; each callback bumps
// its own counter and returns a fixed value, and the firmware one can be told to throw first. The
// tests then ask the NodeInfo, or a copy of it, and compare the counters with the number of
// questions. The last test brings its own callbacks, because its read has to block.
struct CountingNode
{
    std::atomic<int> firmwareReads{0};
    std::atomic<int> modelReads{0};
    std::atomic<int> regionReads{0};
    std::atomic<int> failuresLeft{0};

    // The callbacks hold a pointer to this object, so the CountingNode must outlive each NodeInfo
    // made here and each copy of it.
    NodeInfo info()
    {
        return NodeInfo({[this]
                         {
                             // Counted before the possible throw, so failed reads count too.
                             ++firmwareReads;
                             if (failuresLeft > 0)
                             {
                                 --failuresLeft;
                                 throw Error_NodeCommunication(300);
                             }
                             return Version(10, 33392, 0);
                         },
                         [this]
                         {
                             ++modelReads;
                             return kestro200;
                         },
                         [this]
                         {
                             ++regionReads;
                             return region_japan;
                         }});
    }
};

TEST(NodeInfoTest, FixedValuesNeedNoNode)
{
    const NodeInfo info(Version(12, 41495, 0), pelto_200_8g, region_europeanUnion);
    EXPECT_EQ(info.firmwareVersion(), Version(12, 41495, 0));
    EXPECT_EQ(info.model(), pelto_200_8g);
    EXPECT_EQ(info.regionCode(), region_europeanUnion);
}

TEST(NodeInfoTest, EachValueIsReadOnceAndOnlyWhenAsked)
{
    CountingNode node;
    const NodeInfo info = node.info();
    EXPECT_EQ(node.modelReads, 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(info.model(), kestro200);
    EXPECT_EQ(node.modelReads, 1);
    EXPECT_EQ(node.firmwareReads, 0);

    // Copied after the model was read but before the firmware was. The model must come along
    // without a new read, and the firmware read through the copy must also serve the original,
    // which is why both counters end at 1.
    const NodeInfo copy = info;
    EXPECT_EQ(copy.model(), kestro200);
    EXPECT_EQ(copy.firmwareVersion(), Version(10, 33392, 0));
    EXPECT_EQ(info.firmwareVersion(), Version(10, 33392, 0));
    EXPECT_EQ(node.modelReads, 1);
    EXPECT_EQ(node.firmwareReads, 1);
    EXPECT_EQ(node.regionReads, 0);
}

TEST(NodeInfoTest, AFailedReadIsTriedAgainByTheNextQuestion)
{
    CountingNode node;
    node.failuresLeft = 2;
    const NodeInfo info = node.info();

    EXPECT_THROW(info.firmwareVersion(), Error_NodeCommunication);
    EXPECT_THROW(info.firmwareVersion(), Error_NodeCommunication);
    EXPECT_EQ(info.firmwareVersion(), Version(10, 33392, 0));
    EXPECT_EQ(info.firmwareVersion(), Version(10, 33392, 0));
    // Two reads throw, the third succeeds and the fourth question is answered from the kept value,
    // so 3 and not 4.
    EXPECT_EQ(node.firmwareReads, 3);
}

TEST(NodeInfoTest, EightThreadsAskingAtOnceShareOneSlowRead)
{
    constexpr int threadCount = 8;
    std::latch allAsking(threadCount);
    std::atomic<int> reads{0};
    // The read holds until every thread has reached its question, so all of them ask while it runs.
    const NodeInfo info({[] { return Version(10, 0, 0); },
                         [&]
                         {
                             ++reads;
                             allAsking.wait();
                             return nimbo201;
                         },
                         [] { return region_usa; }});

    // Sized beforehand so that each thread writes only its own element and nothing is reallocated;
    // no lock is needed.
    std::vector<NodeModel> answers(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Must come before the question: the thread that runs the read waits for all eight
                // counts, its own included, and would otherwise block for good.
                allAsking.count_down();
                answers[i] = info.model();
            });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(reads, 1);
    // The set folds equal answers into one, so a single differing answer among the eight would
    // show as a second element.
    EXPECT_EQ(std::set<NodeModel>(answers.begin(), answers.end()), std::set<NodeModel>{nimbo201});
}

} // namespace
