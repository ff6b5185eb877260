// The bootloader driver for devices whose bootloader answers GYX commands (descriptor set 0x7E, plus
// "Enter Bootloader" of the running application). Every exchange is one command through the node's
// command path; the node's reply time-out is the same after every operation as before it.
#pragma once

#include "vexa/firmware/InertialBootloader.h"

class GyxBootloader : public InertialBootloader
{
public:
    static constexpr uint16_t blockSize = 248;
    static constexpr uint64_t runApplicationTimeoutMs = 3000;
    static constexpr uint64_t initializeDownloadTimeoutMs = 10000;

    using InertialBootloader::InertialBootloader;

    bool ping() override;
    bool runApplicationFirmware() override;
    // Never throws: a refused "Enter Bootloader" falls back to unlocking with mode 0.
    bool enterBootloader() override;
    bool prepareTransfer() override { return true; }
    bool initializeDownload(const std::string& fileName, uint32_t size) override;
    bool sendFileBlock(uint32_t blockIndex, const vexa::ByteStream& block) override;
    bool endTransfer() override;
    bool finalizeTransfer() override { return true; }
    bool getBootloaderStatus(uint32_t timeoutMs) override;
    uint16_t maxBlockSize() const override { return blockSize; }
    BootloaderInfo readBootloaderInfo(uint32_t timeoutMs) override;
    BootloaderDeviceInfo readDeviceInfo() override;

    void abortDownload();

private:
    uint32_t m_downloadSize = 0;
};
