#include "unit/UnitLink.h"

#include "core/CommandFailure.h"
#include "core/PortNumber.h"
#include "unit/BytesLiteral.h"
#include "unit/Utf8Check.h"

#include <cctype>

namespace ds {
namespace {

constexpr int kWaitAfterDisconnect = 1;
constexpr int kWaitAfterConnect = 30;
const char* const kUnitSsid = "Tolvane3D";

// The message is the form's own; the cause (the address tried and why) goes with it, for the
// window's tooltip, since the message cannot say it.
CommandFailure unitNotAnswering(const std::string& cause) {
    return CommandFailure("Connection Error-Check Units", FailureKind::UnitUnreachable, cause);
}

} // namespace

bool isHostAndPort(const std::string& text) {
    std::string host = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close == 1)
            return false;
        for (size_t k = 1; k < close; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (!std::isxdigit(c) && c != ':' && c != '.')
                return false;
        }
        if (close + 1 == text.size())
            return true;
        return text[close + 1] == ':' && parsePortNumber(text.substr(close + 2)).has_value();
    }
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!parsePortNumber(port))
            return false;
    }
    if (host.empty() || host.front() == '-' || host.front() == '.')
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    return true;
}

UnitLink::UnitLink(UnitSettings settings, WifiControl& wifi, Clock& clock,
                   std::ostream& diagnostics, KeepAlive keepAlive, HttpLimits limits,
                   std::ostream& warnings)
    : settings_(std::move(settings)), wifi_(wifi), clock_(clock), diagnostics_(diagnostics),
      keepAlive_(std::move(keepAlive)), limits_(limits), warnings_(warnings) {}

void UnitLink::checkSensors() {
    // The address becomes part of a URL: anything beyond host[:port] could redirect the probe.
    if (!isHostAndPort(settings_.address))
        throw CommandFailure("Setting unitAddress must be host or host:port, not \"" +
                             settings_.address + "\"");
    ConnectTolvane(kUnitSsid);
    checkSense("http://" + settings_.address);
}

void UnitLink::ConnectTolvane(const std::string& uName) {
    if (!wifi_.joinsNetworks())
        return;
    const std::string& key = settings_.key.get();

    const auto interfaces = wifi_.wirelessInterfaces();
    if (interfaces.empty())
        throw CommandFailure("Wi-Fi join failed: no wireless device found");
    const std::string& iface = interfaces.front();

    const auto joining = [this, &uName](int secondsLeft) {
        if (progress_)
            progress_("Joining " + uName + "\u2026 " + std::to_string(secondsLeft) + " s");
    };
    joining(kWaitAfterDisconnect + kWaitAfterConnect);
    wifi_.disconnect(iface);
    clock_.waitCountingDown(kWaitAfterDisconnect,
                            [&](int left) { joining(left + kWaitAfterConnect); });
    // Anything but a quiet device is worth a note, not a stop: the join goes on and the probe
    // decides whether the unit can be reached.
    const std::string state = wifi_.status(iface);
    if (state != "disconnected" && state != "inactive")
        warnings_ << "Wi-Fi: the wireless device is " << state
                  << " after the disconnect request; joining anyway\n";

    WifiProfile profile;
    profile.ssid = uName;
    profile.authAlgorithm = "open";
    profile.keyManagement.push_back("wpa-psk");
    profile.cipher = "ccmp";
    profile.key = key;
    const WifiProfile held = wifi_.addProfile(iface, profile);

    try {
        wifi_.connect(iface, held);
    } catch (const CommandFailure& failure) {
        // A unit that is off or a wrong passphrase shows here; the probe after the wait is what
        // the operator is told about.
        warnings_ << failure.what() << "; probing the unit anyway\n";
    }
    clock_.waitCountingDown(kWaitAfterConnect, joining);
}

bool UnitLink::checkSense(const std::string& sensor) {
    // The probe may take as long as its limits allow: show the seconds it has waited so far.
    const double start = clock_.steadySeconds();
    int shownSeconds = -1;
    const KeepAlive waiting = [&] {
        const int waited = static_cast<int>(clock_.steadySeconds() - start);
        if (progress_ && waited != shownSeconds) {
            shownSeconds = waited;
            progress_("Probing the unit\u2026 " + std::to_string(waited) + " s");
        }
        if (keepAlive_)
            keepAlive_();
    };
    waiting();
    HttpResponse response;
    try {
        response = httpGet(sensor + "/", limits_, waiting);
    } catch (const CommandFailure& failure) {
        warnings_ << "Unit probe: " << failure.what() << '\n';
        throw unitNotAnswering(failure.what());
    }
    if (response.status < 200 || response.status > 299) {
        const std::string cause =
            sensor + "/ answered with status " + std::to_string(response.status);
        warnings_ << "Unit probe: " << cause << '\n';
        throw unitNotAnswering(cause);
    }
    answerLine_ = "the value of n is: " + std::string(1, ' ') + bytesLiteral(response.body);
    diagnostics_ << answerLine_ << '\n';
    diagnostics_.flush();
    if (!isValidUtf8(response.body)) {
        const std::string cause = "the answer of " + sensor + "/ is not UTF-8 text";
        warnings_ << "Unit probe: " << cause << '\n';
        throw unitNotAnswering(cause);
    }
    return true;
}

} // namespace ds
