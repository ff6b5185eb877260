// The live list of KIVO base stations on the local network. The finder searches without pause
// (UpnpService) and publishes the base stations of the last complete search plus those found since:
// a base station stays listed from the moment it is first found until a complete search misses it.
//
// Lock order: the finder's mutex, then the service's.
#pragma once

#include "vexa/core/UpnpDevice.h"
#include "vexa/core/UpnpService.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vexa
{

struct KivoInfo
{
    std::string presentationUrl;
    std::string serialNumber;

    bool operator==(const KivoInfo&) const = default;
};

class KivoFinder
{
public:
    // Unique device name to what is published of the base station.
    using KivoList = std::map<std::string, KivoInfo>;

    // The UPnP device type that KIVO base stations announce.
    static const std::string searchTarget;

    // The process's finder on the standard SSDP group, searching from the first call on.
    static KivoFinder& instance();

    explicit KivoFinder(UpnpService::Settings settings);
    ~KivoFinder();
    KivoFinder(const KivoFinder&) = delete;
    KivoFinder& operator=(const KivoFinder&) = delete;

    // A copy of the published list.
    KivoList foundKivos() const;

private:
    void deviceAdded(const UpnpDevice& device);
    void searchComplete();

    mutable std::mutex m_mutex; // guards both lists and the service pointer
    KivoList m_published;
    KivoList m_currentSearch;
    std::unique_ptr<UpnpService> m_service;
};

} // namespace vexa
