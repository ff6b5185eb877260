// The repository's own routes below "devices/": delegation, the device lists, adding a wireless node and
// the removals, with the codes the page relies on.
#include "Backend/repository/DeviceTesting.h"

namespace Quennix::testing
{
namespace
{

class RepositoryRoutesTest : public DevicesTest
{
};

class RepositoryRoutesBeforeInit : public RepositoryTest
{
};

// The unsigned numbers of a reply that holds nothing else.
std::vector<std::uint32_t> numbers(Xdr reply)
{
    std::vector<std::uint32_t> values;
    while (!reply.empty())
        values.push_back(reply.readUint());
    return values;
}

Xdr node(std::uint32_t address, std::uint32_t protocol, const std::string& parent = "local")
{
    Xdr request;
    request.writeUint(address);
    request.writeUint(protocol);
    request.writeString(parent);
    return request;
}

Xdr named(const std::string& name)
{
    Xdr request;
    request.writeString(name);
    return request;
}

TEST_F(RepositoryRoutesBeforeInit, OnlyTheInitialisationAndTheRemovalsAnswer)
{
    const std::string locked = "503-002 The target of the command is locked: Must initialize local device.";
    EXPECT_EQ(errorOf("GET", "devices/local/sensors/"), locked);
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/"), locked);
    EXPECT_EQ(errorOf("GET", "devices/local/addNode"), locked); // the init check comes before the method's
    EXPECT_EQ(errorOf("GET", "devices/xyz/init"), locked);      // another device name is checked first
    EXPECT_EQ(errorOf("GET", "devices/local/init"), "404-013 The stateful activity is not in progress.");
    // The removals have no init check: an unknown name is the answer.
    EXPECT_EQ(errorOf("POST", "devices/local/removeRTKNode", named("inertial-1")),
              "404-001 A Sensor name was used that doesn't exist (Sensor: inertial-1).");
    EXPECT_EQ(errorOf("POST", "devices/local/removeBaseStation", named("base-1")),
              "404-012 A BaseStation name was used that doesn't exist (BaseStation: base-1).");
}

TEST_F(RepositoryRoutesTest, ListsAndDelegationOfAnEmptyRepository)
{
    EXPECT_EQ(numbers(call("GET", "devices/local/sensors/")), (std::vector<std::uint32_t>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(numbers(call("GET", "devices/local/basestations/")), (std::vector<std::uint32_t>{1, 0}));
    // After the initialisation a device name that is neither this computer nor one of its gateways answers
    // nothing of either.
    EXPECT_EQ(errorOf("GET", "devices/xyz/basestations/"),
              "404-012 A BaseStation name was used that doesn't exist (BaseStation: xyz).");
    EXPECT_EQ(errorOf("GET", "devices/nope/sensors/"),
              "404-012 A BaseStation name was used that doesn't exist (BaseStation: nope).");

    EXPECT_EQ(errorOf("GET", "devices/local/basestations/nosuch/x"),
              "404-012 A BaseStation name was used that doesn't exist.");
    EXPECT_EQ(errorOf("GET", "devices/local/sensors/nosuch/x"),
              "404-001 A Sensor name was used that doesn't exist (Sensor: nosuch).");
    EXPECT_EQ(errorOf("POST", "devices/local/sensors/"), "405-001 Method (POST) Not Allowed.");
    try
    {
        route("devices/local/unknown", "");
        FAIL();
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No ApiFunc corresponding to URI path: local/unknown");
    }
}

TEST_F(RepositoryRoutesTest, AddNodeAddsANodeOnceAndTheListShowsIt)
{
    EXPECT_EQ(errorOf("GET", "devices/local/addNode", node(4321, 1)), "405-001 Method (GET) Not Allowed.");
    EXPECT_EQ(callRaw("POST", "devices/local/addNode", node(4321, 1)).size(), 0u);
    EXPECT_EQ(callRaw("POST", "devices/local/addNode", node(4321, 0)).size(), 0u); // already there: nothing changes
    // A parent that is neither this computer nor one of its network base stations adds nothing.
    for (const char* parent : {"nosuch", ""})
        EXPECT_EQ(errorOf("POST", "devices/local/addNode", node(4322, 1, parent)),
                  std::string("404-012 A BaseStation name was used that doesn't exist (BaseStation: ") + parent + ").")
            << parent;
    EXPECT_EQ(query("SELECT name, communicationProtocol FROM sensors;"), "4321,1");
    EXPECT_EQ(activity()[Activity::newWirelessSensors], std::vector<std::string>{"4321,,,,local"});

    Xdr list = call("GET", "devices/local/sensors/");
    EXPECT_EQ(list.readUint(), 2u);
    EXPECT_EQ(list.readUint(), 0u);
    ASSERT_EQ(list.readUint(), 1u); // wireless sensors
    EXPECT_EQ(list.readString(), "4321");
    for (int text = 0; text < 3; ++text)
        list.readString();
    EXPECT_EQ(list.readUint(), 1u); // its protocol
    EXPECT_EQ(list.readUint(), 0u); // no channels yet
    EXPECT_EQ(numbers(std::move(list)), (std::vector<std::uint32_t>{0, 0, 0}));

    // The node answers its own routes now.
    EXPECT_NE(errorOf("GET", "devices/local/sensors/4321/x").substr(0, 7), "404-001");
}

TEST_F(RepositoryRoutesTest, AddNodeRefusesAnAddressTheNodeCommandsCannotCarry)
{
    // Cut to the 16 bits of the node commands, 70000 would reach node 4464; 65535 is the broadcast address.
    for (const std::uint32_t address : {65535u, 65536u, 70000u})
        EXPECT_EQ(errorOf("POST", "devices/local/addNode", node(address, 1)).substr(0, 8), "400-007 ") << address;
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors;"), "0");
    EXPECT_EQ(callRaw("POST", "devices/local/addNode", node(65534, 1)).size(), 0u);
}

} // namespace
} // namespace Quennix::testing
