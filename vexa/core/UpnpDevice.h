// What a network device says of itself in its UPnP device description. A property the device
// does not give stays empty.
#pragma once

#include <string>

namespace vexa
{

struct UpnpDevice
{
    std::string description; // modelDescription
    std::string friendlyName;
    std::string manufacturer;
    std::string manufacturerUrl;
    std::string modelName;
    std::string modelNumber;
    std::string modelUrl;
    std::string presentationUrl;
    std::string serialNumber;
    std::string deviceType;
    std::string uniqueDeviceName; // UDN
    std::string upc;

    bool operator==(const UpnpDevice&) const = default;
};

} // namespace vexa
