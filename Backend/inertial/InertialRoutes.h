// The inertial sensor's larger routes, each in a file of its own, for the sensor's route table
// (InertialSensorRoutes.cpp).
#pragma once

#include "Backend/ApiCallHandler.h"

#include <cstdint>

namespace Quennix
{

class InertialSensor;

namespace inertialroutes
{

// InertialFeaturesRoutes.cpp: GET only.
void features(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);
void eventFeatures(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);
// The pin of the device's connector that a GPIO pin id sits on, by base model (node model number). The models
// offer pin ids 1 to 4 only; any other id is reported as pin 0 and logged, since the page wants a number for
// every pin.
std::uint32_t physicalGpioPin(std::uint8_t pin, std::int32_t baseModel);

// InertialPacketBuilderRoute.cpp: POST {uint row id, set, field, selector, response descriptor, values}.
void packetBuilder(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);

// InertialImportExportRoute.cpp: POST exports to a chosen ".json" path, PUT replays packets.
void importExportConfig(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);

// InertialNtripRoutes.cpp: the NTRIP client and its stored settings; no device guard.
void ntripClient(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);
void ntripClientSettings(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply);

} // namespace inertialroutes

} // namespace Quennix
