// Constants and small tables fixed for the life of the process: the page's origin and the API path, the
// route patterns of the objects that delegate API paths, the names shared with the page, and the
// inertial model tables.
#pragma once

#include "vexa/inertial/GyxModel.h"

#include <regex>
#include <string_view>

namespace Quennix
{

// The page is loaded from the cloud service's origin; its requests under "/Quennix/" never leave the
// process.
inline constexpr std::string_view scheme = "https://";
inline constexpr std::string_view serviceHost = "cumulix.tessaly.com";
inline constexpr std::string_view origin = "https://cumulix.tessaly.com";
inline constexpr std::string_view startUrl = "https://cumulix.tessaly.com/Quennix/index.html";

// Route patterns, matched against the whole text; each regex is compiled once, on first use.

// A request path of the API; group 1 is the route.
inline constexpr const char* apiPathPattern = "^/Quennix/(.*)$";
const std::regex& apiPathRegex();

// Top-level table to the device repository: group 1 is the device name with the rest of the path, group 2
// the rest alone.
inline constexpr const char* devicePathPattern = "^devices/([a-zA-Z0-9._-]+/(.*))$";
const std::regex& devicePathRegex();

// Repository to a base station or a sensor, sensor to a channel, channel to a stream: group 1 is the
// name, group 2 the rest of the path.
inline constexpr const char* baseStationPathPattern = "^basestations/([a-zA-Z0-9._-]+)/(.*)$";
inline constexpr const char* sensorPathPattern = "^sensors/([a-zA-Z0-9._-]+)/(.*)$";
inline constexpr const char* channelPathPattern = "^channels/([a-zA-Z0-9._-]+)/(.*)$";
inline constexpr const char* streamPathPattern = "^streams/([a-zA-Z0-9._-]+)/(.*)$";
const std::regex& baseStationPathRegex();
const std::regex& sensorPathRegex();
const std::regex& channelPathRegex();
const std::regex& streamPathRegex();

// Stream to a partition: the rate (value and kind) and the stream kind's own parameters.
inline constexpr const char* histogramPartitionPattern =
    R"(^partitions/(\d+)-((hertz)|(seconds))-(\d+)-([\d.]+(?:e-?\d+)?)-([\d.]+(?:e-?\d+)?)/(.*)$)";
inline constexpr const char* matrixPartitionPattern =
    R"(^partitions/(\d+)-((hertz)|(seconds)|(decimation)|(event))/(\d+)x(\d+)/(.*)$)";
inline constexpr const char* timeSeriesPartitionPattern =
    R"(^partitions/(l-)?(\d+)-((hertz)|(seconds)|(decimation)|(Event))/(.*)$)";
const std::regex& histogramPartitionRegex();
const std::regex& matrixPartitionRegex();
const std::regex& timeSeriesPartitionRegex();

// Partition to a level: group 1 is the level number.
inline constexpr const char* levelPathPattern = R"(^data/L(\d+)/(.*)$)";
const std::regex& levelPathRegex();

// The window function that the page calls to have its renderer restarted.
inline constexpr std::string_view restartRendererFunctionName = "restartRenderer";

// The custom inertial builds and the standard models they are built on: the device library's built-in
// table itself, not a copy.
inline const vexa::GyxModel::CustomModelMap& CustomModelBase = vexa::GyxModel::defaultCustomBaseModels;

// The model a device probe result holds until a device answers: no known model.
extern const vexa::GyxModel defaultGyxModel;

// Makes CustomModelBase the device library's run-time custom-model table, replacing what it held, so
// that custom devices resolve to their base models. Run at program start and at each build of the
// constants document. Always true.
bool installCustomModels();

} // namespace Quennix
