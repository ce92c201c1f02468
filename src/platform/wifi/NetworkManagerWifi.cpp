/*
 * Drives NetworkManager through blocking calls on the system D-Bus to find wireless devices, take
 * one down, hold a profile for the unit and activate it. Devices and profiles are named by their
 * D-Bus object paths: wirelessInterfaces yields the device path the other methods take, and
 * addProfile yields the profile path that connect needs in the profile's id. No state is kept
 * between calls here; it lives in NetworkManager. Error replies are turned into CommandFailure in
 * one place, with the passphrase masked when the caller hands it over.
 */
#include "platform/wifi/NetworkManagerWifi.h"

#include "core/CommandFailure.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <array>

namespace ds {
namespace {

using ConnectionSettings = QMap<QString, QVariantMap>;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr unsigned kWifiDeviceType = 2;

// Qt can neither send nor unpack these two types over D-Bus until they are registered. The local
// static makes that happen once, on first use, even with several threads.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<ConnectionSettings>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    (void)registered;
}

// Registration comes first because both ways of sending a message here fetch the bus through this
// function, so no message goes out before the types are known.
QDBusConnection systemBus() {
    registerTypes();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        throw CommandFailure("Wi-Fi join failed: the system D-Bus is not reachable");
    return bus;
}

// One line, and never the passphrase, whatever the daemon chose to echo back.
std::string cleanText(QString text, const std::string& secret) {
    // The secret is masked before line breaks are replaced, while the text still matches it
    // exactly. An empty secret is skipped because an empty search text would match between the
    // characters.
    if (!secret.empty())
        text.replace(QString::fromStdString(secret), QStringLiteral("***"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toStdString();
}

// Turns an error reply into the exception the caller sees. The two names tested first mean that
// nobody owns the service's bus name, which deserves a plainer message than the daemon's. what
// completes the phrase "could not ...", and the error name stands in when the reply has no
// message.
[[noreturn]] void fail(const QDBusMessage& reply, const std::string& what,
                       const std::string& secret) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        throw CommandFailure("Wi-Fi join failed: NetworkManager is not running");
    throw CommandFailure(
        "Wi-Fi join failed: NetworkManager could not " + what + " (" +
        cleanText(reply.errorMessage().isEmpty() ? name : reply.errorMessage(), secret) + ")");
}

// Waits for the reply and throws on an error, so callers only handle successful replies. Pass
// secret whenever the arguments contain the passphrase, since the error text may quote them.
QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments, const std::string& what,
                  const std::string& secret = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = systemBus().call(message, QDBus::Block);
    if (reply.type() == QDBusMessage::ErrorMessage)
        fail(reply, what, secret);
    return reply;
}

QVariant firstArgument(const QDBusMessage& reply, const std::string& what) {
    if (reply.arguments().isEmpty())
        throw CommandFailure("Wi-Fi join failed: NetworkManager gave no answer to " + what);
    return reply.arguments().constFirst();
}

// QtDBus hands over compound values such as lists and maps still packed in a QDBusArgument, but
// simple ones such as a single object path already unpacked. Both forms reach this function, so
// both are handled.
template <typename T> T demarshal(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

QVariant property(const QString& path, const QString& interface, const QString& name,
                  const std::string& what) {
    const QDBusMessage reply =
        call(path, kPropertiesInterface, QStringLiteral("Get"), {interface, name}, what);
    // Get wraps the property in a D-Bus variant, so the value has to be taken out of a
    // QDBusVariant inside the reply's own QVariant.
    return firstArgument(reply, what).value<QDBusVariant>().variant();
}

// NetworkManager expects the pairwise and group ciphers as string lists, even for a single cipher.
QStringList asList(const std::string& text) {
    return {QString::fromStdString(text)};
}

std::string deviceStateName(unsigned state) {
    switch (state) {
    case 0:
        return "unknown";
    case 10:
        return "unmanaged";
    case 20:
        return "unavailable";
    case 30:
        return "disconnected";
    case 40:
        return "prepare";
    case 50:
        return "config";
    case 60:
        return "need-auth";
    case 70:
        return "ip-config";
    case 80:
        return "ip-check";
    case 90:
        return "secondaries";
    case 100:
        return "activated";
    case 110:
        return "deactivating";
    case 120:
        return "failed";
    default:
        // A state without a name here stays readable: 35 gives "state 35".
        return "state " + std::to_string(state);
    }
}

// Removes the profile an earlier join left behind, found by its fixed id.
void removeEarlierProfiles() {
    const std::string what = "list its connection profiles";
    const QDBusMessage listed =
        call(kSettingsPath, kSettingsInterface, QStringLiteral("ListConnections"), {}, what);
    const auto paths = demarshal<QList<QDBusObjectPath>>(firstArgument(listed, what));
    // The loop goes on after a match, so several profiles with our id would all be removed. A
    // failed read or delete throws and ends the join before a new profile is added.
    for (const QDBusObjectPath& path : paths) {
        const std::string read = "read a connection profile";
        const QDBusMessage reply =
            call(path.path(), kConnectionInterface, QStringLiteral("GetSettings"), {}, read);
        const auto settings = demarshal<ConnectionSettings>(firstArgument(reply, read));
        // A profile lacking the section or the id yields an empty string here, so it is left
        // alone.
        if (settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString() !=
            QLatin1String(NetworkManagerWifi::kConnectionId))
            continue;
        call(path.path(), kConnectionInterface, QStringLiteral("Delete"), {},
             "remove the earlier unit profile");
    }
}

} // namespace

// Asks for the device list, then for each device's type in a separate call. The result is empty
// when there is no wireless device; that is not an error here.
std::vector<std::string> NetworkManagerWifi::wirelessInterfaces() {
    const std::string what = "list its devices";
    const QDBusMessage reply =
        call(kManagerPath, kManagerInterface, QStringLiteral("GetDevices"), {}, what);
    std::vector<std::string> wireless;
    for (const QDBusObjectPath& device :
         demarshal<QList<QDBusObjectPath>>(firstArgument(reply, what))) {
        const QVariant type = property(device.path(), kDeviceInterface,
                                       QStringLiteral("DeviceType"), "read a device type");
        if (type.toUInt() == kWifiDeviceType)
            wireless.push_back(device.path().toStdString());
    }
    return wireless;
}

void NetworkManagerWifi::disconnect(const std::string& iface) {
    const QDBusMessage message = QDBusMessage::createMethodCall(
        kService, QString::fromStdString(iface), kDeviceInterface, QStringLiteral("Disconnect"));
    // Sent directly rather than through call, which would throw before the error name could be
    // looked at.
    const QDBusMessage reply = systemBus().call(message, QDBus::Block);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return;
    // A device that is already down answers NotActive: that is the state the join wants.
    if (reply.errorName() == QLatin1String("org.freedesktop.NetworkManager.Device.NotActive"))
        return;
    fail(reply, "disconnect the wireless device", {});
}

std::string NetworkManagerWifi::status(const std::string& iface) {
    const QVariant state = property(QString::fromStdString(iface), kDeviceInterface,
                                    QStringLiteral("State"), "read the wireless device state");
    return deviceStateName(state.toUInt());
}

// The interface is not used: the profile is bound to a device only when connect activates it. The
// key management check comes before the removal, so a profile rejected there leaves the earlier
// one in place.
WifiProfile NetworkManagerWifi::addProfile(const std::string&, const WifiProfile& profile) {
    if (profile.keyManagement.empty())
        throw CommandFailure("Wi-Fi join failed: the unit profile names no key management");
    removeEarlierProfiles();

    ConnectionSettings settings;
    settings[QStringLiteral("connection")] = {
        {QStringLiteral("id"), QLatin1String(kConnectionId)},
        {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
        // Joined on request only: the unit's network has no way to the outside.
        {QStringLiteral("autoconnect"), false},
    };
    // The SSID goes out as a byte array because NetworkManager treats it as raw bytes, not text.
    // The security entry names the section filled in next.
    settings[QStringLiteral("802-11-wireless")] = {
        {QStringLiteral("ssid"), QByteArray::fromStdString(profile.ssid)},
        {QStringLiteral("mode"), QStringLiteral("infrastructure")},
        {QStringLiteral("security"), QStringLiteral("802-11-wireless-security")},
    };
    // Only the first key management entry is used; further ones are ignored.
    settings[QStringLiteral("802-11-wireless-security")] = {
        {QStringLiteral("auth-alg"), QString::fromStdString(profile.authAlgorithm)},
        {QStringLiteral("key-mgmt"), QString::fromStdString(profile.keyManagement.front())},
        // WPA2 is the RSN protocol; CCMP is its cipher for both unicast and group traffic.
        {QStringLiteral("proto"), QStringList{QStringLiteral("rsn")}},
        {QStringLiteral("pairwise"), asList(profile.cipher)},
        {QStringLiteral("group"), asList(profile.cipher)},
        {QStringLiteral("psk"), QString::fromStdString(profile.key)},
    };
    // Unsaved: held in NetworkManager's memory only, never written to a connection file.
    const std::string what = "add the unit profile";
    const QDBusMessage reply =
        call(kSettingsPath, kSettingsInterface, QStringLiteral("AddConnectionUnsaved"),
             {QVariant::fromValue(settings)}, what, profile.key);
    // The caller gets a copy of its profile with the new object path as id, and should pass that
    // copy to connect.
    WifiProfile held = profile;
    held.id = demarshal<QDBusObjectPath>(firstArgument(reply, what)).path().toStdString();
    // A reply of an unexpected type also ends up as an empty path, so it is caught here rather
    // than at activation.
    if (held.id.empty())
        throw CommandFailure("Wi-Fi join failed: NetworkManager gave the unit profile no path");
    return held;
}

// Returns once NetworkManager has accepted the request, not when the link is up; status tells how
// far it got. The paths are wrapped as QDBusObjectPath because plain strings would have the wrong
// D-Bus type. The final "/" names no particular access point and leaves that choice to
// NetworkManager.
void NetworkManagerWifi::connect(const std::string& iface, const WifiProfile& profile) {
    call(kManagerPath, kManagerInterface, QStringLiteral("ActivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(profile.id))),
          QVariant::fromValue(QDBusObjectPath(QString::fromStdString(iface))),
          QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))},
         "activate the unit profile", profile.key);
}

} // namespace ds
