/*
 * Runs one inertial device on the backend side, with a collect loop that passes on the device's
 * raw bytes and a second thread that exchanges bytes with a passthrough port. Starting collection
 * brings both up unless the device is in its bootloader, and stopping it closes the passthrough
 * before either thread is ended. The bootloader and receiver-recovery answers are cached flags,
 * refreshed by a probe only when a check is pending. Identity comes from the device or its
 * bootloader, and is also read back from the database row under the repository's lock.
 */
#include "Backend/inertial/GyxNode.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace Quennix
{

namespace
{

// How long one pass of the collect-data loop waits for the device's raw bytes. Arriving bytes end the
// wait at once, so this only bounds how often an idle device's thread wakes up (and how late a
// recording's blocks are written).
constexpr std::uint32_t collectWaitMs = 50;
// How long one passthrough cycle waits for bytes on the passthrough port; arriving bytes end it at once.
// It bounds how long a stop waits for the thread.
constexpr std::uint32_t passthroughWaitMs = 100;
// The passthrough thread waits this long once, before its first pass.
const boost::posix_time::milliseconds startPause(100);
// A connected object without a device link (a moment during a disconnect) looks again this often.
const boost::posix_time::milliseconds noLinkPause(100);
// The bootloader's information answers quickly or not at all.
constexpr std::uint32_t bootloaderInfoTimeoutMs = 50;

const char* const unreadableBootloaderInfo = "Unable to read device info from bootloader.";
const char* const unreadableDeviceInfo = "Unable to read device info.";

// The word behind every calibration-certificate code, the same for every device: a setting of this
// program, kept in one place.
constexpr const char* certificateCodeWord = "quennixcert";
constexpr std::size_t certificateCodeLength = 9;

} // namespace

// The candidates supportedDataClasses asks the device about; its answer keeps this order. Each
// must fit in a byte, because the query narrows it to eight bits.
const std::vector<std::uint32_t> GyxNode::dataClasses{0x80, 0x81, 0x82, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};

GyxNode::GyxNode(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : GyxDevice(id, name, parentDeviceSerial)
{
}

GyxNode::~GyxNode()
{
    // The job goes first: its destructor interrupts and joins the upgrade thread, unless it is
    // running on that thread. The loops are stopped here as well, since they use this object's
    // members and must end before those are destroyed.
    firmwareJob_.reset();
    stopDataCollection();
}

const GyxDevice::FailureTexts& GyxNode::failureTexts() const
{
    static const FailureTexts texts{
        "Database Failure in GyxNode::dbConnectionId (COM) : ", "Database Failure in GyxNode::connect (TCP) : ",
        "Database Failure in GyxNode::lastCommunicationTime() : "};
    return texts;
}

std::shared_ptr<vexa::GyxNode> GyxNode::node() const
{
    // Empty when there is no facade or it is not an inertial node, so callers test the result. The
    // returned pointer keeps the node alive while they use it, even if the device disconnects
    // meanwhile.
    return std::dynamic_pointer_cast<vexa::GyxNode>(facade());
}

void GyxNode::connect(std::int32_t managed, const std::string& parentDeviceSerial, const SerialPortAddress& address)
{
    connectSerial(managed, parentDeviceSerial, address.portName, address.baudRate);
}

void GyxNode::connect(std::int32_t managed, const std::string& parentDeviceSerial, const TcpIpAddress& address)
{
    // A device in its bootloader answers no ping: it keeps the time-out it has.
    connectTcp(managed, parentDeviceSerial, address.host, address.port, !inBootloader());
}

std::optional<GyxNode::ProbeFlags> GyxNode::reprobe()
{
    const std::shared_ptr<vexa::GyxNode> node = this->node();
    if (!node)
        return std::nullopt;
    // Nothing found gives the same empty result as no node, which lets the callers keep the flag
    // they had instead of taking a failed probe for a "no".
    const DeviceProbeResult result = DeviceRepo::probeDevice(*node, true);
    if (!result.found)
        return std::nullopt;
    return ProbeFlags{result.inBootloader, result.gnssReceiversNeedRecovery};
}

bool GyxNode::inBootloader()
{
    // This query may talk to the device. The exchange hands a pending check to one caller only;
    // others arriving meanwhile get the last known value rather than probing a second time.
    if (recheckBootloader_.exchange(false))
        if (const std::optional<ProbeFlags> found = reprobe())
            inBootloader_ = found->inBootloader;
    const bool in = inBootloader_;
    // Every query that finds the bootloader also ends a recording, so callers need not do it
    // themselves.
    if (in)
        stopRecording();
    return in;
}

bool GyxNode::receiverRecoveryNeeded()
{
    if (recheckReceiverRecovery_.exchange(false))
        if (const std::optional<ProbeFlags> found = reprobe())
            receiverRecoveryNeeded_ = found->receiverRecoveryNeeded;
    return receiverRecoveryNeeded_;
}

vexa::GyxDeviceInfo GyxNode::readDeviceInfo()
{
    const std::shared_ptr<vexa::GyxNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    if (inBootloader())
    {
        // Held across the whole read, so that a second caller waits and then finds the stored
        // identity instead of querying the bootloader at the same time.
        std::lock_guard lock(bootloaderInfoMutex_);
        if (bootloaderDeviceInfo_.modelNumber.empty() || bootloaderDeviceInfo_.serialNumber.empty())
        {
            const std::unique_ptr<InertialBootloader> bootloader =
                InertialBootloader::create(*node, vexa::GyxModel("0000-0000"));
            // The short time-out applies to this first question, so a bootloader that does not
            // answer is given up before the longer identity read is tried.
            if (!bootloader->getBootloaderInfo(false, bootloaderInfoTimeoutMs).valid)
                throw vexa::Error_Communication(unreadableBootloaderInfo);
            const BootloaderDeviceInfo read = bootloader->getDeviceInfo();
            // The version is set to 0.0.0 because none is taken from the bootloader's answer. Once
            // model and serial number are both filled, later calls return this copy without asking
            // the device.
            bootloaderDeviceInfo_ = vexa::GyxDeviceInfo{vexa::Version(0, 0, 0), read.modelName, read.modelNumber,
                                                        read.serialNumber,      read.lotNumber, read.options};
        }
        // A read can succeed and still leave a field empty; without this second test a nameless
        // device would be returned as valid.
        if (bootloaderDeviceInfo_.modelNumber.empty() || bootloaderDeviceInfo_.serialNumber.empty())
            throw vexa::Error_Communication(unreadableBootloaderInfo);
        return bootloaderDeviceInfo_;
    }

    const vexa::GyxDeviceInfo info = identityOf(*node);
    if (info.modelNumber.empty() || info.serialNumber.empty())
    {
        consoleWarn(unreadableDeviceInfo);
        throw vexa::Error_Communication(unreadableDeviceInfo);
    }
    return info;
}

void GyxNode::loadInitialSensorInfo()
{
    if (!isConnected())
        throw ApiCallHandler::Error_NotConnected(name());
    DeviceRepo& repository = DeviceRepo::instance();
    // Lock order: the repository lock, then the database lock. Both stay held while the device is
    // queried, so a slow device delays other users of the database.
    std::lock_guard mapLock(repositoryLock());
    std::lock_guard dbLock(repository.dbLock());
    // Read on every connect: a firmware update changes what the row must say.
    storeIdentity(readDeviceInfo(), "Database Failure in GyxNode::loadInitialSensorInfo : ");
}

vexa::GyxDeviceInfo GyxNode::vexaInfo()
{
    DeviceRepo& repository = DeviceRepo::instance();
    bool valid = false;
    {
        // This lock ends with its block, before loadInitialSensorInfo is called. That method takes
        // the repository lock first, so calling it with the database lock held would reverse the
        // order and could deadlock.
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT vexaInfoValid FROM sensors WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            valid = !row.isNull(0) && row.getInt64(0) != 0;
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in GyxNode::vexaInfo : ") + error.what());
        }
    }
    if (!valid)
    {
        // A row not marked valid is refreshed from the device first. Only a missing connection is
        // tolerated; a connected device whose identity cannot be read makes the whole call fail.
        try
        {
            loadInitialSensorInfo();
        }
        catch (const ApiCallHandler::Error_NotConnected&)
        {
            // The stored row is read as it is.
        }
    }

    vexa::GyxDeviceInfo info{vexa::Version(0, 0, 0), "", "", "", "", ""};
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement query =
            repository.database().prepare("SELECT modelNumber, firmwareMajor, firmwareMinor, firmwarePatch, "
                                          "serialNumber, lotNumber, modelName, deviceOptions FROM sensors WHERE "
                                          "sensor_id = ? LIMIT 1;");
        query.bindInt64(1, id());
        // Columns count from 0 in the order of the SELECT, while parameters count from 1. A column
        // added in the middle shifts every index after it.
        const SqliteWrap::Row row = query.step();
        info.modelNumber = row.getString(0);
        info.fwVersion = vexa::Version(row.getInt(1), row.getInt(2), row.getInt(3));
        info.serialNumber = row.getString(4);
        info.lotNumber = row.getString(5);
        info.modelName = row.getString(6);
        info.deviceOptions = row.getString(7);
        query.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in GyxNode::vexaInfo(2) : ") + error.what());
    }
    catch (const std::exception&)
    {
        throw vexa::Error_NoData("No device info found in db for " + name());
    }
    return info;
}

