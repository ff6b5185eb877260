// The bootloader driver for older devices that show a text menu on the serial line and take the image
// by YModem-1K with CRC-16. Talks raw bytes over the node's connection in raw-byte mode, so the node's
// GYX parser never sees them; leaves raw-byte mode on after an exchange and takes it off when the
// bootloader stops answering or has started the application.
//
// Answer windows start when the written bytes have left the port, and a data block, EOT or the closing
// block waits for ACK, NAK or CAN (up to answerLimitMs) before the next attempt: a receiver that is slow
// to answer must not be sent the same block twice.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/firmware/InertialBootloader.h"

#include <functional>
#include <string>

class YModemBootloader : public InertialBootloader
{
public:
    static constexpr uint8_t SOH = 0x01;
    static constexpr uint8_t STX = 0x02;
    static constexpr uint8_t EOT = 0x04;
    static constexpr uint8_t ACK = 0x06;
    static constexpr uint8_t NAK = 0x15;
    static constexpr uint8_t CAN = 0x18;
    static constexpr uint8_t CRC_REQUEST = 'C';
    static constexpr uint16_t blockSize = 1024;
    static constexpr uint32_t announcementSize = 128;
    static constexpr std::size_t maxFileNameLength = 116;
    static constexpr uint32_t answerLimitMs = 3000;
    static constexpr uint32_t abortedRetryMs = 3000;

    // Sleeps of the driver's own (not the answer windows); tests put a recording clock in.
    using SleepFunction = std::function<void(uint32_t milliseconds)>;

    explicit YModemBootloader(vexa::GyxNode& node);

    bool ping() override;
    bool runApplicationFirmware() override;
    bool prepareTransfer() override;
    bool initializeDownload(const std::string& fileName, uint32_t size) override;
    bool sendFileBlock(uint32_t blockIndex, const vexa::ByteStream& block) override;
    bool endTransfer() override;
    bool finalizeTransfer() override;
    bool getBootloaderStatus(uint32_t timeoutMs) override;
    uint16_t maxBlockSize() const override { return blockSize; }
    BootloaderInfo readBootloaderInfo(uint32_t timeoutMs) override;
    BootloaderDeviceInfo readDeviceInfo() override;

    void setSleepFunction(SleepFunction sleep) { m_sleep = std::move(sleep); }

    // STX for exactly 1024 data bytes, else SOH; number, its complement, the data, CRC (high byte first).
    static vexa::Bytes buildPacket(uint8_t blockNumber, const vexa::Bytes& data);
    // CRC-16/XMODEM.
    static uint16_t crc16(const uint8_t* bytes, std::size_t count);
    // Block 0: the name (at most 116 characters), a zero, the size in decimal, zeros up to 128.
    static vexa::Bytes announcement(const std::string& fileName, uint32_t size);
    static BootloaderInfo parseBootloaderInfo(const std::string& answer);

private:
    vexa::Connection& connection();
    // Writes, waits `waitMs` after the bytes have left, returns what arrived (or the first bytes within
    // a further 100 ms).
    vexa::Bytes sendAndCollect(const vexa::Bytes& bytes, uint32_t waitMs);
    vexa::Bytes sendAndCollect(std::string_view text, uint32_t waitMs);
    // The same, then keeps collecting until ACK, NAK or CAN came or answerLimitMs passed.
    vexa::Bytes sendForAnswer(const vexa::Bytes& bytes);
    // A failed step: re-reads the bootloader info and leaves raw-byte mode when it did not answer.
    bool recheck();

    SleepFunction m_sleep;
};
