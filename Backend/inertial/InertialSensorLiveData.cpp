// The inertial sensor's hooks into its live data (InertialLiveData.h).
#include "Backend/inertial/InertialSensor.h"

namespace Quennix
{

void InertialSensor::disconnect(bool markDisconnected)
{
    GyxNode::disconnect(markDisconnected);
    liveData_.clearRateMaps();
}

void InertialSensor::readDataOnce()
{
    liveData_.readDataOnce();
    GyxNode::readDataOnce();
}

} // namespace Quennix
