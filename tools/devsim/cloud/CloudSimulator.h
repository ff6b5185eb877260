// quennix-devsim cloud: a stand-in for the cloud data service on 127.0.0.1, written from the calls the page makes
// (sign-in with an optional second factor, device, sensor and channel lists, dashboard initialisation, alerts,
// attachment handles and uploads, the versions document, the account pages' calls), so that the program's cloud
// path can be tried and tested without the real service. Both servers live under "/Cumulix" of one origin.
//
// It cannot show what the real service does beyond those calls: its error texts, cookies, session lifetime,
// limits, storage upload policy, payment form, alert delivery and certificates are its own.
#pragma once

#include <string>
#include <vector>

namespace devsim
{

// Runs the stand-in with the command line after the kind; returns the exit code. Ends at the end of input.
int runCloudSimulator(const std::vector<std::string>& args);
std::string cloudUsage();

} // namespace devsim
