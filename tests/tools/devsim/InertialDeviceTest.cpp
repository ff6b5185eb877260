/*
 * Drives a simulated inertial device with command packets and checks its acknowledgements, stored
 * settings, streams, port rates and descriptor lists; the last test checks how command-line
 * options become model and serial numbers. A test fills in the options, then send() packs a
 * command, hands it to the device and unpacks the reply into an Answer. The sends of a test share
 * one device, so their order matters. Time is passed in as a value and moves only when a test
 * hands over a later point.
 */
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/Options.h"
#include "vexa/core/ModelNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace devsim;

namespace
{

// What send() takes out of a reply: the two bytes of the acknowledgement, and the field after it
// if there is one. Without a reply the defaults stay, so code 0 alone does not tell acceptance
// from silence.
struct Answer
{
    std::uint8_t echo = 0;
    std::uint8_t code = 0;
    std::optional<GyxField> data;
};

class DevsimInertialDevice : public ::testing::Test
{
protected:
    // The id holds the descriptor set in its high byte and the field descriptor in its low byte:
    // 0x0C0F becomes set 0x0C, field 0x0F. The reply must come from the same set and begin with
    // the acknowledgement 0xF1, whose data is the echoed descriptor and then the code.
    Answer send(std::uint16_t id, Bytes data = {})
    {
        GyxPacket command{static_cast<std::uint8_t>(id >> 8), {GyxField{static_cast<std::uint8_t>(id), data}}};
        const auto replies = device().handle(command, now);
        Answer answer;
        if (replies.empty())
            return answer;
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].descriptorSet, id >> 8);
        const auto& fields = replies[0].fields;
        EXPECT_EQ(fields.at(0).descriptor, 0xF1);
        answer.echo = fields.at(0).data.at(0);
        answer.code = fields.at(0).data.at(1);
        if (fields.size() > 1)
            answer.data = fields[1];
        return answer;
    }

    // Creates the device at the first use, not with the fixture, so that a test can set the
    // options it is constructed from. Set them before the first send().
    InertialDevice& device()
    {
        if (!m_device)
            m_device.emplace(options);
        return *m_device;
    }

    Options options;
    InertialDevice::Clock::time_point now = InertialDevice::Clock::now();

private:
    std::optional<InertialDevice> m_device;
};

} // namespace

TEST_F(DevsimInertialDevice, DeviceInformationHoldsFirmwareAndFiveTexts)
{
    options.firmware = 1105;
    options.serialNumber = "SN-42";
    const Answer info = send(0x0103);
    ASSERT_TRUE(info.data);
    EXPECT_EQ(info.echo, 0x03);
    EXPECT_EQ(info.data->descriptor, 0x81);
    const Bytes& bytes = info.data->data;
    // 2 bytes of firmware version and five texts of 16 bytes: 2 + 5 * 16 = 82.
    ASSERT_EQ(bytes.size(), 82u);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], 1105);
    // The third text starts at 2 + 2 * 16 = 34 and is padded with spaces to its 16 bytes.
    EXPECT_EQ(std::string(bytes.begin() + 34, bytes.begin() + 50), "SN-42           ");
    EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 27), options.modelNumber);
}

TEST_F(DevsimInertialDevice, TestBehavioursChangeTheAnswer)
{
    options.nack[0x0101] = 3;
    options.wrongEcho.insert(0x0102);
    options.infoBytes = 81;
    EXPECT_EQ(send(0x0101).code, 3);
    // The right echo would be 0x02, the low byte of the command.
    EXPECT_EQ(send(0x0102).echo, 0x03);
    EXPECT_EQ(send(0x0103).data->data.size(), 81u);
    EXPECT_EQ(send(0x01AB).code, InertialDevice::unknownCommand);
}

