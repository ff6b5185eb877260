// Writes the fuzzers' seed corpora: fuzz_make_seeds <folder> (normally fuzz/corpus). Each seed is a small,
// well-formed input in the layout its fuzzer reads (see the comment at the top of each fuzzer), so that
// fuzzing starts from the inputs the program meets and mutates from there.
#include "Backend/Xdr.h"
#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxDataField.h"
#include "vexa/firmware/ReceiverFrame.h"
#include "vexa/firmware/ReceiverImage.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/wireless/WirelessFraming.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vexa;
using Seed = std::vector<std::uint8_t>;

namespace
{

// Set once by main before the first seed is made; write() puts each fuzzer's folder under it.
std::filesystem::path root;

// Creates the fuzzer's folder when needed. A file of the same name is replaced, so a second run
// refreshes the corpus, and two seeds of one fuzzer must not share a name.
void write(const std::string& fuzzer, const std::string& name, const Seed& bytes)
{
    const auto folder = root / fuzzer;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Joins two seeds. The left one is taken by value and extended, so the long chains below build up
// left to right and leave named seeds unchanged for reuse.
Seed operator+(Seed a, const Seed& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Seed text(const std::string& s)
{
    return Seed(s.begin(), s.end());
}

// Four bytes per value, then with withFlags a two-byte flags word holding 1: four values with
// flags make 18 bytes.
Seed floats(std::initializer_list<float> values, bool withFlags)
{
    ByteStream out;
    for (float value : values)
        out.append_float(value);
    if (withFlags)
        out.append_uint16(0x0001);
    return out.data();
}

// Builds one packet from (descriptor, data) pairs, kept in the order given. Each field's id
// carries the set in its high byte and the descriptor in its low byte: set 0x80 with descriptor
// 0x04 gives 0x8004.
Seed gyxPacket(std::uint8_t set, const std::vector<std::pair<std::uint8_t, Seed>>& fields)
{
    std::vector<GyxDataField> list;
    for (const auto& [descriptor, data] : fields)
        list.emplace_back(static_cast<std::uint16_t>(set << 8 | descriptor), ByteStream(data));
    return GyxPacketBuilder::buildPacket(set, list).data();
}

void gyxSeeds()
{
    // 8 + 2 + 2 = 12 bytes, used both as a field inside the sensor packet and alone in the
    // field-gps-time seed.
    ByteStream gpsTime;
    gpsTime.append_double(302400.25);
    gpsTime.append_uint16(2300);
    gpsTime.append_uint16(0x0003);
    const Seed sensor = gyxPacket(0x80, {{0x04, floats({0.1f, -0.2f, 9.81f}, false)},
                                         {0x05, floats({0.01f, 0.02f, 0.03f}, false)},
                                         {0xD3, gpsTime.data()}});
    const Seed filter = gyxPacket(0x82, {{0x10, Seed{0x00, 0x02, 0x00, 0x02, 0x00, 0x00}},
                                         {0x03, floats({1.0f, 0.0f, 0.0f, 0.0f}, true)},
                                         {0x05, floats({0.1f, 0.2f, 0.3f}, true)}});
    const Seed gnss = gyxPacket(0x81, {{0x0B, Seed{0x03, 0x0C, 0x00, 0x00, 0x00, 0x07}},
                                       {0x08, Seed{0x07, 0xE8, 3, 14, 12, 30, 15, 0, 0, 0, 250, 0, 7}}});
    const Seed ack = gyxPacket(0x01, {{0xF1, Seed{0x01, 0x00}}});
    const Seed deviceInfo = gyxPacket(0x01, {{0xF1, Seed{0x03, 0x00}}, {0x81, Seed(82, 0x20)}});
    // Mode 0: chunk size, waiting command (id, reply descriptor, data expected), then the raw bytes.
    const Seed waitForInfo{0, 16, 0x01, 0x03, 0x81, 1};
    write("gyx", "stream-sensor-filter", waitForInfo + sensor + filter + gnss);
    // The first packet's 0xF1 field names command 0x01, while waitForInfo waits for 0x03. The
    // second names 0x03 and also carries the 0x81 field expected as the reply, so the seed holds a
    // reply that does not fit before the one that does.
    write("gyx", "stream-reply", waitForInfo + ack + deviceInfo);
    // Three stray bytes come before a whole packet, and the filter packet loses its last three
    // bytes, so the input ends inside a packet.
    write("gyx", "stream-stray-and-cut",
          waitForInfo + Seed{0x75, 0x13, 0x75} + sensor + Seed(filter.begin(), filter.end() - 3));
    // Mode 1: chunk size, waiting command, then per packet: set, field count, (length, descriptor, data)...,
    // stray-byte control.
    write("gyx", "framed-sensor",
          Seed{1, 7, 0x01, 0x01, 0x00, 0, 0x80, 2, 12, 0x04} + floats({1, 2, 3}, false) + Seed{12, 0x05} +
              floats({4, 5, 6}, false) + Seed{0, 0xA0, 1, 2, 0x02, 1, 3, 0});
    // Mode 2: field id, registered-id flag, then the field's data.
    write("gyx", "field-gps-time", Seed{2, 0x80, 0xD3, 0} + gpsTime.data());
    write("gyx", "field-quaternion", Seed{2, 0x82, 0x03, 0} + floats({1, 0, 0, 0}, true));
    write("gyx", "field-registered", Seed{2, 0x00, 0x10, 1} + Seed(40, 0x11));
}

// Builds a frame as a base station would hand it over, for the modes that read raw bytes; framed()
// below makes the fuzzer's own layout instead.
Seed frame(WirelessPacket::AsppVersion version, std::uint8_t type, std::uint32_t node, const Seed& payload)
{
    Seed bytes = WirelessFraming::buildFrame(version, DeliveryStopFlags{true, false, false, false}, type, node,
                                             ByteStream(payload), 0xC0, 0xC8)
                     .data();
    // The first framing is built in its command form, without signal bytes, so they are inserted
    // in front of the two-byte checksum at the end. The checksum itself stays as built.
    if (version == WirelessPacket::aspp_v1)
        bytes.insert(bytes.end() - 2, {0xC0, 0xC8});
    return bytes;
}

// A frame in the framed mode's layout: kind, flags, type, node, length, payload, RSSI bytes.
Seed framed(WirelessPacket::AsppVersion version, std::uint8_t type, std::uint8_t node, const Seed& payload)
{
    // Only the length's width differs between framings: the 10-byte ldc payload is announced as 0A
    // in the first framing and as 00 0A in the others. A payload for the first framing must
    // therefore stay below 256 bytes.
    Seed out{static_cast<std::uint8_t>(version), 0x01, type, node};
    if (version == WirelessPacket::aspp_v1)
        out.push_back(static_cast<std::uint8_t>(payload.size()));
    else
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())});
    return out + payload + Seed{0xC0, 0xC8};
}

