/*
 * Runs a private dbus-daemon, dbusmock's NetworkManager template on it and a dbus-monitor that
 * writes the traffic to a file, and drives the mock through one named Qt connection. Start order
 * is bus, control connection, monitor, mock, and the destructor takes them down in reverse, since
 * each needs the bus. Calls to the mock go through call(), which turns an error reply into an
 * exception. Recorded calls have two sources: the monitor's file, read from logMark_ on, and the
 * mock's own record. The file is written by another process, so syncMonitor() has to run before it
 * is read or marked.
 */
#include "peers/NetworkManagerMock.h"

#include "peers/PeerProcess.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ds::test {
namespace {

const char* const kService = "org.freedesktop.NetworkManager";
// Calls that change the whole mock (Reset, AddWiFiDevice, AddEthernetDevice) go to this object,
// while GetDevices is answered by /org/freedesktop/NetworkManager.
const char* const kMainObject = "/org/freedesktop";
const char* const kMockInterface = "org.freedesktop.DBus.Mock";

// Close to NetworkManager: Disconnect on an idle device is refused with NotActive.
const char* const kDisconnectCode =
    "device = 'org.freedesktop.NetworkManager.Device'\n"
    "active = self.props[device]['ActiveConnection']\n"
    "if active == '/':\n"
    "    raise dbus.exceptions.DBusException('This device is not active',\n"
    "        name='org.freedesktop.NetworkManager.Device.NotActive')\n"
    "self.props[device]['State'] = dbus.UInt32(110)\n"
    "objects['/org/freedesktop'].RemoveActiveConnection(self.path, active)\n";

// Reading moves the argument's cursor: a branch takes one whole value and leaves the cursor on the
// next, which is what brings the container loops to atEnd(). Nested values recurse, so an array of
// maps becomes a list of QVariantMaps.
QVariant plainArgument(const QDBusArgument& argument) {
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
        // An object path counts as a basic type and arrives as a QDBusObjectPath, so it still
        // needs plainValue() to become a string.
        return plainValue(argument.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        argument >> inner;
        return plainValue(inner.variant());
    }
    case QDBusArgument::ArrayType: {
        // Byte arrays must be caught before the general array case, or a four-byte SSID would come
        // out as a list of four numbers instead of a QByteArray.
        if (argument.currentSignature() == QLatin1String("ay")) {
            QByteArray bytes;
            argument >> bytes;
            return bytes;
        }
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list << plainArgument(argument);
        argument.endArray();
        return list;
    }
    // A structure loses its type and becomes a list in field order; callsOf() relies on that to
    // pick a field by index.
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields << plainArgument(argument);
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Key and value come off the same cursor, so they are read in two statements, key
            // first. Keys are stored as text: a numeric key 3 is found under "3".
            const QVariant key = plainArgument(argument);
            const QVariant value = plainArgument(argument);
            argument.endMapEntry();
            map.insert(key.toString(), value);
        }
        argument.endMap();
        return map;
    }
    default:
        return {};
    }
}

// Returns what the file holds from offset to its end at this moment. A file that cannot be opened,
// or an offset at the end, gives an empty string. Binary mode keeps offsets equal to the byte
// counts of file_size().
std::string readFrom(const std::filesystem::path& path, std::uintmax_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Recurses together with plainArgument() until no wrapper is left: a variant that holds an array
// of object paths ends as a list of strings. A value of another type is returned unchanged.
QVariant plainValue(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>());
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value;
}

NetworkManagerMock::NetworkManagerMock(const std::filesystem::path& folder)
    : folder_(folder), log_(folder / "calls.log") {
    std::filesystem::create_directories(folder_);
    // The address is fixed here, so the line the daemon prints serves only as a ready signal and
    // is not parsed. The socket lies in folder_, which therefore has to exist first.
    address_ = "unix:path=" + (folder_ / "bus").string();
    // Keeps stderr out of the stream that canReadLine() looks at, so a warning is not taken for
    // the printed address.
    bus_.setProcessChannelMode(QProcess::SeparateChannels);
    endWithTestBinary(bus_);
    // With --nofork the daemon stays our direct child, which stopPeer() and the parent-death
    // signal both depend on.
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                               QString::fromStdString("--address=" + address_)});
    if (!bus_.waitForStarted(10000))
        throw std::runtime_error("dbus-daemon did not start");
    // The daemon prints its address once it accepts connections.
    while (!bus_.canReadLine())
        if (!bus_.waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon did not report its address");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    // A connection of its own gives the control calls their own unique name, apart from that of a
    // client under test. Qt keeps connections by name for the whole process and this name is
    // fixed, so only one mock should be alive at a time.
    connectionName_ = QStringLiteral("nm-mock-control");
    const QDBusConnection control =
        QDBusConnection::connectToBus(QString::fromStdString(address_), connectionName_);
    if (!control.isConnected())
        throw std::runtime_error("cannot connect to the test bus");
    // Every message on the bus, one line each: what a client sent, free of the mock's own
    // internal calls.
    monitor_.setStandardOutputFile(QString::fromStdString(log_.string()));
    monitor_.setStandardErrorFile(QProcess::nullDevice());
    endWithTestBinary(monitor_);
    monitor_.start("dbus-monitor", {"--address", QString::fromStdString(address_), "--profile"});
    if (!monitor_.waitForStarted(10000))
        throw std::runtime_error("dbus-monitor did not start");
    // Returns only after the monitor has reported a message, so it is attached before the mock or
    // a test sends anything.
    syncMonitor();
    startService();
}

