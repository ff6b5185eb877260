// What every link kind offers the Connection facade.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Connection.h"
#include "vexa/core/ConnectionDebugData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexa
{

class Connection_Impl_Base
{
public:
    virtual ~Connection_Impl_Base() = default;

    // Opens the link and starts the data thread; does nothing when already connected.
    virtual void establishConnection() = 0;
    virtual std::string description() = 0;
    virtual std::string port() = 0;
    virtual Connection::Type type() = 0;
    virtual void disconnect() = 0;
    virtual void reconnect() = 0;
    virtual void registerParser(Connection::ParseFunction parser) = 0;
    virtual void unregisterParser() = 0;
    virtual void throwIfError() = 0;
    virtual void write(const Bytes& bytes) = 0;
    virtual void write(const ByteStream& bytes) = 0;
    // Links without an output queue of their own return at once.
    virtual void drainOutput() {}
    virtual void clearBuffer() = 0;
    virtual uint32_t byteReadPos() = 0;
    virtual uint32_t byteAppendPos() = 0;
    virtual bool isRawByteMode() = 0;
    virtual void rawByteMode(bool on) = 0;
    virtual Bytes getRawBytes(uint32_t timeout, uint32_t maximumBytes, uint32_t minimumBytes) = 0;
    virtual Bytes getRawBytesWithPattern(const uint8_t* pattern, size_t length, uint32_t timeout) = 0;
    // Links without a data thread of their own have nothing to pause.
    virtual void pauseDataThread() {}
    virtual void resumeDataThread() {}
    virtual bool isDebugMode() = 0;
    virtual void debugMode(bool on) = 0;
    virtual std::vector<ConnectionDebugData> getDebugData(uint32_t timeout) = 0;
    virtual void updateBaudRate(uint32_t baudRate) = 0;
};

} // namespace vexa