TEST_F(DevsimInertialDevice, SettingsReadBackWhatWasWrittenPerKey)
{
    // One message format per class, whichever command reads it.
    EXPECT_EQ(send(0x0C0F, {0x02, 0x80}).data->data[0], 0x80);
    // The older command serves one class and leaves the class byte out of its reply; with 0x80 put
    // in front, both replies must be equal.
    Bytes legacy = send(0x0C08, {0x02, 0x00}).data->data;
    legacy.insert(legacy.begin(), 0x80);
    EXPECT_EQ(send(0x0C0F, {0x02, 0x80}).data->data, legacy);
    EXPECT_EQ(send(0x0C0F, {0x02, 0x83}).code, InertialDevice::invalidParameter); // no such data class
    // Selector 1 writes, 2 reads. After the class come the number of fields and, for each, its
    // descriptor and a two-byte decimation: here one field, 0x04, with decimation 10.
    EXPECT_EQ(send(0x0C0F, {0x01, 0x80, 0x01, 0x04, 0x00, 0x0A}).code, 0);
    EXPECT_EQ(send(0x0C0F, {0x01, 0x82, 0x00}).code, 0);
    // Class 0x80 is read only after 0x82 was written, so a value shared between the classes would
    // show here.
    const Answer sensor = send(0x0C0F, {0x02, 0x80});
    ASSERT_TRUE(sensor.data);
    EXPECT_EQ(sensor.data->descriptor, 0x8F);
    EXPECT_EQ(sensor.data->data, (Bytes{0x80, 0x01, 0x04, 0x00, 0x0A}));
    EXPECT_EQ(send(0x0C0F, {0x02, 0x82}).data->data, (Bytes{0x82, 0x00}));

    // Saved values come back with load; reset gives the factory value.
    const Bytes factory = send(0x0D53, {0x02}).data->data;
    EXPECT_EQ(send(0x0D53, {0x01, 0x03, 0x00, 0x02}).code, 0);
    EXPECT_EQ(send(0x0D53, {0x03}).code, 0);
    // This second write differs from the saved value; without it the read after the load would
    // pass even if load did nothing.
    EXPECT_EQ(send(0x0D53, {0x01, 0x01, 0x00, 0x03}).code, 0);
    EXPECT_EQ(send(0x0D53, {0x04}).code, 0);
    EXPECT_EQ(send(0x0D53, {0x02}).data->data, (Bytes{0x03, 0x00, 0x02}));
    EXPECT_EQ(send(0x0D53, {0x05}).code, 0);
    EXPECT_EQ(send(0x0D53, {0x02}).data->data, factory);

    EXPECT_EQ(send(0x0C42, {0x03, 0x01}).code, InertialDevice::invalidParameter); // read and write only
}

TEST_F(DevsimInertialDevice, MessageFormatsBaseRatesAndStreams)
{
    const Answer rate = send(0x0C06);
    ASSERT_TRUE(rate.data);
    EXPECT_EQ(rate.data->descriptor, 0x83);
    // 0x03E8 is 1000, the base rate that the decimations below divide.
    EXPECT_EQ(rate.data->data, (Bytes{0x03, 0xE8}));

    EXPECT_EQ(send(0x0C08, {0x01, 0x02, 0x04, 0x00, 0x0A, 0x05, 0x00, 0x14}).code, 0);
    const Answer format = send(0x0C08, {0x02, 0x00});
    EXPECT_EQ(format.data->descriptor, 0x80);
    EXPECT_EQ(format.data->data, (Bytes{0x02, 0x04, 0x00, 0x0A, 0x05, 0x00, 0x14}));

    EXPECT_FALSE(device().streaming(0x80));
    // Here 0x01 is the old selector for class 0x80; the last byte switches the stream on.
    EXPECT_EQ(send(0x0C11, {0x01, 0x01, 0x01}).code, 0);
    EXPECT_TRUE(device().streaming(0x80));
    const Answer stream = send(0x0C11, {0x02, 0x01, 0x00});
    EXPECT_EQ(stream.data->descriptor, 0x85);
    EXPECT_EQ(stream.data->data, (Bytes{0x01, 0x01}));
    // One switch for the class, whether the class or its old selector names it.
    EXPECT_EQ(send(0x0C11, {0x01, 0x80, 0x00}).code, 0);
    EXPECT_FALSE(device().streaming(0x80));
    EXPECT_EQ(send(0x0C11, {0x02, 0x01, 0x00}).data->data, (Bytes{0x01, 0x00}));
    EXPECT_EQ(send(0x0C11, {0x01, 0x80, 0x01}).code, 0);
    EXPECT_EQ(send(0x0C11, {0x02, 0x01, 0x00}).data->data, (Bytes{0x01, 0x01}));
    EXPECT_EQ(send(0x0C11, {0x02, 0x80, 0x00}).data->data, (Bytes{0x80, 0x01}));
    EXPECT_TRUE(device().streaming(0x80));

    // 100 ms at a base rate of 1000 with decimations 10 and 20: ten packets, every other one with both fields.
    const auto packets = device().dueData(now + std::chrono::milliseconds(95));
    ASSERT_EQ(packets.size(), 10u);
    EXPECT_EQ(packets[0].descriptorSet, 0x80);
    EXPECT_EQ(packets[0].fields.size(), 2u);
    EXPECT_EQ(packets[1].fields.size(), 1u);
    EXPECT_EQ(packets[1].fields[0].data.size(), 12u);

    EXPECT_EQ(send(0x0102).code, 0);
    EXPECT_FALSE(device().streaming(0x80));
    // A whole second passes without data: the idle command holds back the packets although the
    // stream was switched on.
    EXPECT_TRUE(device().dueData(now + std::chrono::seconds(1)).empty());
    EXPECT_EQ(send(0x0106).code, 0);
    // Resuming needs no new 0x0C11 write, so the stream switch has outlived the idle state.
    EXPECT_TRUE(device().streaming(0x80));
}