GyxNode::ConnectionRecord GyxNode::connectionRecord()
{
    DeviceRepo& repository = DeviceRepo::instance();
    // One lock covers both queries, so the connection id and the row it points to belong together.
    std::lock_guard lock(repository.dbLock());
    try
    {
        ConnectionRecord record;
        SqliteWrap::Statement sensor =
            repository.database().prepare("SELECT connection_id FROM sensors WHERE sensor_id = ? LIMIT 1;");
        sensor.bindInt64(1, id());
        record.connectionId = sensor.step().getInt64(0);
        sensor.finalize();
        SqliteWrap::Statement connection =
            repository.database().prepare("SELECT type, managed FROM connections WHERE connection_id = ? LIMIT 1;");
        connection.bindInt64(1, record.connectionId);
        const SqliteWrap::Row row = connection.step();
        record.type = static_cast<std::uint32_t>(row.getInt64(0));
        record.managed = static_cast<std::uint32_t>(row.getInt64(1));
        connection.finalize();
        return record;
    }
    catch (const SqliteWrap::Error& error)
    {
        // This call must not return: no value is given back after it.
        exitWithError(std::string("Database Failure in GyxNode::connect (COM) : ") + error.what());
    }
}

void GyxNode::saveBaudRate(std::uint32_t baudRate)
{
    // The connection is tested first, so a disconnected device is not probed by inBootloader. A
    // rate used in the bootloader is not stored, and the row keeps the earlier one.
    if (isConnected() && !inBootloader())
        ConnectedDevice::saveBaudRate(dbConnectionId(), baudRate);
}

