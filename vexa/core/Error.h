// The device library's exceptions. Each class names a kind of failure; the API bridge catches them by
// class, so the set of classes and their texts reach the page unchanged.
//
//   std::exception
//     Error
//       Error_Communication
//         Error_NodeCommunication      (node address)
//       Error_Connection               (code, -1 when none)
//         Error_InvalidSerialPort
//         Error_InvalidTcpServer
//         Error_InvalidUnixSocket
//       Error_NotSupported
//       Error_NoData
//       Error_BadDataType
//       Error_UnknownSampleRate
//       Error_GyxCmdFailed             (device error code, -1 when none)
//       Error_InvalidConfig            (issues)
//         Error_InvalidNodeConfig      (node address)
#pragma once

#include "vexa/core/ConfigIssue.h"

#include <cstdint>
#include <exception>
#include <string>

namespace vexa
{

class Error : public std::exception
{
public:
    explicit Error(std::string message);
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
    ~Error() override = default;

    // The message exactly as built; no prefix is added.
    const char* what() const noexcept override;

private:
    std::string m_message;
};

class Error_Communication : public Error
{
public:
    Error_Communication();
    explicit Error_Communication(std::string message);
};

class Error_NodeCommunication : public Error_Communication
{
public:
    explicit Error_NodeCommunication(uint32_t nodeAddress);
    Error_NodeCommunication(uint32_t nodeAddress, std::string message);

    uint32_t nodeAddress() const { return m_nodeAddress; }

private:
    uint32_t m_nodeAddress;
};

class Error_Connection : public Error
{
public:
    Error_Connection();
    explicit Error_Connection(int32_t code);
    explicit Error_Connection(std::string message);
    Error_Connection(std::string message, int32_t code);

    int32_t code() const { return m_code; }

private:
    int32_t m_code;
};

class Error_InvalidSerialPort : public Error_Connection
{
public:
    explicit Error_InvalidSerialPort(int32_t code);
    // For failures the user can cure, with a text that says how.
    Error_InvalidSerialPort(std::string message, int32_t code);
};

class Error_InvalidTcpServer : public Error_Connection
{
public:
    Error_InvalidTcpServer(int32_t code, const std::string& server);
};

// Nothing raises it; the API bridge still maps it.
class Error_InvalidUnixSocket : public Error_Connection
{
public:
    using Error_Connection::Error_Connection;
};

class Error_NotSupported : public Error
{
public:
    Error_NotSupported();
    explicit Error_NotSupported(std::string message);
};

class Error_NoData : public Error
{
public:
    explicit Error_NoData(std::string message);
};

class Error_BadDataType : public Error
{
public:
    Error_BadDataType();
};

class Error_UnknownSampleRate : public Error
{
public:
    Error_UnknownSampleRate();
};

class Error_GyxCmdFailed : public Error
{
public:
    Error_GyxCmdFailed();
    explicit Error_GyxCmdFailed(std::string message);
    Error_GyxCmdFailed(std::string message, int32_t code);

    int32_t code() const { return m_code; }

private:
    int32_t m_code;
};

class Error_InvalidConfig : public Error
{
public:
    explicit Error_InvalidConfig(const ConfigIssues& issues);

    const ConfigIssues& issues() const { return m_issues; }

private:
    ConfigIssues m_issues;
};

class Error_InvalidNodeConfig : public Error_InvalidConfig
{
public:
    Error_InvalidNodeConfig(const ConfigIssues& issues, uint32_t nodeAddress);

    uint32_t nodeAddress() const { return m_nodeAddress; }

private:
    uint32_t m_nodeAddress;
};

} // namespace vexa
