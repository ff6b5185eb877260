// A node on a simulated inertial device (over a pseudo-terminal) for the bootloader tests, with counts
// of what the node wrote since the last look.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/inertial/GyxNode.h"

#include "support/DevsimProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace bltest
{

class BootloaderOnSimulator
{
public:
    explicit BootloaderOnSimulator(std::vector<std::string> options, uint64_t replyTimeoutMs = 2000)
    {
        std::vector<std::string> args{"inertial", "--pty"};
        args.insert(args.end(), options.begin(), options.end());
        m_sim = std::make_unique<testsupport::DevsimProcess>(args);
        m_connection = std::make_unique<vexa::Connection>(vexa::Connection::Serial(m_sim->address(), 115200));
        m_connection->debugMode(true);
        m_node = std::make_unique<vexa::InertialNode>(*m_connection);
        m_node->setTimeout(replyTimeoutMs);
    }

    vexa::InertialNode& node() { return *m_node; }
    vexa::Connection& connection() { return *m_connection; }

    // Written since the last call: every byte, and the writes themselves.
    std::vector<vexa::Bytes> writes()
    {
        std::vector<vexa::Bytes> written;
        for (const vexa::ConnectionDebugData& record : m_connection->getDebugData())
            if (!record.fromRead)
                written.push_back(record.data);
        return written;
    }
    std::size_t bytesWritten()
    {
        std::size_t count = 0;
        for (const vexa::Bytes& write : writes())
            count += write.size();
        return count;
    }
    std::size_t commandsSent() { return writes().size(); }

private:
    std::unique_ptr<testsupport::DevsimProcess> m_sim;
    std::unique_ptr<vexa::Connection> m_connection;
    std::unique_ptr<vexa::InertialNode> m_node;
};

} // namespace bltest
