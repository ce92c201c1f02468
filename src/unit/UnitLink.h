// Reaching the field unit before a scan: join its Wi-Fi access point, then check over HTTP that
// it answers. A unit that does not answer ends the scan with "Connection Error-Check Units".
#pragma once

#include "core/KeepAlive.h"
#include "core/Progress.h"
#include "core/RequiredSetting.h"
#include "platform/clock/Clock.h"
#include "platform/http/HttpClient.h"
#include "platform/wifi/WifiControl.h"

#include <iostream>
#include <ostream>
#include <string>

namespace ds {

struct UnitSettings {
    std::string address; // unitAddress: host[:port]
    RequiredSetting key; // unitKey: needed only when a network is joined
};

class UnitLink {
public:
    // diagnostics receives the unit's answer line (standard output in the program); warnings
    // receives why a join step or the probe went wrong (standard error), since the operator only
    // ever sees the fixed failure message.
    UnitLink(UnitSettings settings, WifiControl& wifi, Clock& clock, std::ostream& diagnostics,
             KeepAlive keepAlive = {}, HttpLimits limits = {}, std::ostream& warnings = std::cerr);

    // Where the join tells the seconds left of its waits and the probe the seconds it has waited.
    void setProgress(ProgressReport progress) { progress_ = std::move(progress); }

    // Joins the unit's network, then probes "http://" + unitAddress. Throws CommandFailure when
    // the setting unitAddress is not host[:port], when the join cannot be carried out, or when the
    // unit does not answer.
    void checkSensors();

    // Disconnect, 1 s, add the unit's profile, connect, 30 s. Does nothing when the Wi-Fi control
    // does not join networks. An activation that does not come up is only reported to warnings:
    // the probe that follows is the test. Missing unitKey, no wireless device or a refused step
    // before the activation throw CommandFailure naming the cause.
    void ConnectTolvane(const std::string& uName);

    // One GET of sensor + "/". Returns true when the answer is 2xx with a UTF-8 body (and writes
    // the body line to diagnostics); otherwise throws CommandFailure("Connection Error-Check
    // Units") of the kind UnitUnreachable.
    bool checkSense(const std::string& sensor);

    // The answer line of the last probe as written to diagnostics, without its line end.
    const std::string& answerLine() const { return answerLine_; }

private:
    UnitSettings settings_;
    WifiControl& wifi_;
    Clock& clock_;
    std::ostream& diagnostics_;
    KeepAlive keepAlive_;
    HttpLimits limits_;
    std::ostream& warnings_;
    ProgressReport progress_;
    std::string answerLine_;
};

// True when text is a host name, an IPv4 address or a bracketed IPv6 address, optionally
// followed by ":" and a port from 1 to 65535.
bool isHostAndPort(const std::string& text);

} // namespace ds