void wirelessSeeds()
{
    // Channel mask 0x03 means two channels, so two 16-bit values, 0x1234 and 0x5678, follow the
    // tick 0x0001.
    const Seed ldc{0x02, 0x03, 107, 3, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
    // Mask 0x07 selects three channels; after the tick 8 come the seconds and the nanoseconds,
    // four bytes each. The loop then adds one float per channel, which makes a single sweep of 14
    // + 12 = 26 bytes.
    Seed sync{0x00, 0x07, 104, 2, 0x00, 0x08, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    for (int i = 0; i < 3; ++i)
        sync = sync + floats({1.5f}, false);
    const Seed discovery{15, 0x04, 0xB1, 0x00, 0x00, 0x01, 0x23, 0x45, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01};
    const Seed reply{0x00, 0x73, 0x00, 0x10, 0x12, 0x34};
    // Mode 0: chunk size, frequency, waiting commands, EEPROM location, then raw bytes.
    const Seed header{0, 0x00, 0x40, 4, 0x3F, 0x00, 0x10};
    write("wireless", "stream-data",
          header + frame(WirelessPacket::aspp_v1, 0x04, 100, ldc) + frame(WirelessPacket::aspp_v2, 0x0A, 101, sync) +
              frame(WirelessPacket::aspp_v2, 0x16, 102, discovery));
    // The unframed reply comes first, then a framed one. In the unframed bytes 0x00B9 is the sum
    // 0x73 + 0x12 + 0x34, so changing a value there means changing the sum too.
    write("wireless", "stream-replies",
          header + Seed{0x02, 0x73, 0x12, 0x34, 0x00, 0xB9, 0x21} +
              frame(WirelessPacket::aspp_v3, 0x31, 0x1234, reply));
    // The nine bytes in front are laid out as a frame head with type 4, node 1 and length 0xFFFF.
    // Far fewer bytes follow, so the good frame behind them is reached only by giving up on that
    // head.
    write("wireless", "stream-false-start",
          header + Seed{0xAB, 0x00, 0x04, 0, 0, 0, 1, 0xFF, 0xFF} + frame(WirelessPacket::aspp_v1, 0x04, 100, ldc));
    // The node's calibration and query commands waiting for node 5, answered in turn.
    const Seed nodeHeader{0, 0x00, 0x40, 4, 0x40, 0x01, 0x05};
    Seed balance{0x00, 0x65, 0x01, 0x42, 0x48, 0x00, 0x00, 0x00};
    balance = balance + floats({49.5f}, false) + Seed{0x00, 0x00, 0x01, 0x00};
    // 3F 80 00 00 is the float 1.0 with its high byte first; pollStarted ends in the same value.
    const Seed started{0x00, 0x64, 0x00, 0x3F, 0x80, 0x00, 0x00};
    const Seed pollStarted{0xDA, 0x7A, 0x00, 0x3F, 0x80, 0x00, 0x00};
    // 0x05 has two bits set, and two floats follow it.
    const Seed polled = Seed{0xDA, 0x7A, 0x00, 0x05} + floats({1.5f, 3.5f}, false);
    // Order matters: each type 0x20 frame, the start of an operation, goes before the type 0x22
    // frame whose payload begins with the same two bytes, 00 64 or DA 7A. The frames come from
    // node 5, the last byte of nodeHeader, and mix first and third framing. The last five bytes
    // are not framed.
    write("wireless", "stream-node-calibration",
          nodeHeader + frame(WirelessPacket::aspp_v1, 0x22, 5, balance) +
              frame(WirelessPacket::aspp_v3, 0x20, 5, started) +
              frame(WirelessPacket::aspp_v3, 0x22, 5, Seed{0x00, 0x64, 0x00} + Seed(19, 0x01)) +
              frame(WirelessPacket::aspp_v1, 0x20, 5, pollStarted) + frame(WirelessPacket::aspp_v1, 0x22, 5, polled) +
              frame(WirelessPacket::aspp_v3, 0x22, 5, Seed{0x00, 0x09, 0x02, 0x00, 0x05}) +
              Seed{0x03, 0x08, 0x00, 0x00, 0x08});
    // Mode 1: chunk size, then frames in the framed layout.
    write("wireless", "framed-mixed",
          Seed{1, 0x00, 0x08} + framed(WirelessPacket::aspp_v1, 0x04, 7, ldc) +
              framed(WirelessPacket::aspp_v2, 0x0A, 8, sync) + framed(WirelessPacket::aspp_v3, 0x1C, 9, discovery));
}

// The framed layout with flag0 set, so that every class's check can pass.
Seed framedData(WirelessPacket::AsppVersion version, std::uint8_t type, const Seed& payload)
{
    // framed() puts the flags in the second byte in every framing, so one assignment replaces its
    // 0x01 whichever version is asked for.
    Seed out = framed(version, type, 12, payload);
    out[1] = 0x08;
    return out;
}

// Despite the name the bytes count up from first, wrapping after 0xFF: 29 bytes from 0xF0 run F0
// to FF, then 00 to 0C.
Seed repeated(std::size_t count, std::uint8_t first)
{
    Seed out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

// Every report and special-sensor type in every framing that has it, each also in one stream.
void wirelessTypeSeeds()
{
    // One 64-bit count of nanoseconds, high byte first: 0x174876E800 is 100,000,000,000, or 100
    // seconds. The next constant gives the same instant as separate seconds (0x64) and
    // nanoseconds.
    const Seed time100s{0x00, 0x00, 0x00, 0x17, 0x48, 0x76, 0xE8, 0x00};
    const Seed time{0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00}; // seconds, nanoseconds
    const Seed math = Seed{0, 0x80, 0, 0, 1, 0, 7, 2, 0, 0, 5, 4, 0, 2} + floats({1.5f, 2.5f, 3.5f}, false);
    const Seed syncMath = Seed{0, 0x80, 0, 0, 2, 0, 7} + time100s + Seed{1, 5, 0, 3} + floats({1, 2, 3, 4}, false);
    // After four zero bytes the fields come in the order of ldc above, with a 16-bit mask: mask 3,
    // two channels, and the values 1 and 2 after the tick 9.
    const Seed ldc3{0, 0, 0, 0, 0, 3, 113, 3, 0, 9, 0, 1, 0, 2};
    // Mask 1 is a single channel, so the three 16-bit values at the end are three sweeps.
    const Seed sync3 = Seed{0, 0, 0, 0, 0, 1, 112, 3, 0, 4} + time100s + Seed{0, 1, 0, 2, 0, 3};
    // State, internal temperature (both forms), memory, an unknown id, sweep index and bad sweeps.
    const Seed diagnostic = Seed{0, 60, 0, 5, 2, 0, 1, 2, 9, 0xF6, 3, 11, 0xFC, 0x18, 3, 12, 0x1F, 0x40} +
                            Seed{5, 0x40, 1, 2, 3, 4, 9, 4, 0, 0, 0, 1, 0, 0, 0, 2};
    const Seed rfSweep{0, 0, 0, 9, 0x60, 0, 0, 9, 0xB0, 0, 0, 0, 2, 50, 60, 70};
    const Seed echo{0, 1, 0x5F, 0x5E, 0x10, 0};
    // The count 2 is followed by two pairs of angle and value: 0 with 1.5 and 90 with 2.5.
    const Seed angleList = Seed{0, 113, 0, 3, 2} + floats({0, 1.5f, 90, 2.5f}, false);
    // The bounds are 300 and 60, larger first, so the range between them passes through zero
    // degrees.
    const Seed angleRange =
        Seed{17, 111, 0, 1} + time100s + floats({300, 60}, false) + Seed{3} + floats({1, 2, 3, 4, 5, 6}, false);
    const Seed roller{0, 7, 1, 0xF4, 0xFF};
    const Seed digital = Seed{0, 5, 0, 10} + time + Seed{0x40, 0, 0, 1, 0x80, 0, 0, 4};
    const Seed digitalAnalog = Seed{0, 3, 3, 0, 4} + time + Seed{0, 0, 0, 2, 1, 0x23, 0, 1, 0, 3, 0, 1, 0, 2};
    const Seed health1 =
        Seed{0xA0, 0, 0, 0, 10, 0, 100, 0, 12, 0, 0, 0, 99} + floats({1.5707964f, 0.25f}, false) + repeated(84, 1);
    // 7 + 8 + 4 + 88 = 107 bytes. The table sends it whole in the third framing and without its
    // last four bytes in the first and second.
    const Seed health2 =
        Seed{0, 113, 111, 0, 1, 0, 2} + floats({45, 0.5f}, false) + Seed{0, 100, 0, 10} + repeated(88, 1);
    const Seed bearingHeader = Seed{0, 0, 113, 0, 40} + time;
    const Seed bearing = bearingHeader + repeated(29, 0xF0) + repeated(29, 3);
    // The three raw payloads travel under one type, 0xA2, and differ in their first byte: 0, 1 or
    // 2. Only this one has two extra bytes between the time and the data.
    const Seed raw0 = Seed{0, 0, 113, 0, 5} + time + Seed{0, 2} + repeated(60, 0xE0);
    const Seed raw1 = Seed{1, 0, 113, 0, 6} + time + repeated(72, 1);
    const Seed raw2 = Seed{2, 0, 113, 0, 7} + time + repeated(28, 1);

    using P = WirelessPacket;
    // Type numbers may repeat, because some types choose the layout from the payload: both angle
    // forms use 0xA3. health1 also goes out under 0x04, the type of plain low-duty-cycle data.
    // Names must differ, since each becomes a file name.
    const struct
    {
        const char* name;
        std::uint8_t type;
        Seed first; // payload in the first and second framings; empty: none
        Seed third; // payload in the third framing; empty: none
    } types[] = {
        {"math", 0x15, math, Seed{0, 0, 0, 0} + math},
        {"sync-math", 0x1B, syncMath, Seed{0, 0, 0, 0} + syncMath},
        {"ldc-third", 0x14, {}, ldc3},
        {"sync-third", 0x1A, {}, sync3},
        {"diagnostic", 0x11, diagnostic, diagnostic},
        {"rf-sweep", 0x33, rfSweep, rfSweep},
        {"beacon-echo", 0x10, echo, echo},
        {"angle-list", 0xA3, angleList, angleList},
        {"angle-range", 0xA3, angleRange, angleRange},
        {"roller", 0xA4, roller, {}},
        {"digital", 0x0E, digital, {}},
        {"digital-analog", 0x0F, digitalAnalog, {}},
        {"health-first", 0xA0, health1, {}},
        {"health-first-as-ldc", 0x04, health1, {}},
        {"health-second", 0xA0, Seed(health2.begin(), health2.end() - 4), health2},
        {"bearing", 0xA1, bearing, {}},
        {"bearing-raw-0", 0xA2, raw0, {}},
        {"bearing-raw-1", 0xA2, raw1, {}},
        {"bearing-raw-2", 0xA2, raw2, {}},
    };
    // Like the header in wirelessSeeds, but with 0 for the waiting commands, so the data arrives
    // with nothing waiting for a reply.
    Seed stream{0, 0x00, 0x40, 4, 0x00, 0x00, 0x10};
    for (const auto& t : types)
    {
        Seed seed{1, 0x00, 0x20};
        if (!t.first.empty())
        {
            // The framed seed takes the payload in both framings, the shared stream only in the
            // second.
            seed = seed + framedData(P::aspp_v1, t.type, t.first) + framedData(P::aspp_v2, t.type, t.first);
            stream = stream + frame(P::aspp_v2, t.type, 200, t.first);
        }
        if (!t.third.empty())
        {
            seed = seed + framedData(P::aspp_v3, t.type, t.third);
            stream = stream + frame(P::aspp_v3, t.type, 201, t.third);
        }
        write("wireless", std::string("framed-") + t.name, seed);
    }
    // By now the stream holds 27 frames from the 19 rows: 17 in the second framing from node 200
    // and 10 in the third from node 201.
    write("wireless", "stream-report-types", stream);
}

// The parameter is a plain function pointer, so the lambdas passed in can't capture anything.
Seed xdrBody(void (*fill)(Quennix::Xdr&))
{
    Quennix::Xdr body;
    fill(body);
    return Seed(body.begin(), body.end());
}

void xdrSeeds()
{
    // Layout choice, element cuts (0: one element), then the body.
    write("xdr", "document", Seed{0, 0} + xdrBody([](Quennix::Xdr& b) { b.writeString("{\"tab\":\"home\"}"); }));
    // The one cut splits the body into the two elements of the name; the other seeds here give 0
    // cuts.
    write("xdr", "export-notes-two-elements",
          Seed{1, 1, 6} + xdrBody(
                              [](Quennix::Xdr& b)
                              {
                                  b.writeString("/tmp/notes.txt");
                                  // The second letter is outside ASCII and takes two bytes in
                                  // UTF-8, so this text of two characters has a length of 3.
                                  b.writeString("n\xc3\xa9");
                              }));
    write("xdr", "save-node-state",
          Seed{2, 0} + xdrBody(
                           [](Quennix::Xdr& b)
                           {
                               b.writeUint(12345u);
                               b.writeString("a");
                           }));
    write("xdr", "repository-id", Seed{3, 0} + xdrBody([](Quennix::Xdr& b) { b.writeUint(2u); }));
    write("xdr", "units",
          Seed{4, 0} + xdrBody(
                           [](Quennix::Xdr& b)
                           {
                               b.writeUint(3u);
                               b.writeUint(5u);
                               b.writeBool(true);
                               b.writeRaw32(1.5f);
                               b.writeRaw32(-2.0f);
                           }));
    write("xdr", "file-save-dialog",
          Seed{5, 0} + xdrBody(
                           [](Quennix::Xdr& b)
                           {
                               for (const char* s : {"Save", "OK", "data.csv", "csv"})
                                   b.writeString(s);
                               // The count is of pairs, a label with its pattern, not of strings:
                               // 2 for the four strings written next.
                               b.writeUint(2u);
                               for (const char* s : {"CSV", "*.csv", "All", "*"})
                                   b.writeString(s);
                               b.writeUint(2u);
                           }));
    // The free layout: item count, item kinds, cuts, body.
    write("xdr", "any-items",
          Seed{6, 5, 0, 4, 5, 6, 7, 0} + xdrBody(
                                             [](Quennix::Xdr& b)
                                             {
                                                 // The writes must follow the kinds listed in front,
                                                 // 0, 4, 5, 6 and 7: unsigned, double, 64-bit
                                                 // integer, string and opaque bytes. A new item needs
                                                 // its kind there and a higher count.
                                                 b.writeUint(1u);
                                                 b.writeRaw64(2.5);
                                                 b.writeRaw64(std::uint64_t{1} << 40);
                                                 // Five characters here and three opaque bytes next:
                                                 // neither is a multiple of four, so XDR padding
                                                 // follows both.
                                                 b.writeString("abcde");
                                                 b.writeOpaque({1, 2, 3});
                                             }));
}

void urlSeeds()
{
    // Start choice (0 as given, 1 page root, 2 media folder, 3 device API), then the text.
    write("url", "page-file", Seed{1} + text("Scripts/utils/Xdr.js?version=1"));
    // Both separators, & and ;, appear, and %26 is an escaped & that belongs to the value: name is
    // "a&b".
    write("url", "api-query", Seed{1} + text("activity?version=1&count=12&name=a%26b;rate=-1.5e3"));
    write("url", "device-route", Seed{3} + text("local/init?version=1"));
    write("url", "media-file", Seed{2} + text("sub/a%2Fb.ttf?x=1"));
    // Decoded, the path is sub/../../etc/passwd: one folder down and two up, so it ends outside
    // the folder it started in.
    write("url", "media-climb", Seed{2} + text("sub/%2e%2e/%2e%2e/etc/passwd"));
    write("url", "whole-url", Seed{0} + text("https://cumulix.tessaly.com/Quennix/index.html#top"));
    // Three kinds of escape: %41 is a plain A, %zz has no hex digits, and %2 is cut short by the
    // end of the text.
    write("url", "encoded-query", Seed{0} + text("x:/%41?a=%zz&b=%2"));
}

// The JSON fuzzer's value layout: a kind byte (0 null, 1 bool, 2 int64, 3 uint64, 4 double bits, 5 ratio,
// 6 string, 7 array, 8 object), then what that kind reads.
Seed jsonString(const std::string& s)
{
    // The length takes one byte, so the text must stay below 256 bytes.
    return Seed{6, static_cast<std::uint8_t>(s.size())} + text(s);
}

void jsonSeeds()
{
    // An object's key is a length and its text, without a kind byte. The length counts bytes, not
    // characters: k and a two-byte sign make 3.
    const Seed key = Seed{static_cast<std::uint8_t>(3)} + text("k\xc2\xb1");
    // Four members, in order: a string with a line feed and a DEL character, a ratio under a
    // three-byte key, a bool, and an array of the double 0.1 (3F B9 99 99 99 99 99 9A) and a null.
    // The count 4 must match the members that follow.
    write("json_text", "object",
          Seed{8, 4} + Seed{1, 'b'} + Seed{6, 3} + text("x\n\x7f") + Seed{3} + text("\xe2\x82\xac") +
              Seed{5, 0, 0, 1, 0, 6} + key + Seed{1, 1} + Seed{2, 'a', 'a'} +
              Seed{7, 2, 4, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A, 0});
    write("json_text", "text-bytes", jsonString(std::string("\x01\"\\\x85\xe9 \xed\xa0\x80", 11)));
    // An array whose first element holds an object with an empty key and the largest uint64; the
    // second is the smallest int64. The third has no bytes of its own: FuzzInput gives 0 past the
    // end, the kind byte of null.
    write("json_text", "nested",
          Seed{7, 3, 7, 1, 8, 1, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0x80, 0, 0, 0, 0, 0, 0, 0});
    // These double bits are a NaN, for which JSON has no number.
    write("json_text", "not-finite", Seed{4, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0});
}

} // namespace

// The datalog fuzzer: a page image of one session (trigger header 2.1, one channel, three sweeps), and a
// block image of one session (header, a plain and a timed block) with its Fletcher sums.
void datalogSeeds()
{
    const Seed header{0xFF, 0xFF, 0xFD, 0x01, 0x02, 0x01, 0x00, 0x0F, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07,
                      0x03, 0x00, 0x00, 0x03, 'r',  'u',  'n',  0x00, 0x00, 0x0A, 0x04, 0x02, 0x00, 0x00, 0xC0, 0x3F,
                      0x00, 0x00, 0x80, 0xBE, 0x00, 0x08, 0x65, 0x53, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The values 1000, 1001 and 1002, high byte first; the block image below stores its values low
    // byte first, so 1001 is E9 03 there.
    const Seed sweeps{0x03, 0xE8, 0x03, 0xE9, 0x03, 0xEA};
    // 46 + 6 = 52 bytes. The seed gives this length in a single byte, so the image must stay below
    // 256.
    const Seed image = header + sweeps;
    // Page 2, offset = the image's length.
    write("datalog", "pages", Seed{0x00, 0x00, 0x02, 0x00, static_cast<std::uint8_t>(image.size()), 0x00} + image);

    // Appends two running sums modulo 256. The second adds up the first after each byte, so it
    // also depends on the order of the bytes, and it is stored ahead of the first. For the plain
    // block below they come to 0xEA and 0x95.
    const auto sealed = [](Seed block)
    {
        std::uint8_t sum1 = 0;
        std::uint8_t sum2 = 0;
        for (std::uint8_t byte : block)
        {
            sum1 = static_cast<std::uint8_t>(sum1 + byte);
            sum2 = static_cast<std::uint8_t>(sum2 + sum1);
        }
        block.push_back(sum2);
        block.push_back(sum1);
        return block;
    };
    // 27 is the number of bytes between it and the closing E8 03, so a longer header needs a new
    // value here.
    const Seed session =
        sealed(Seed{0xBB, 0x00, 27,   0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    108,  0x01, 0x00, 0x03, 0x04, 0x02, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03});
    const Seed plain = sealed(Seed{0xBA, 0x02, 0xE9, 0x03, 0xEA, 0x03});
    const Seed timed = sealed(Seed{0xBC, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xEB, 0x03});
    // 34 + 8 + 16 = 58 bytes with the sums, given below as the logged size in one byte.
    const Seed blocks = session + plain + timed;
    // Start near the end of the flash so the session wraps; logged size; 7-byte chunks; every fifth answer lost.
    write("datalog", "blocks",
          Seed{0x01, 0x00, 0x3F, 0xFF, 0xF0, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(blocks.size()), 0x00, 0x07,
               0x05} +
              blocks);
}

// Mode 0: chunks of a version answer, a flash reply and an acknowledgement; mode 1: an image with a
// footer.
void receiverSeeds()
{
    // Two text fields in 40 bytes: software in the first 30, hardware in the last 10. The zeros
    // left after each text end it.
    Seed version(40, 0);
    const std::string software = "ROM CORE 3.01";
    const std::string hardware = "00080000";
    std::copy(software.begin(), software.end(), version.begin());
    std::copy(hardware.begin(), hardware.end(), version.begin() + 30);
    const Seed frames = buildReceiverFrame(0x0A, 0x04, version) + buildReceiverFrame(0x09, 0x0C, {0x48, 0, 0, 0, 1}) +
                        buildReceiverFrame(0x05, 0x01, {0x09, 0x16});
    Seed chunked{0};
    // Each chunk is preceded by its length minus one: 15 stands for 16 bytes, so a chunk can't be
    // empty. The last chunk takes what remains.
    for (std::size_t at = 0; at < frames.size(); at += 16)
    {
        const std::size_t length = std::min<std::size_t>(16, frames.size() - at);
        chunked.push_back(static_cast<std::uint8_t>(length - 1));
        chunked.insert(chunked.end(), frames.begin() + static_cast<std::ptrdiff_t>(at),
                       frames.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    write("receiver", "frames", chunked);

    Seed image(72, 0);
    // Writes a 32-bit word low byte first: put(12, 0x800000) leaves 00 00 80 00 in bytes 12 to 15.
    const auto put = [&image](std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    image[0] = 'U';
    image[1] = 'B';
    image[2] = 'X';
    image[3] = '8';
    put(12, 0x800000);
    put(16, 0x800008);
    put(20, 0x800041);
    put(24, 0x80001C);
    // Covers the 15 words from byte 4 up to byte 64, where the sums themselves go. It must run
    // after the other put() calls, since a word changed later would no longer match, and the first
    // four bytes are left out.
    const ImageWordChecksum sums = imageWordChecksum(image.data() + 4, 15);
    put(64, sums.sum);
    put(68, sums.total);
    Seed footer(28, 0); // unused word, CRC, one image size, count, configuration size, zero word, marker
    // The image size, which must equal the 72 bytes allocated above.
    footer[8] = 72;
    footer[12] = 1;
    std::copy_n("UBFL", 4, footer.begin() + 24);
    // Taken over bytes 8 to 27, after the size, count and marker are in place; the CRC's own
    // bytes, 4 to 7, lie outside that range.
    const std::uint32_t crc = receiverFooterCrc(footer.data() + 8, 20);
    for (int i = 0; i < 4; ++i)
        footer[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    write("receiver", "image", Seed{1} + image + footer);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    // Must come before the calls below, as write() builds its paths from it. The calls themselves
    // don't depend on each other's order.
    root = argv[1];
    gyxSeeds();
    wirelessSeeds();
    wirelessTypeSeeds();
    xdrSeeds();
    urlSeeds();
    jsonSeeds();
    datalogSeeds();
    receiverSeeds();
    return 0;
}