std::vector<std::uint32_t> GyxNode::supportedDataClasses()
{
    const std::shared_ptr<vexa::GyxNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    std::vector<std::uint32_t> supported;
    for (const std::uint32_t dataClass : dataClasses)
        if (node->features().supportsDescriptorSet(static_cast<std::uint8_t>(dataClass)))
            supported.push_back(dataClass);
    return supported;
}

std::vector<int> GyxNode::firmwareCommModes(const vexa::GyxModel& model)
{
    using M = vexa::GyxModel;
    static const std::vector<std::pair<std::vector<const M*>, std::vector<int>>> table{
        {{&M::model_opx_kt5_45, &M::model_opx_kt5_35, &M::model_opx_kt5_25, &M::model_opx_kt5_15, &M::model_opx_pw5_45,
          &M::model_opx_pw5_25, &M::model_opx_pw5_15, &M::model_opx_bz5_45, &M::model_opx_bz5_35, &M::model_opx_bz5_25,
          &M::model_opx_bz5_15, &M::model_opx_nj5_15, &M::model_opx_nj5_25},
         {1, 2}},
        {{&M::model_opx_kt5_10, &M::model_opx_pw5_10, &M::model_opx_bz5_10}, {0, 1}},
        {{&M::model_opx_ey7}, {1, 2, 3, 4, 5, 6}},
        {{&M::model_opx_rtk, &M::model_opx_pw7_ahrs, &M::model_opx_pw7_ar, &M::model_opx_jp7_ahrs, &M::model_opx_jp7_ar,
          &M::model_opx_jp7_ins, &M::model_opx_pw7_ins, &M::model_opx_pw7_gnss_ins},
         {1}},
    };
    // Tested before the table, because this model is recognised by its full value and not by its
    // base number.
    if (model.value() == vexa::GyxModels::specialCustomModel)
        return {1};
    // By base number: both RTK versions share one.
    const int baseNumber = model.baseModel().baseNumber();
    // The first group holding the base number wins: model_opx_kt5_10 gives {0, 1},
    // model_opx_kt5_25 gives {1, 2}. A model in no group gives an empty list.
    for (const auto& [models, modes] : table)
        for (const M* row : models)
            if (row->baseNumber() == baseNumber)
                return modes;
    return {};
}

