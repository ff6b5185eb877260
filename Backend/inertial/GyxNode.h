// Base of the inertial and RTK devices (the inertial-protocol device objects): a GyxDevice whose facade is
// a vexa::GyxNode, with the identity that may come from the device's bootloader, the bootloader and
// receiver-recovery flags, the port passthrough with its thread, and the per-model and per-device facts
// the routes report (data classes, processor communication modes, calibration-certificate file name).
//
// Threads while connected and not in the bootloader: the collect-data thread (GyxDevice) reads the raw
// bytes for the byte monitor and the recording; "Quennix: <name>, data passthrough" sleeps while no
// passthrough is open and otherwise waits on the passthrough port in short slices, forwarding what comes.
//
// Locks: the passthrough lock (start, stop, page push, parking) before the passthrough's own locks; the
// flags are atomic; the kept bootloader identity has a leaf lock of its own.
#pragma once

#include "Backend/Stateful.h"
#include "Backend/inertial/GyxDevice.h"
#include "Backend/inertial/GyxPassthrough.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/InertialTypes.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quennix
{

class GyxNode : public GyxDevice
{
public:
    using Passthrough = GyxPassthrough;
    // The firmware-upgrade job (GyxFirmwareUpgrade.h).
    class StatefulFirmwareUpgrade;

    // The device's connections row as the enumerator reads it.
    struct ConnectionRecord
    {
        std::uint32_t type = 0;    // the connections table's type code (2 serial, 3 TCP)
        std::uint32_t managed = 0; // 0 to 3
        std::int64_t connectionId = 0;
    };

    // The data classes (descriptor sets) an inertial-protocol device may stream, in the page's order.
    static const std::vector<std::uint32_t> dataClasses;

    GyxNode(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    // Stops the threads; the base disconnects without an event.
    ~GyxNode() override;

    // The connects; the kind has installed its node for the open connection.
    void connect(std::int32_t managed, const std::string& parentDeviceSerial, const SerialPortAddress& address);
    void connect(std::int32_t managed, const std::string& parentDeviceSerial, const TcpIpAddress& address);

    // Whether the device answers from its bootloader; probes again first when a re-check is pending.
    // While in the bootloader a recording is closed.
    virtual bool inBootloader();
    void setInBootloader(bool inBootloader) { inBootloader_ = inBootloader; }
    // The flag as it stands, without probing.
    bool inBootloaderFlag() const { return inBootloader_; }
    bool bootloaderCheckPending() const { return recheckBootloader_; }
    void setBootloaderCheckPending(bool pending) { recheckBootloader_ = pending; }
    // Whether a GNSS receiver module of the device needs recovering (as the probe found).
    bool receiverRecoveryNeeded();
    void setReceiverRecoveryNeeded(bool needed) { receiverRecoveryNeeded_ = needed; }
    void setReceiverRecoveryCheckPending(bool pending) { recheckReceiverRecovery_ = pending; }

    // The device's identity: from its bootloader (version 0.0.0, kept between calls) or from the node's
    // device information, texts reduced to printable ASCII. No model or serial number:
    // vexa::Error_Communication.
    vexa::GyxDeviceInfo readDeviceInfo();
    // The identity stored in the sensors row, read from the device first when the row has none.
    // A row without one: vexa::Error_NoData "No device info found in db for <name>".
    vexa::GyxDeviceInfo vexaInfo();
    ConnectionRecord connectionRecord();
    // Stores the serial baud rate, unless disconnected or in the bootloader.
    void saveBaudRate(std::uint32_t baudRate);
    // The entries of `dataClasses` the device's descriptor lists support, in that order.
    std::vector<std::uint32_t> supportedDataClasses();
    // The processor communication modes whose firmware the device reports; empty: no firmware upgrade.
    static std::vector<int> firmwareCommModes(const vexa::GyxModel& model);
    // "<part after the first '.'>_<9-character code>.pdf"; "" for a serial number without a point.
    static std::string certificateFileName(const std::string& serialNumber);

    // The node while connected, or null.
    std::shared_ptr<vexa::GyxNode> node() const;

    // The device's communication mode (0x7F10) as the kind reads it; -1 when it cannot be told. Signed, so
    // that the bootloader's "not found" survives.
    virtual std::int32_t communicationMode() = 0;
    virtual void setCommunicationMode(std::uint8_t mode) = 0;

    // Both threads, unless the device is in its bootloader; a running one is not started again.
    // Drops the raw bytes collected before (throwing a pending connection error).
    void startDataCollection() override;
    // Closes the passthrough and stops both threads.
    void stopDataCollection() override;

    // The current firmware-upgrade job, empty when none; the lock is held by the "firmwareUpgrade" route for
    // its whole run, never by the job's thread.
    std::mutex& firmwareJobMutex() { return firmwareJobMutex_; }
    std::unique_ptr<Stateful>& firmwareJob() { return firmwareJob_; }
    // True while a firmware upgrade job runs and has not ended.
    bool firmwareUpgradeRuns();

    // The passthrough (route "dataPassthrough"): each start closes what is open first.
    void startPassthroughSerial(const std::string& port, std::uint32_t baudRate);
    void startPassthroughTcp(const std::string& host, std::uint16_t port);
    void stopPassthrough();
    bool passthroughOpen() const { return passthrough_.isOpen(); }

    // The passthrough display, then the channels and the raw bytes.
    void pushLiveData() override;
    // Pushes what the passthrough forwarded since the last push, if anything; errors are logged.
    void pushPassthroughDisplay();

protected:
    const FailureTexts& failureTexts() const override;
    void loadInitialSensorInfo() override;
    // The base cycle: the recording's blocks and the raw bytes (waiting up to 50 ms for them; they end the wait).
    void readDataOnce() override;
    // Run when the collect-data thread starts and after both threads stopped.
    virtual void onCollectionStart() {}
    virtual void onCollectionStop() {}
    // The routes every inertial-protocol device answers (GyxDeviceRoutes.cpp).
    ApiCallHandler::Handler ownRoute(const std::string& path) override;

private:
    // What a re-check learns of the device.
    struct ProbeFlags
    {
        bool inBootloader = false;
        bool receiverRecoveryNeeded = false;
    };
    // Probes the device behind the node again; none when nothing answered.
    std::optional<ProbeFlags> reprobe();
    void dataPassthroughLoop();

    std::recursive_mutex passthroughLock_;
    boost::condition_variable_any passthroughChanged_;
    Passthrough passthrough_;
    std::mutex passthroughThreadMutex_;
    boost::thread passthroughThread_;

    std::atomic<bool> inBootloader_{false};
    std::atomic<bool> receiverRecoveryNeeded_{false};
    std::atomic<bool> recheckBootloader_{false};
    std::atomic<bool> recheckReceiverRecovery_{false};
    std::mutex firmwareJobMutex_;
    std::unique_ptr<Stateful> firmwareJob_;
    std::mutex bootloaderInfoMutex_;
    vexa::GyxDeviceInfo bootloaderDeviceInfo_{vexa::Version(0, 0, 0), "", "", "", "", ""};
};

} // namespace Quennix
