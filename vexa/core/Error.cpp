/*
 * Builds the text and details that the library's exceptions carry. A derived constructor picks a
 * fixed text or takes the caller's and passes it up through its parents to Error, which alone
 * stores it and returns it from what(). Codes, node addresses and configuration issues stay in the
 * class that declares them, so a handler must catch that class to read them.
 */
#include "vexa/core/Error.h"

#include <utility>

namespace vexa
{

namespace
{

// Searches the text built so far before adding a description, so two issues both described as
// "Rate too high" give "Invalid Configuration: Rate too high". With no issues only the heading
// remains.
std::string invalidConfigText(const ConfigIssues& issues)
{
    std::string text = "Invalid Configuration:";
    // One problem is often reported under several options with one description: name it once.
    for (const ConfigIssue& issue : issues)
        if (text.find(issue.description()) == std::string::npos)
            text += " " + issue.description();
    return text;
}

} // namespace

Error::Error(std::string message) : m_message(std::move(message)) {}

const char* Error::what() const noexcept
{
    // The pointer refers to the exception's own string, so it must not be used after the exception
    // is destroyed.
    return m_message.c_str();
}

Error_Communication::Error_Communication() : Error("Failed to communicate with the device.") {}

Error_Communication::Error_Communication(std::string message) : Error(std::move(message)) {}

Error_NodeCommunication::Error_NodeCommunication(uint32_t nodeAddress)
    : Error_Communication("Failed to communicate with the Wireless Node."), m_nodeAddress(nodeAddress)
{
}

Error_NodeCommunication::Error_NodeCommunication(uint32_t nodeAddress, std::string message)
    : Error_Communication(std::move(message)), m_nodeAddress(nodeAddress)
{
}

// -1 stands for "no code was given", here and in the constructor that takes only a message.
Error_Connection::Error_Connection() : Error("Connection error."), m_code(-1) {}

Error_Connection::Error_Connection(int32_t code) : Error("Connection error."), m_code(code) {}

Error_Connection::Error_Connection(std::string message) : Error(std::move(message)), m_code(-1) {}

Error_Connection::Error_Connection(std::string message, int32_t code) : Error(std::move(message)), m_code(code) {}

Error_InvalidSerialPort::Error_InvalidSerialPort(int32_t code) : Error_Connection("Invalid Com Port.", code) {}

Error_InvalidSerialPort::Error_InvalidSerialPort(std::string message, int32_t code)
    : Error_Connection(std::move(message), code)
{
}

Error_InvalidTcpServer::Error_InvalidTcpServer(int32_t code, const std::string& server)
    : Error_Connection("Invalid TCP/IP Server: " + server, code)
{
}

Error_NotSupported::Error_NotSupported() : Error("This feature is not supported.") {}

Error_NotSupported::Error_NotSupported(std::string message) : Error(std::move(message)) {}

Error_NoData::Error_NoData(std::string message) : Error(std::move(message)) {}

Error_BadDataType::Error_BadDataType() : Error("Data was accessed using the wrong data type.") {}

Error_UnknownSampleRate::Error_UnknownSampleRate() : Error("Unknown Sample Rate.") {}

Error_GyxCmdFailed::Error_GyxCmdFailed() : Error("The Inertial command has failed."), m_code(-1) {}

Error_GyxCmdFailed::Error_GyxCmdFailed(std::string message) : Error(std::move(message)), m_code(-1) {}

Error_GyxCmdFailed::Error_GyxCmdFailed(std::string message, int32_t code) : Error(std::move(message)), m_code(code) {}

// The text is derived from the issues once, here; the full list is copied as well, so repeats left
// out of the text can still be read through issues().
Error_InvalidConfig::Error_InvalidConfig(const ConfigIssues& issues)
    : Error(invalidConfigText(issues)), m_issues(issues)
{
}

Error_InvalidNodeConfig::Error_InvalidNodeConfig(const ConfigIssues& issues, uint32_t nodeAddress)
    : Error_InvalidConfig(issues), m_nodeAddress(nodeAddress)
{
}

} // namespace vexa