TEST_F(DevsimInertialDevice, TheClientsPortTakesTheRateChangedLastAndARefusedChangeChangesNothing)
{
    options.nack[0x0C40] = 3;
    options.modelNumber = "4135-0001"; // ports 0x01, 0x11 and 0x12
    EXPECT_EQ(device().clientPortRate(), 115200u);
    // Port 0x12 is not the client's; port 2 is none of the model's.
    EXPECT_EQ(send(0x0109, {1, 0x12, 0x00, 0x00, 0xE1, 0x00}).code, 0);
    EXPECT_EQ(send(0x0109, {1, 2, 0x00, 0x00, 0xE1, 0x00}).code, 3);
    EXPECT_EQ(device().clientPortRate(), 115200u);
    // 0x00038400 is 230400.
    EXPECT_EQ(send(0x0109, {1, 1, 0x00, 0x03, 0x84, 0x00}).code, 0);
    EXPECT_EQ(device().clientPortRate(), 230400u);
    // Refused: neither the rate nor the stored value moves.
    EXPECT_EQ(send(0x0C40, {1, 0x00, 0x00, 0x25, 0x80}).code, 3);
    EXPECT_EQ(device().clientPortRate(), 230400u);
    const Answer port = send(0x0109, {2, 1});
    ASSERT_TRUE(port.data);
    EXPECT_EQ(port.data->data, (Bytes{1, 0x00, 0x03, 0x84, 0x00}));
    // A power cycle brings back the startup rate.
    EXPECT_EQ(send(0x017E).code, 0);
    EXPECT_EQ(device().clientPortRate(), 115200u);
}

TEST_F(DevsimInertialDevice, TheOlderBaudCommandMovesTheClientsPortToo)
{
    EXPECT_EQ(send(0x0C40, {1, 0x00, 0x00, 0x25, 0x80}).code, 0);
    EXPECT_EQ(device().clientPortRate(), 9600u);
}

TEST_F(DevsimInertialDevice, WriteWithoutAcknowledgementIsSilent)
{
    // Selector 6 writes without a reply. The packet goes to handle() directly, since send() would
    // turn the missing reply into code 0.
    EXPECT_TRUE(device().handle(GyxPacket{0x0D, {GyxField{0x53, {0x06, 0x01, 0x00, 0x01}}}}, now).empty());
    EXPECT_EQ(send(0x0D53, {0x02}).data->data, (Bytes{0x01, 0x00, 0x01}));
}

TEST_F(DevsimInertialDevice, SupportMessageFormatTakesTwoZeroBytesAndWritesEveryClass)
{
    const Bytes before = send(0x0C0F, {0x02, 0x80}).data->data;
    // Refused are no data, a byte too many, a second byte that is not zero, and a byte too few.
    for (const Bytes& refused : {Bytes{}, Bytes{0x01, 0x00, 0x00}, Bytes{0x00, 0x01}, Bytes{0x00}})
        EXPECT_EQ(send(0x0C10, refused).code, InertialDevice::invalidParameter) << refused.size();
    EXPECT_EQ(send(0x0C0F, {0x02, 0x80}).data->data, before);
    EXPECT_EQ(send(0x0C10, {0x00, 0x00}).code, 0);
    EXPECT_NE(send(0x0C0F, {0x02, 0x80}).data->data, before);
    // Byte 0 is the class and byte 1 the number of fields, so each class must now hold more than
    // one.
    for (std::uint8_t dataClass : {0x80, 0x81, 0x82})
        EXPECT_GT(send(0x0C0F, {0x02, dataClass}).data->data.at(1), 1u) << int(dataClass);
}