std::string GyxNode::certificateFileName(const std::string& serialNumber)
{
    // Only the text after the first point counts: "1234.56789" gives the part "56789" and a name
    // of the form "56789_<code>.pdf". A serial number without a point has no file name.
    const std::size_t point = serialNumber.find('.');
    if (point == std::string::npos)
        return "";
    const std::string part = serialNumber.substr(point + 1);
    const std::string input = part + certificateCodeWord;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    // The digest is used only up to its first zero byte, or whole when it has none. With a zero in
    // the fifth byte, four bytes remain; they encode to six characters plus padding, so the code
    // can be shorter than nine characters. Hashing further would change the names of such devices.
    const std::size_t length = static_cast<std::size_t>(std::find(digest, digest + SHA256_DIGEST_LENGTH, 0) - digest);
    const std::string encoded = base64Encode(digest, length);
    static const std::string skipped = "+/_-=0oO";
    std::string code;
    for (const char c : encoded)
    {
        if (code.size() == certificateCodeLength)
            break;
        // Skipped characters do not count towards the length: "aB+0Q" yields "abq". The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        if (skipped.find(c) == std::string::npos)
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return part + "_" + code + ".pdf";
}

void GyxNode::startDataCollection()
{
    if (inBootloader())
        return;
    if (!isCollecting())
    {
        // The result is dropped on purpose: raw bytes gathered before the start are taken out here
        // and not passed on as new data.
        if (const std::shared_ptr<vexa::GyxFacade> facade = this->facade())
            facade->getDebugData(0);
        onCollectionStart();
        startCollectLoop();
    }
    // Tested apart from the collect loop, so a repeated call starts whichever of the two is not
    // running and leaves the other alone.
    std::lock_guard lock(passthroughThreadMutex_);
    if (!passthroughThread_.joinable())
        passthroughThread_ = boost::thread(
            [this, threadName = "Quennix: " + name() + ", data passthrough"]
            {
                setThreadName(threadName);
                try
                {
                    dataPassthroughLoop();
                }
                catch (const boost::thread_interrupted&)
                {
                    // Stopped by stopDataCollection.
                }
            });
}

void GyxNode::stopDataCollection()
{
    stopPassthrough();
    boost::thread passthrough;
    {
        std::lock_guard lock(passthroughThreadMutex_);
        // The handle is moved out under the lock and joined outside it. A second stop at the same
        // time finds an empty handle and does not join twice, and the lock is not held during the
        // wait.
        passthrough = std::move(passthroughThread_);
    }
    if (passthrough.joinable())
    {
        passthrough.interrupt();
        passthrough.join();
    }
    stopCollectThread();
    // Mirrors the start, where onCollectionStart runs before the loop begins: this one follows the
    // request to stop the collect thread.
    onCollectionStop();
}

void GyxNode::readDataOnce()
{
    const std::shared_ptr<vexa::GyxFacade> facade = this->facade();
    if (!facade)
    {
        // Without the pause, a loop calling this with no link would spin. The sleep is also a
        // point where boost can interrupt the thread.
        boost::this_thread::sleep(noLinkPause);
        return;
    }
    passConnectionBytes(facade->getDebugData(collectWaitMs));
}

void GyxNode::dataPassthroughLoop()
{
    boost::this_thread::sleep(startPause);
    for (;;)
    {
        {
            // Parked while nothing is open: no wake-ups at all.
            std::unique_lock lock(passthroughLock_);
            // Starts and stops change the state under this same lock and then notify, so an
            // opening between the test and the wait cannot be missed.
            passthroughChanged_.wait(lock, [this] { return passthrough_.isOpen(); });
        }
        // Fetched anew on each pass, so a connection replaced by a reconnect is picked up by the
        // next cycle.
        std::optional<vexa::Connection> device = connection();
        if (!device)
        {
            boost::this_thread::sleep(noLinkPause);
            continue;
        }
        try
        {
            // Runs without passthroughLock_, so a stop or a display push need not wait out the
            // cycle.
            passthrough_.forwardOnce(*device, passthroughWaitMs);
        }
        catch (const std::exception& error)
        {
            // Either port failed: the passthrough closes (a lost device is the collect-data thread's).
            consoleError("The passthrough of " + name() + " stopped: " + error.what());
            // Closing ends the forwarding but not the thread: the next pass parks at the wait
            // above until a port is opened again.
            stopPassthrough();
        }
        catch (...)
        {
            consoleError("The passthrough of " + name() + " stopped after an unknown error.");
            stopPassthrough();
        }
        // While a passthrough is open, the wait and the pause above are both skipped, so this is
        // where a busy loop notices an interrupt.
        boost::this_thread::interruption_point();
    }
}

void GyxNode::startPassthroughSerial(const std::string& port, std::uint32_t baudRate)
{
    {
        std::lock_guard lock(passthroughLock_);
        passthrough_.startSerial(port, baudRate);
    }
    // Sent after the lock is released, so the woken thread can take it at once. If opening the
    // port throws, this is not reached and the thread stays parked.
    passthroughChanged_.notify_all();
}

void GyxNode::startPassthroughTcp(const std::string& host, std::uint16_t port)
{
    {
        std::lock_guard lock(passthroughLock_);
        passthrough_.startTcp(host, port);
    }
    passthroughChanged_.notify_all();
}

void GyxNode::stopPassthrough()
{
    {
        std::lock_guard lock(passthroughLock_);
        passthrough_.stop();
    }
    passthroughChanged_.notify_all();
}

void GyxNode::pushPassthroughDisplay()
{
    std::lock_guard lock(passthroughLock_);
    // Errors are logged and end here, so pushLiveData still goes on to the base class's push. An
    // empty text means there is nothing to show, and no script is sent.
    try
    {
        const std::string json = passthrough_.takeDisplayJson();
        if (!json.empty())
            pushJavaScript(jsObjectPath() + ".passthroughDisplayHandler(" + json + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the passthrough of " + name() + " failed: " + error.what());
    }
}

void GyxNode::pushLiveData()
{
    pushPassthroughDisplay();
    GyxDevice::pushLiveData();
}

} // namespace Quennix
