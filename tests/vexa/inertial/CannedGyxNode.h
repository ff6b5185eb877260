// A node whose device answers every command at once from canned replies: the field data it was sent
// is kept, and the reply is an ACK (or the refusal code given) plus the canned data field. For the
// tables of what each operation sends and how it reads a reply, without a simulator.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNode_Impl.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include "vexa/inertial/GyxTestBytes.h"
#include "vexa/inertial/ScriptedGyxNode.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace gyxtest
{

class CannedLink : public NowhereLink
{
public:
    struct Reply
    {
        uint8_t descriptor = 0;
        vexa::Bytes data;
        uint8_t errorCode = 0;
    };

    void registerParser(vexa::Connection::ParseFunction parse) override { m_parse = std::move(parse); }
    void unregisterParser() override { m_parse = nullptr; }
    void write(const vexa::ByteStream& bytes) override { answer(bytes.data()); }
    void write(const vexa::Bytes& bytes) override { answer(bytes); }

    // Command id -> its reply; ids without one get a plain ACK.
    std::map<uint16_t, Reply> replies;
    // Command id -> its reply to the given field data (from the selector on); before `replies`.
    std::map<uint16_t, std::function<Reply(const vexa::Bytes&)>> answers;
    // Every command packet written, whole.
    std::vector<vexa::Bytes> written;

private:
    void answer(const vexa::Bytes& command)
    {
        written.push_back(command);
        if (command.size() < 6 || !m_parse)
            return;
        const auto id = static_cast<uint16_t>((command[2] << 8) | command[5]);
        const auto set = command[2];
        const vexa::Bytes fieldData(command.begin() + 6, command.begin() + 4 + command[4]);
        const Reply reply = answers.count(id)   ? answers.at(id)(fieldData)
                            : replies.count(id) ? replies.at(id)
                                                : Reply{};
        std::vector<vexa::GyxDataField> fields;
        fields.emplace_back(static_cast<uint16_t>((set << 8) | 0xF1),
                            vexa::ByteStream(vexa::Bytes{command[5], reply.errorCode}));
        if (reply.errorCode == 0 && reply.descriptor != 0)
            fields.emplace_back(static_cast<uint16_t>((set << 8) | reply.descriptor), vexa::ByteStream(reply.data));
        const vexa::Bytes packet = vexa::GyxPacketBuilder::buildPacket(set, fields).data();
        vexa::BufferWriter writer = m_buffer.getBufferWriter();
        std::memcpy(writer.buffer(), packet.data(), packet.size());
        writer.commit(static_cast<uint32_t>(packet.size()));
        m_parse(m_buffer);
    }

    vexa::Connection::ParseFunction m_parse;
    vexa::DataBuffer m_buffer{4096};
};

class CannedGyxNode : public vexa::GyxNode_Impl
{
public:
    CannedGyxNode(std::shared_ptr<CannedLink> link, const vexa::GyxModel& model, std::vector<uint16_t> descriptors)
        : GyxNode_Impl(vexa::Connection(link)), m_link(std::move(link)), m_descriptors(std::move(descriptors))
    {
        m_info.modelNumber = model.str();
        m_info.fwVersion = vexa::Version(1, 1, 0);
    }

    vexa::GyxDeviceInfo getDeviceInfo() override { return m_info; }
    std::vector<uint16_t> getDescriptorSets() override { return m_descriptors; }

    CannedLink& link() { return *m_link; }
    // The field data (from the selector on) of the last command written.
    vexa::Bytes lastFieldData() const
    {
        if (m_link->written.empty())
            return {};
        const vexa::Bytes& packet = m_link->written.back();
        return vexa::Bytes(packet.begin() + 6, packet.begin() + 4 + packet[4]);
    }

private:
    std::shared_ptr<CannedLink> m_link;
    vexa::GyxDeviceInfo m_info;
    std::vector<uint16_t> m_descriptors;
};

} // namespace gyxtest
