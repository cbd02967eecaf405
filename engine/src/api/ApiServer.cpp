#include "api/ApiServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "Engine.h"
#include "EngineError.h"
#include "api/GuardedServer.h"
#include "http/ProxyFetch.h"
#include "model/JsonText.h"
#include "model/Result.h"
#include "model/WireError.h"
#include "util/Log.h"

namespace dlengine {

namespace {

using model::Json;

constexpr size_t maxBody = 8u << 20;
constexpr size_t maxHead = 64u << 10;
// Polls and operations always find a free worker: slow calls (resolves, the proxy) may hold
// at most maxSlowCalls of them, and a connection takes one only once its request is in.
constexpr size_t workerThreads = 64;
constexpr std::chrono::seconds workerIdleLimit{10};
constexpr int maxSlowCalls = 40;
// With a charset the reply is not gzip-compressed: on loopback that only costs time.
constexpr const char* jsonType = "application/json; charset=utf-8";

GuardedServer::Limits limits() {
    GuardedServer::Limits l;
    l.requestBytes = maxHead + maxBody;
    l.workers = workerThreads;
    l.workerIdle = workerIdleLimit;
    return l;
}

Json body(const httplib::Request& req) {
    return model::parseJsonText(req.body, "the body");
}

// A place among the slow calls, or none when too many are under way.
class SlowCall {
public:
    explicit SlowCall(std::atomic<int>& count) : count_(count) {
        if (++count_ > maxSlowCalls) {
            --count_;
            throw EngineError("too many resolves at once; try again shortly");
        }
    }
    ~SlowCall() { --count_; }
    SlowCall(const SlowCall&) = delete;
    SlowCall& operator=(const SlowCall&) = delete;

private:
    std::atomic<int>& count_;
};

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain");
    GuardedServer::closeAfterReply();  // the body, if any, was not read
}

void reply(httplib::Response& res, model::Result result) {
    res.status = 200;
    res.set_content(model::dumpWire(Json(std::move(result))), jsonType);
}

int64_t codeOf(const std::exception& ex) {
    const auto* engineError = dynamic_cast<const EngineError*>(&ex);
    return static_cast<int64_t>(engineError ? engineError->code() : ErrorCode::failed);
}

// Application failures are replies like any other: HTTP 200 with a non-zero code.
void answer(httplib::Response& res, const std::function<Json()>& call) {
    try {
        reply(res, model::Result::ok(call()));
    } catch (const std::exception& ex) {
        reply(res, model::Result::failure(ex.what(), codeOf(ex)));
    }
}

// The task list goes out from the tasks' own texts in pieces of a bounded size: no buffer of
// the whole reply is made, so no worker thread keeps one.
void sendList(httplib::Response& res, std::shared_ptr<const Engine::TaskTexts> list) {
    constexpr size_t piece = 64 * 1024;
    const size_t count = list->tasks.size();
    const size_t length = model::Result::okHead.size() + 2 + list->bytes +
                          (count > 0 ? count - 1 : 0) + model::Result::okTail.size();
    res.status = 200;
    res.set_content_provider(length, jsonType, [list](size_t, size_t, httplib::DataSink& sink) {
        std::string buffer;
        buffer.reserve(piece);
        bool ok = true;
        const auto put = [&](std::string_view text) {
            if (buffer.size() + text.size() > piece && !buffer.empty()) {
                ok = ok && sink.write(buffer.data(), buffer.size());
                buffer.clear();
            }
            if (text.size() > piece) {
                ok = ok && sink.write(text.data(), text.size());
            } else {
                buffer += text;
            }
        };
        put(model::Result::okHead);
        put("[");
        for (size_t i = 0; i < list->tasks.size() && ok; ++i) {
            if (i > 0) put(",");
            put(*list->tasks[i]);
        }
        put("]");
        put(model::Result::okTail);
        return ok && sink.write(buffer.data(), buffer.size());
    });
}

}  // namespace

ApiServer::ApiServer(Engine& engine, ApiToken token, std::string keptStore)
    : engine_(engine),
      token_(std::move(token)),
      keptStore_(std::move(keptStore)),
      server_(std::make_unique<GuardedServer>(limits())) {
    route();
}

ApiServer::~ApiServer() {
    stop();
}

