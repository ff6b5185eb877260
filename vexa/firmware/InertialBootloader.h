// The driver of an inertial device's bootloader, common to the GYX bootloader and the older console
// bootloader: what the upgrade walks a device through (enter, transfer, start), the two records a
// bootloader reports with their caches, the text rules both drivers share, and the factory that picks
// the driver a device needs.
//
// A bootloader is used from one thread at a time and nobody else may send on the node's connection
// meanwhile: the drivers switch the connection's raw-byte mode and drain its raw bytes.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Version.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexa
{
class GyxNode;
class GyxModel;
} // namespace vexa

// The two words the device's bootloader protocol requires with "Enter Bootloader" and
// "Lock/Unlock Bootloader". Placeholders of this program; never logged.
namespace BootloaderGuardWords
{
inline constexpr uint32_t enter = 0x5A17C3E9;
inline constexpr uint32_t unlock = 0x3C6E1AB5;
} // namespace BootloaderGuardWords

// What a bootloader says about itself.
struct BootloaderInfo
{
    vexa::Version version;
    std::string versionText; // the word behind "Firmware Updater"
    std::string coreName;    // the word behind "Core:"
    bool deviceInfoSupported = false;
    bool imuCore = false;
    bool navigationCore = false;
    bool valid = false;   // the bootloader answered
    bool aborted = false; // the console reported "Aborted"
    bool gyxProtocol = false;

    // imuCore and navigationCore from coreName.
    void setCoreFlags();
};

// The device identity read through a bootloader; an empty serialNumber marks it as not read.
struct BootloaderDeviceInfo
{
    std::string modelName;
    std::string modelNumber;
    std::string serialNumber;
    std::string lotNumber;
    std::string options;
};

class InertialBootloader
{
public:
    explicit InertialBootloader(vexa::GyxNode& node) : m_node(node) {}
    virtual ~InertialBootloader() = default;

    InertialBootloader(const InertialBootloader&) = delete;
    InertialBootloader& operator=(const InertialBootloader&) = delete;

    // A GYX driver for the family that always has one (nothing sent); otherwise the console driver when
    // the console answers with a version below 1.4.0, else the GYX driver when it answers a ping, else
    // the console driver. Errors of the drivers' reads pass through.
    static std::unique_ptr<InertialBootloader> create(vexa::GyxNode& node, const vexa::GyxModel& model);

    // Reads again when forced or when the cached record is not valid.
    BootloaderInfo getBootloaderInfo(bool force, uint32_t timeoutMs);
    // Reads again while the cached serial number is empty.
    BootloaderDeviceInfo getDeviceInfo();

    virtual bool ping() = 0;
    virtual bool runApplicationFirmware() = 0;
    virtual bool enterBootloader() { return false; }
    virtual bool prepareTransfer() = 0;
    virtual bool initializeDownload(const std::string& fileName, uint32_t size) = 0;
    virtual bool sendFileBlock(uint32_t blockIndex, const vexa::ByteStream& block) = 0;
    virtual bool endTransfer() = 0;
    virtual bool finalizeTransfer() = 0;
    virtual bool getBootloaderStatus(uint32_t /*timeoutMs*/) { return true; }
    virtual uint16_t maxBlockSize() const = 0;
    virtual BootloaderInfo readBootloaderInfo(uint32_t timeoutMs) = 0;
    virtual BootloaderDeviceInfo readDeviceInfo() = 0;

    // "" gives 0.0.0; with fewer than three parts the text is minor and patch of major 1 ("3.7" 1.3.7).
    static vexa::Version parseVersionText(const std::string& text);
    // The word starting at or after position; empty when a line break comes first.
    static std::string nextWord(const std::string& text, std::size_t position);

protected:
    vexa::GyxNode& m_node;
    BootloaderInfo m_bootloaderInfo;
    BootloaderDeviceInfo m_deviceInfo;
};
