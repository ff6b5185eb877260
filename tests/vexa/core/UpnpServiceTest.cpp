/*
 * Tests UPnP discovery in two halves. The description tests feed XML text straight to the parser
 * and check which device is picked, how its fields are cleaned up and how its presentation address
 * is completed. The search tests run the service against a local SSDP responder, with callbacks
 * that write to a shared event list which the test thread waits on and then splits into separate
 * searches.
 */
#include "vexa/core/UpnpService.h"

#include "vexa/core/Error.h"
#include "vexa/core/support/SsdpResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using vexa::UpnpDevice;
using vexa::UpnpService;

namespace
{

// The device type searched for, shared by the parser tests and the responder, which must agree on
// it for a device to be reported.
const std::string target = "urn:example-org:device:probe:1";

TEST(UpnpServiceDescription, ReadsTheDeviceOfTheSearchedType)
{
    // The wanted device is nested in the root device's list, so looking at the root alone would
    // return Gateway and uuid:outer.
    const std::string xml = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
  <specVersion><major>1</major><minor>0</minor></specVersion>
  <device>
    <deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>
    <friendlyName>Gateway</friendlyName>
    <UDN>uuid:outer</UDN>
    <deviceList>
      <device>
        <deviceType>urn:example-org:device:probe:1</deviceType>
        <friendlyName> Probe &amp; Co </friendlyName>
        <manufacturer>Maker</manufacturer>
        <manufacturerURL>http://maker.example/</manufacturerURL>
        <modelDescription>A probe</modelDescription>
        <modelName>KIVO</modelName>
        <modelNumber>2</modelNumber>
        <modelURL>http://maker.example/kivo</modelURL>
        <serialNumber>SN-1</serialNumber>
        <UDN>uuid:inner</UDN>
        <UPC>012345678905</UPC>
        <presentationURL>ui/index.html</presentationURL>
      </device>
    </deviceList>
  </device>
</root>)";
    const UpnpDevice device = UpnpService::parseDescription(xml, "http://10.0.0.5:49152/desc/root.xml", target);
    // The friendly name loses its surrounding blanks and its entity is decoded. The relative
    // ui/index.html replaces root.xml in the description's own address, which keeps the desc
    // folder and the port.
    EXPECT_EQ(device, (UpnpDevice{"A probe", "Probe & Co", "Maker", "http://maker.example/", "KIVO", "2",
                                  "http://maker.example/kivo", "http://10.0.0.5:49152/desc/ui/index.html", "SN-1",
                                  target, "uuid:inner", "012345678905"}));

    // No device of the type: the root device, with whatever it gives.
    const UpnpDevice root = UpnpService::parseDescription(xml, "http://10.0.0.5/d.xml", "urn:x:device:other:1");
    EXPECT_EQ(root.uniqueDeviceName, "uuid:outer");
    EXPECT_EQ(root.modelName, "");
}

TEST(UpnpServiceDescription, PresentationUrlIsMadeAbsolute)
{
    const std::pair<std::string, std::string> cases[] = {
        {"http://10.0.0.9/", "http://10.0.0.9/"},
        {"/index.html", "http://10.0.0.5:80/index.html"},
        {"index.html", "http://10.0.0.5:80/a/index.html"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
    {
        const std::string xml = "<root><device><presentationURL>" + given + "</presentationURL></device></root>";
        EXPECT_EQ(UpnpService::parseDescription(xml, "http://10.0.0.5:80/a/d.xml", target).presentationUrl, expected)
            << given;
    }
}

TEST(UpnpServiceDescription, TextThatIsNoDescriptionFails)
{
    // Three ways to fail: no text, XML that breaks off, and well-formed XML without a device. The
    // exception is the same type for each, so a caller needs one handler.
    for (const std::string xml : {"", "<root><device>", "<html><body>hello</body></html>"})
        EXPECT_THROW(UpnpService::parseDescription(xml, "http://10.0.0.5/d.xml", target), vexa::Error) << xml;
}

// What the service reported, in order: a device's UDN, or "|" for a completed search.
class Recorder
{
public:
    void add(const std::string& event)
    {
        // The callbacks run on a different thread from the test, which is blocked in
        // waitForSearches meanwhile, so every access to the list takes the lock.
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // Waits until that many searches completed; false after a generous time.
    bool waitForSearches(int count)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before waiting too, so searches that finished before the call
        // are counted and no notification can be missed.
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return std::count(m_events.begin(), m_events.end(), "|") >= count; });
    }
    // Returns a copy, so the caller can keep iterators into it while the service goes on adding
    // events.
    std::vector<std::string> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

TEST(UpnpServiceSearch, ReportsEachAnsweringDeviceOncePerSearch)
{
    SsdpResponder responder(target);
    responder.publish("a", SsdpResponder::description("uuid:a", "KIVO", "http://10.0.0.5/", "1", target));
    responder.publish("b", SsdpResponder::description("uuid:b", "Other", "", "2", target));
    responder.publish("missing", ""); // its description answers 404
    // Has a valid description but answers with a different search type, so its uuid:f must not
    // appear.
    responder.publish("foreign", SsdpResponder::description("uuid:f", "KIVO", "", "3", target), "upnp:rootdevice");

    // Declared before the service and therefore destroyed after it, so the callbacks have a
    // recorder for as long as the service exists.
    Recorder recorder;
    UpnpService* self = nullptr;
    UpnpService service(target, {"127.0.0.1", responder.ssdpPort(), 1},
                        {[&](const UpnpDevice& device) { recorder.add(device.uniqueDeviceName); },
                         [&]
                         {
                             // The mark goes in before the restart is requested, so devices found
                             // by the next search are listed after it.
                             recorder.add("|");
                             self->requestRestart();
                         }});
    self = &service;
    ASSERT_TRUE(recorder.waitForSearches(2));

    const auto events = recorder.events();
    // Two marks are certain to be in the list after the successful wait, so both lookups succeed
    // and firstEnd + 1 is a valid position.
    const auto firstEnd = std::find(events.begin(), events.end(), "|");
    const auto secondEnd = std::find(firstEnd + 1, events.end(), "|");
    for (const auto& [begin, end] : {std::pair{events.begin(), firstEnd}, std::pair{firstEnd + 1, secondEnd}})
    {
        std::vector<std::string> search(begin, end);
        // Answers may come in either order. The comparison is with the full list, so a device
        // reported twice in one search would fail it as well.
        std::sort(search.begin(), search.end());
        EXPECT_EQ(search, (std::vector<std::string>{"uuid:a", "uuid:b"}));
    }
    // At least two, not exactly two, because every finished search requests another while the test
    // is reading the results.
    EXPECT_GE(responder.searches(), 2u);
}

TEST(UpnpServiceSearch, UnusableSearchAddressEndsTheSearchQuietly)
{
    bool called = false;
    {
        UpnpService service(target, {"not-an-address", 1900, 1},
                            {[&](const UpnpDevice&) { called = true; }, [&] { called = true; }});
        // Gives the search time to fail. The flag is looked at after the service is gone, so a
        // callback during its destruction would be caught too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(called);
}

} // namespace