void ApiServer::route() {
    httplib::Server& s = *server_;
    s.set_payload_max_length(maxBody);
    // The client keeps its connection alive; small replies must not wait for a delayed ACK.
    s.set_tcp_nodelay(true);
    // Runs once the headers are in, before any of the body is read.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!token_.matches(req.get_header_value("X-Api-Token"))) {
            refuse(res, 401, "unauthorized");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A compressed body could unpack far past the cap.
        if (const std::string coding = req.get_header_value("Content-Encoding");
            !coding.empty() && coding != "identity") {
            refuse(res, 415, "compressed bodies are not accepted");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Get("/api/v1/tasks", [this](const httplib::Request& req, httplib::Response& res) {
        try {
            std::vector<model::Status> filter;
            for (size_t i = 0; i < req.get_param_value_count("status"); ++i) {
                filter.push_back(model::parseStatus(req.get_param_value("status", i)));
            }
            sendList(res, std::make_shared<const Engine::TaskTexts>(engine_.list(filter)));
        } catch (const std::exception& ex) {
            reply(res, model::Result::failure(ex.what(), codeOf(ex)));
        }
    });
    s.Post("/api/v1/tasks", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            try {
                const auto task = body(req).get<model::CreateTask>();
                std::optional<SlowCall> slow;
                if (!task.rid) {
                    slow.emplace(slowCalls_);  // resolves on the way
                }
                return Json(engine_.create(task));
            } catch (const std::exception& ex) {
                // The client keeps only the reply; this says why a task never came to be.
                log::warning("create refused (code " + std::to_string(codeOf(ex)) +
                             "): " + ex.what());
                throw;
            }
        });
    });
    s.Put(R"(/api/v1/tasks/([^/]+)/pause)",
          [this](const httplib::Request& req, httplib::Response& res) {
              answer(res, [&] {
                  engine_.pause(req.matches[1]);
                  return Json();
              });
          });
    s.Put(R"(/api/v1/tasks/([^/]+)/continue)",
          [this](const httplib::Request& req, httplib::Response& res) {
              answer(res, [&] {
                  engine_.resume(req.matches[1]);
                  return Json();
              });
          });
    s.Delete(R"(/api/v1/tasks/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 answer(res, [&] {
                     engine_.remove(req.matches[1], req.get_param_value("force") == "true");
                     return Json();
                 });
             });
    s.Post("/api/v1/resolve", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto request = body(req).get<model::Request>();
            SlowCall slow(slowCalls_);
            return Json(engine_.resolve(request));
        });
    });
    s.Get("/api/v1/config", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] { return engine_.config(); });
    });
    s.Put("/api/v1/config", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            engine_.setConfig(body(req));
            return Json();
        });
    });
    // Whether this start began with a fresh store, the damaged one kept under that name.
    s.Get("/api/v1/store", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] {
            Json data = Json::object();
            data["setAside"] = keptStore_.empty() ? Json() : Json(keptStore_);
            return data;
        });
    });
    s.Get("/api/v1/proxy",
          [this](const httplib::Request& req, httplib::Response& res) { proxy(req, res); });
}

void ApiServer::proxy(const httplib::Request& req, httplib::Response& res) {
    const std::string target = req.get_header_value("X-Target-Uri");
    if (target.empty()) {
        res.status = 400;
        res.set_content("X-Target-Uri is required", "text/plain");
        return;
    }
    try {
        SlowCall slow(slowCalls_);
        ProxyReply reply = ProxyFetch::get(target, engine_.settings());
        res.status = static_cast<int>(reply.status);
        res.set_content(std::move(reply.body), reply.contentType.c_str());
    } catch (const EngineError& ex) {
        res.status = 502;
        res.set_content(ex.what(), "text/plain");
    }
}

int ApiServer::listen(const std::string& host, int port) {
    const std::string bindHost = host == "localhost" ? "127.0.0.1" : host;
    const int bound = port == 0 ? server_->bind_to_any_port(bindHost)
                                : (server_->bind_to_port(bindHost, port) ? port : -1);
    if (bound <= 0) {
        throw EngineError("cannot listen on " + host + ":" + std::to_string(port));
    }
    server_->widenBacklog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw EngineError("the API did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void ApiServer::stop() {
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace dlengine
