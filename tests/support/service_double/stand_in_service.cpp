// The service double as a process, for looking at the client by hand against 127.0.0.1.
// Usage: stand_in_service <script.json>, where the script maps "METHOD /path" to a list of
// replies {"status": 200, "body": <JSON>, "stall": false}; requests take them in turn and the
// last keeps answering. A path may carry a query (ServiceDouble::script); the key "*" gives the
// answer to everything unscripted. Prints "port <n>", then one line per request as it comes ("GET
// /api/search?q=..."). Ends when its standard input closes.
#include "ServiceDouble.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: stand_in_service <script.json>\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    const nlohmann::json script = nlohmann::json::parse(file);
    ServiceDouble service;
    for (const auto& [key, replies] : script.items()) {
        const auto blank = key.find(' ');
        for (const auto& reply : replies) {
            const auto& body = reply.at("body");
            const ServiceDouble::Reply scripted{
                reply.value("status", 200),
                body.is_string() ? body.get<std::string>() : body.dump(), "application/json",
                reply.value("stall", false)};
            if (key == "*")
                service.scriptFallback(scripted);
            else
                service.script(key.substr(0, blank), key.substr(blank + 1), scripted);
        }
    }
    std::cout << "port " << service.port() << std::endl;
    std::atomic<bool> done{false};
    std::thread watch([&service, &done] {
        size_t seen = 0;
        while (!done) {
            const auto requests = service.requests();
            for (; seen < requests.size(); ++seen)
                std::cout << requests[seen].method << ' ' << requests[seen].target << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    done = true;
    watch.join();
    return 0;
}
