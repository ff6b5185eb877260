/*
 * Provides one process-wide clock, built on the first system() call and shared by its callers,
 * whose boost sleep a thread interruption can end.
 */
#include "vexa/firmware/UpgradeClock.h"

#include <boost/thread/thread.hpp>

namespace
{

class SystemUpgradeClock : public UpgradeClock
{
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds duration) override
    {
        boost::this_thread::sleep(boost::posix_time::milliseconds(duration.count()));
    }
};

} // namespace

UpgradeClock& UpgradeClock::system()
{
    static SystemUpgradeClock clock;
    return clock;
}