NetworkManagerMock::~NetworkManagerMock() {
    stopService();
    stopPeer(monitor_);
    // Closed while the bus still runs; this also frees the fixed name for the next mock in the
    // process.
    QDBusConnection::disconnectFromBus(connectionName_);
    stopPeer(bus_);
}

// Also restarts the mock after stopService(). Bus, control connection, log and logMark_ carry
// over, but the mock is a new process and knows none of the devices, profiles or methods added to
// the one before.
void NetworkManagerMock::startService() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString(address_));
    mock_.setProcessEnvironment(environment);
    mock_.setProcessChannelMode(QProcess::SeparateChannels);
    // Append keeps the errors of an earlier run when the service is restarted.
    mock_.setStandardErrorFile(QString::fromStdString((folder_ / "mock.err").string()),
                               QIODevice::Append);
    mock_.setStandardOutputFile(QProcess::nullDevice());
    endWithTestBinary(mock_);
    // With --system dbusmock joins the bus named by DBUS_SYSTEM_BUS_ADDRESS, which is the private
    // one set in the environment above.
    mock_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", "networkmanager"});
    if (!mock_.waitForStarted(10000))
        throw std::runtime_error("python3 -m dbusmock did not start");
    waitUntilAnswering();
}

// Does nothing when the mock is already stopped, so the destructor can call it after a test has.
void NetworkManagerMock::stopService() {
    stopPeer(mock_);
}

// Owning the name is too early: the template's objects exist once GetDevices answers.
void NetworkManagerMock::waitUntilAnswering() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, "/org/freedesktop/NetworkManager",
                                           "org.freedesktop.NetworkManager", "GetDevices");
        // An error reply and a timeout both mean "not yet". The limit of one second lets the loop
        // check the process and the deadline again.
        const QDBusMessage reply =
            QDBusConnection(connectionName_).call(message, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        if (mock_.state() == QProcess::NotRunning)
            throw std::runtime_error("the NetworkManager mock exited; see " +
                                     (folder_ / "mock.err").string());
        QThread::msleep(50);
    }
    throw std::runtime_error("the NetworkManager mock did not answer GetDevices");
}

// Blocks for up to 10 seconds; a timeout also comes back as an error message and throws. The Qt
// type of each argument decides its D-Bus type: QString goes out as s, int as i.
QDBusMessage NetworkManagerMock::call(const std::string& path, const std::string& interface,
                                      const std::string& method,
                                      const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, QString::fromStdString(path),
                                                          QString::fromStdString(interface),
                                                          QString::fromStdString(method));
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(connectionName_).call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("mock call " + method +
                                 " failed: " + reply.errorMessage().toStdString());
    return reply;
}

// Sends a GetId of its own and waits until it shows up in the log. The bus passes messages to the
// monitor in order, so once that line is written, the traffic ahead of it is too.
void NetworkManagerMock::syncMonitor() const {
    const QDBusConnection control(connectionName_);
    // Matches sender, destination, path, interface and member as neighbouring tab-separated
    // columns. The sender is the control connection's unique name, so a GetId from another client
    // does not count.
    const std::string marker = "\t" + control.baseService().toStdString() +
                               "\torg.freedesktop.DBus\t/org/freedesktop/DBus\t"
                               "org.freedesktop.DBus\tGetId";
    const auto before = [&] {
        const std::string text = readFrom(log_, 0);
        size_t count = 0;
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            ++count;
        return count;
    };
    // Counted before the first ping, so lines from earlier syncs do not end the wait: with 3 in
    // the log, it returns at 4.
    const size_t seen = before();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
        // Repeated in each round, because a ping sent before the monitor has attached never
        // reaches the log. Each gets 20 looks 5 ms apart, about 100 ms, before the next is sent.
        control.call(ping, QDBus::Block, 1000);
        for (int k = 0; k < 20; ++k) {
            if (before() > seen)
                return;
            QThread::msleep(5);
        }
    }
    throw std::runtime_error("dbus-monitor did not report the bus traffic");
}

// Syncs first, so that lines still on their way from the monitor land before the mark and are not
// counted as new. If the size cannot be read, the mark is 0 and the whole log counts.
void NetworkManagerMock::markLog() {
    syncMonitor();
    std::error_code error;
    logMark_ = std::filesystem::file_size(log_, error);
    if (error)
        logMark_ = 0;
}

void NetworkManagerMock::reset() {
    call(kMainObject, kMockInterface, "Reset", {});
    markLog();
}

