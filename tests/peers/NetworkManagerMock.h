// A NetworkManager stand-in for tests: a private D-Bus daemon with the dbusmock NetworkManager
// template on it, made the process's system bus. Records every call it receives.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QVariant>
#include <filesystem>
#include <string>
#include <vector>

namespace ds::test {

class NetworkManagerMock {
public:
    static constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";

    // Starts the bus and the mock and sets DBUS_SYSTEM_BUS_ADDRESS to the bus. Must run before
    // anything in the process first uses the system bus. Throws std::runtime_error when either
    // does not come up.
    explicit NetworkManagerMock(const std::filesystem::path& folder);
    ~NetworkManagerMock();
    NetworkManagerMock(const NetworkManagerMock&) = delete;
    NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

    const std::string& address() const { return address_; }

    // Back to a NetworkManager without devices or profiles; the call log starts again.
    void reset();
    // Takes NetworkManager off the bus, and brings it back.
    void stopService();
    void startService();

    // A Wi-Fi device with a Device.Disconnect that behaves like NetworkManager's: NotActive
    // when nothing is active, otherwise deactivating, then disconnected. Returns its path.
    std::string addWifiDevice(const std::string& name, const std::string& iface, int state);
    std::string addEthernetDevice(const std::string& name, const std::string& iface, int state);
    // A profile of someone else's, added the way a desktop tool would. Returns its path.
    std::string addForeignProfile(const std::string& id);
    // Replaces or adds a method of a mock object; code is Python run by the mock.
    void addMethod(const std::string& path, const std::string& interface, const std::string& name,
                   const std::string& inSignature, const std::string& outSignature,
                   const std::string& code);

    // Names of the methods that the bus connection named sender (a unique name such as ":1.4")
    // called on services since the last reset or device setup, in order, as seen on the bus.
    std::vector<std::string> calledMethods(const std::string& sender) const;
    // The arguments of each call of method on the object at path, decoded into plain values
    // (maps, lists, strings, QByteArray for byte arrays, numbers).
    std::vector<QVariantList> callsOf(const std::string& path, const std::string& method) const;
    // The paths of the saved profiles NetworkManager lists.
    std::vector<std::string> profiles() const;
    // A property of a mock object, decoded like callsOf.
    QVariant property(const std::string& path, const std::string& interface,
                      const std::string& name) const;

private:
    QDBusMessage call(const std::string& path, const std::string& interface,
                      const std::string& method, const QVariantList& arguments) const;
    void waitUntilAnswering();
    // Returns once the monitor has written out every message sent before the call.
    void syncMonitor() const;
    void markLog();

    std::filesystem::path folder_;
    std::filesystem::path log_;
    std::string address_;
    QProcess bus_;
    QProcess mock_;
    QProcess monitor_;
    std::uintmax_t logMark_ = 0;
    QString connectionName_;
};

// A value from D-Bus with every QDBusArgument and QDBusVariant unwrapped.
QVariant plainValue(const QVariant& value);

} // namespace ds::test