TEST_F(DevsimInertialDevice, DescriptorListsFitTheirRepliesAndListEveryCommandAndDataClass)
{
    for (const std::set<std::uint16_t>& without :
         {std::set<std::uint16_t>{}, std::set<std::uint16_t>{0x0107}, std::set<std::uint16_t>{0x0C0F}})
    {
        // Each list is asked of a new device made from these options; the fixture's device() would
        // keep the one from the first round.
        options.without = without;
        std::vector<std::uint16_t> listed;
        for (std::uint16_t list : {0x0104, 0x0107})
        {
            const auto replies =
                InertialDevice(options).handle(GyxPacket{0x01, {GyxField{static_cast<std::uint8_t>(list), {}}}}, now);
            ASSERT_EQ(replies.size(), 1u);
            std::size_t payload = 0;
            // Each field adds its length and descriptor bytes to its data.
            for (const GyxField& field : replies[0].fields)
                payload += field.data.size() + 2;
            EXPECT_LE(payload, 255u) << std::hex << list; // the length byte of the packet
            // Without 0x0107 the reply to it is the acknowledgement alone, and there is no list to
            // read.
            if (replies[0].fields.size() < 2)
                continue;
            const Bytes& ids = replies[0].fields[1].data;
            for (std::size_t at = 0; at + 1 < ids.size(); at += 2)
                listed.push_back(static_cast<std::uint16_t>((ids[at] << 8) | ids[at + 1]));
        }
        // Counts over both lists together: an id that is missing and one that is listed twice both
        // give false.
        const auto lists = [&](std::uint16_t id) { return std::count(listed.begin(), listed.end(), id) == 1; };
        for (std::uint16_t command : {0x0101, 0x0103, 0x0C10, 0x0C11, 0x0C53, 0x0E01, 0x131F})
            EXPECT_TRUE(lists(command)) << std::hex << command;
        EXPECT_EQ(lists(0x0107), !without.count(0x0107));
        // The older per-class message formats only when the newer command is missing.
        EXPECT_EQ(lists(0x0C0F), !without.count(0x0C0F));
        EXPECT_EQ(lists(0x0C08), without.count(0x0C0F) == 1);
        EXPECT_TRUE(lists(0x0C0D));
        EXPECT_FALSE(lists(0x0C01));
        if (!without.empty())
            continue;
        // Every data class it streams, with the time stamps the event thresholds look for.
        for (std::uint16_t field :
             {0x8004, 0x8017, 0x80D3, 0x8109, 0x821C, 0x82D7, 0x9004, 0x9103, 0x9509, 0xA003, 0xA0D5})
            EXPECT_TRUE(lists(field)) << std::hex << field;
    }
}

TEST(DevsimInertialOptions, ModelsByTheirTableNamesWithSerialsOfTheirBase)
{
    using namespace vexa::GyxModels;
    // Bases have four digits; options are padded to four.
    const auto reported = [](unsigned base, unsigned option)
    {
        const std::string digits = std::to_string(option);
        // Option 1 becomes "0001". An option may have at most four digits, because the subtraction
        // is unsigned and would wrap around.
        return std::to_string(base) + "-" + std::string(4 - digits.size(), '0') + digits;
    };
    const auto parse = [](std::vector<std::string> extra)
    {
        std::vector<std::string> args{"inertial", "--tcp", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return parseOptions(args);
    };
    const struct
    {
        const char* name;
        std::string number;
    } cases[] = {
        {"model_opx_kt5_25", reported(node_opx_kt5_25, 1)},
        {"node_opx_kt5_25", reported(node_opx_kt5_25, 1)},
        {"model_wk5_ar", reported(node_wk5_ar, 1)},
        {"model_opx_rtk_v1", reported(node_opx_rtk, rtkOptionV1)},
        {"model_opx_rtk", reported(node_opx_rtk, rtkOption)},
        {"node_opx_rtk", reported(node_opx_rtk, rtkOption)},
        {"node_digitalDemod", reported(vexa::DisplacementModels::node_digitalDemod, 1)},
    };
    for (const auto& c : cases)
    {
        const Options options = parse({"--model", c.name});
        EXPECT_EQ(options.modelNumber, c.number) << c.name;
        // The first four characters of the model number are its base, and the default serial
        // number is built from them.
        EXPECT_EQ(options.serialNumber, c.number.substr(0, 4) + ".00001") << c.name;
    }
    // The version suffix goes with the model_ name only, and a name without either prefix is not
    // found.
    for (const char* unknown : {"model_opx_kt9_25", "node_opx_rtk_v1", "opx_kt5_25", ""})
        EXPECT_THROW(parse({"--model", unknown}), std::invalid_argument) << unknown;

    // A serial number given by hand stays, even though --model comes after it.
    EXPECT_EQ(parse({"--serial", "S-1", "--model", "model_opx_ey7"}).serialNumber, "S-1");
    // A model number given directly is not looked up in the table, so the serial simply takes its
    // first four characters.
    EXPECT_EQ(parse({"--model-number", "garbled"}).serialNumber, "garb.00001");
    EXPECT_EQ(parse({}).serialNumber, parse({}).modelNumber.substr(0, 4) + ".00001");
}