// Adds the device, gives it the Disconnect code above and then moves the mark, so calledMethods()
// no longer reports what a client called before this.
std::string NetworkManagerMock::addWifiDevice(const std::string& name, const std::string& iface,
                                              int state) {
    const QDBusMessage reply =
        call(kMainObject, kMockInterface, "AddWiFiDevice",
             {QString::fromStdString(name), QString::fromStdString(iface), state});
    const std::string path = reply.arguments().value(0).toString().toStdString();
    addMethod(path, kDeviceInterface, "Disconnect", "", "", kDisconnectCode);
    markLog();
    return path;
}

std::string NetworkManagerMock::addEthernetDevice(const std::string& name, const std::string& iface,
                                                  int state) {
    const QDBusMessage reply =
        call(kMainObject, kMockInterface, "AddEthernetDevice",
             {QString::fromStdString(name), QString::fromStdString(iface), state});
    return reply.arguments().value(0).toString().toStdString();
}

std::string NetworkManagerMock::addForeignProfile(const std::string& id) {
    QMap<QString, QVariantMap> settings;
    settings["connection"] = {{"id", QString::fromStdString(id)},
                              {"type", "802-11-wireless"},
                              {"uuid", "0b8f5d0e-6f0c-4a3e-9a57-3c0d9d1e2f10"}};
    // Sent as bytes, not text, because an SSID is a byte array (ay) in NetworkManager's settings.
    settings["802-11-wireless"] = {{"ssid", QByteArray::fromStdString(id)}};
    // AddConnection takes a{sa{sv}}. Streaming the typed map into a QDBusArgument produces that
    // signature without registering the type with Qt; nested QVariantMaps would go out as a{sv}.
    QDBusArgument marshalled;
    marshalled << settings;
    const QDBusMessage reply =
        call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
             "AddConnection", {QVariant::fromValue(marshalled)});
    markLog();
    return plainValue(reply.arguments().value(0)).toString().toStdString();
}

// The call goes to the object at path itself, so that object must already exist in the mock. Empty
// signatures mean no arguments and no result.
void NetworkManagerMock::addMethod(const std::string& path, const std::string& interface,
                                   const std::string& name, const std::string& inSignature,
                                   const std::string& outSignature, const std::string& code) {
    call(path, kMockInterface, "AddMethod",
         {QString::fromStdString(interface), QString::fromStdString(name),
          QString::fromStdString(inSignature), QString::fromStdString(outSignature),
          QString::fromStdString(code)});
}

std::vector<std::string> NetworkManagerMock::calledMethods(const std::string& sender) const {
    syncMonitor();
    std::vector<std::string> called;
    std::istringstream lines(readFrom(log_, logMark_));
    std::string line;
    while (std::getline(lines, line)) {
        // mc <time> <serial> <sender> <destination> <path> <interface> <member>
        std::vector<std::string> fields;
        // A line with the columns mc, 12.5, 7, :1.4, org.freedesktop.NetworkManager, a path, an
        // interface and GetDevices has 8 fields and yields GetDevices for sender ":1.4". Replies
        // and signals have another first column and drop out, and the size check guards the
        // indexing.
        std::istringstream columns(line);
        std::string field;
        while (std::getline(columns, field, '\t'))
            fields.push_back(field);
        // Calls to the bus itself (Hello, AddMatch) are connection housekeeping.
        if (fields.size() >= 8 && fields[0] == "mc" && fields[3] == sender &&
            fields[4] != "org.freedesktop.DBus")
            called.push_back(fields[7]);
    }
    return called;
}

// Asks the mock for its own record instead of reading the monitor's log, so logMark_ has no effect
// here and senders are not told apart. The record lives in the mock process and is lost when the
// service restarts.
std::vector<QVariantList> NetworkManagerMock::callsOf(const std::string& path,
                                                      const std::string& method) const {
    const QDBusMessage reply =
        call(path, kMockInterface, "GetMethodCalls", {QString::fromStdString(method)});
    std::vector<QVariantList> calls;
    for (const QVariant& entry : plainValue(reply.arguments().value(0)).toList()) {
        const QVariantList fields = entry.toList(); // (timestamp, arguments)
        // An entry (t, [a, b]) gives [a, b]. value(1) returns an invalid QVariant for a shorter
        // entry, which becomes an empty list.
        calls.push_back(fields.value(1).toList());
    }
    return calls;
}

std::vector<std::string> NetworkManagerMock::profiles() const {
    const QDBusMessage reply =
        call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
             "ListConnections", {});
    std::vector<std::string> paths;
    for (const QVariant& path : plainValue(reply.arguments().value(0)).toList())
        paths.push_back(path.toString().toStdString());
    return paths;
}

// Get wraps its result in a variant, which plainValue() removes. If Get fails, call() throws, so a
// failed lookup does not look like an empty value.
QVariant NetworkManagerMock::property(const std::string& path, const std::string& interface,
                                      const std::string& name) const {
    const QDBusMessage reply =
        call(path, "org.freedesktop.DBus.Properties", "Get",
             {QString::fromStdString(interface), QString::fromStdString(name)});
    return plainValue(reply.arguments().value(0));
}

} // namespace ds::test
