/*
 * Runs a KivoFinder against a local SSDP responder and follows its list through several searches.
 * Four devices are announced and two qualify; later one is withdrawn and must vanish while the
 * other stays listed. The list changes while the test runs, so states are awaited by polling
 * through waitFor.
 */
#include "vexa/core/KivoFinder.h"

#include "vexa/core/support/SsdpResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using vexa::KivoFinder;
using vexa::KivoInfo;

namespace
{

using Clock = std::chrono::steady_clock;

std::string kivo(const std::string& udn, const std::string& modelName, const std::string& serial)
{
    return SsdpResponder::description(udn, modelName, "http://10.0.0.5/index.html", serial, KivoFinder::searchTarget);
}

// Polls until the condition holds, checking `always` on every list seen meanwhile; false after a
// generous time.
bool waitFor(const KivoFinder& finder, const std::function<bool(const KivoFinder::KivoList&)>& condition,
             const std::function<void(const KivoFinder::KivoList&)>& always = {})
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline)
    {
        const auto list = finder.foundKivos();
        // Runs before the condition, so the list that ends the wait is checked as well.
        if (always)
            always(list);
        if (condition(list))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(KivoFinder, PublishesKivosUntilACompleteSearchMissesThem)
{
    SsdpResponder responder(KivoFinder::searchTarget);
    // Only the exact model name "KIVO" is accepted: the lower-case name and the longer one that
    // merely begins with it must stay out of the list.
    responder.publish("one", kivo("uuid:one", "KIVO", "SN-1"));
    responder.publish("two", kivo("uuid:two", "KIVO", "SN-2"));
    responder.publish("lower", kivo("uuid:lower", "kivo", "SN-3"));
    responder.publish("longer", kivo("uuid:longer", "KIVO-2000", "SN-4"));

    // A search lasts MX + 1 = 3 s, long enough to tell "at once" from "after the search".
    KivoFinder finder({"127.0.0.1", responder.ssdpPort(), 2});
    ASSERT_TRUE(waitFor(finder, [](const auto& list) { return list.size() == 2; }));
    EXPECT_EQ(responder.searches(), 1u) << "found only when the first search completed";

    const KivoFinder::KivoList both = {{"uuid:one", {"http://10.0.0.5/index.html", "SN-1"}},
                                       {"uuid:two", {"http://10.0.0.5/index.html", "SN-2"}}};
    const auto twoStaysListed = [](const auto& list) { EXPECT_EQ(list.count("uuid:two"), 1u); };
    ASSERT_TRUE(waitFor(
        finder, [&](const auto&) { return responder.searches() >= 3; }, twoStaysListed));
    EXPECT_EQ(finder.foundKivos(), both);

    responder.withdraw("one");
    // Read after the withdrawal. If it is 3, search 3 may still have found the device and search 4
    // misses it, so the removal must show before a sixth search starts.
    const auto withdrawnAt = responder.searches();
    ASSERT_TRUE(waitFor(
        finder, [](const auto& list) { return list.count("uuid:one") == 0; }, twoStaysListed));
    // The search running at the withdrawal may still have found it; the one after cannot have.
    EXPECT_LE(responder.searches(), withdrawnAt + 2);
    EXPECT_EQ(finder.foundKivos(), (KivoFinder::KivoList{{"uuid:two", {"http://10.0.0.5/index.html", "SN-2"}}}));
}

} // namespace
