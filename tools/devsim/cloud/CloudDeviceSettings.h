// The stand-in's device settings: labels, hidden flags and limits, units by start time, users and permissions,
// OpenData keys, usage alerts, notes, upload interval, and threshold and inactivity alerts with their contacts and
// messages. Labels, flags, limits, units and the upload interval are written into the account's own entries, so
// that the list calls show them; the rest is kept here per device.
//
// It cannot show how the real service treats a moved unit, what its permission checks refuse, or whether alert
// messages are sent.
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devsim
{

struct CloudReply
{
    unsigned status = 200;
    boost::json::value body;
};

class CloudDeviceSettings
{
public:
    // Answers one call of the settings screens on a device of `devices`, or nothing when the call is not one of
    // them. `parts` is the path below the base, `query` its parameters, `body` its JSON (an empty object when none).
    std::optional<CloudReply> answer(boost::json::array& devices, const std::string& method,
                                     const std::vector<std::string>& parts,
                                     const std::map<std::string, std::string>& query, const boost::json::object& body);

    // The unit names that the page posts, with the ids that the channel lists report.
    static std::optional<int> unitId(const std::string& name);

private:
    struct Alerts
    {
        std::map<std::int64_t, boost::json::object> byId;
    };
    struct DeviceState
    {
        boost::json::object users; // name to {manage, view}
        boost::json::array keys;
        boost::json::object usage{{"api", boost::json::object{{"threshold", nullptr}, {"disabled", true}}},
                                  {"mdp", boost::json::object{{"threshold", nullptr}, {"disabled", true}}}};
        boost::json::value notes = nullptr;
        std::map<std::string, Alerts> alerts; // by kind: "threshold" or "inactivity"
    };

    DeviceState& state(const std::string& serial);
    std::optional<CloudReply> configure(boost::json::object& device, const std::string& method,
                                        const std::vector<std::string>& parts,
                                        const std::map<std::string, std::string>& query,
                                        const boost::json::object& body);
    std::optional<CloudReply> deviceCall(boost::json::object& device, const std::string& method,
                                         const std::vector<std::string>& parts, const boost::json::object& body);
    std::optional<CloudReply> channelCall(boost::json::object& channel, const std::string& method,
                                          const std::vector<std::string>& parts, const boost::json::object& body);
    std::optional<CloudReply> alertCall(DeviceState& device, const std::string& method,
                                        const std::vector<std::string>& parts, const boost::json::object& body);

    std::map<std::string, DeviceState> devices_;
    std::int64_t nextId_ = 1;
};

} // namespace devsim
