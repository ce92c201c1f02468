// depthsurvey-unit: a stand-in for the field unit's HTTP service, answering the probe on a local
// address so that scans can run end to end without the hardware.
#include "core/CommandLine.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

const char* const kProgram = "depthsurvey-unit";
const char* const kUsage = "usage: depthsurvey-unit [--bind ADDR] [--port N]\n"
                           "  --bind ADDR  address to listen on (default 127.0.0.1)\n"
                           "  --port N     port to listen on, 0 picks a free one (default 0)\n"
                           "  --version    show the version\n"
                           "Answers GET / with a short status text. Stops on SIGINT or SIGTERM.\n";

int usageError(const std::string& message) {
    return ds::usageError(std::cerr, kProgram, message);
}

bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    port = std::stoi(text);
    return port <= 65535;
}

} // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    int port = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (ds::answersHelpOrVersion(option, kUsage, kProgram))
            return 0;
        if (option != "--bind" && option != "--port")
            return usageError("unknown option " + option);
        if (k + 1 >= argc)
            return usageError(option + " needs a value");
        const std::string value = argv[++k];
        if (option == "--bind") {
            if (value.empty())
                return usageError("--bind needs an address");
            address = value;
        } else if (!parsePort(value, port)) {
            return usageError("--port needs a number from 0 to 65535, not " + value);
        }
    }

    // Block the stop signals before the server starts its threads, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which would let a second
    // simulator share a busy port instead of failing.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("Tolvane3D unit ready\n", "text/plain; charset=utf-8");
    });

    int boundPort = port;
    if (port == 0)
        boundPort = server.bind_to_any_port(address);
    else if (!server.bind_to_port(address, port))
        boundPort = -1;
    if (boundPort <= 0) {
        std::cerr << "depthsurvey-unit: cannot listen on " << address << ':' << port << '\n';
        return 1;
    }
    const bool bracketed = address.find(':') != std::string::npos;
    std::cout << "listening on " << (bracketed ? "[" + address + "]" : address) << ':' << boundPort
              << std::endl;

    std::atomic<bool> listenEnded = false;
    std::thread serving([&server, &listenEnded] {
        server.listen_after_bind();
        listenEnded = true;
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    // stop() is only safe once the listening loop has started; a loop that has already ended
    // on its own needs no stop.
    while (!server.is_running() && !listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!listenEnded)
        server.stop();
    serving.join();
    return 0;
}
