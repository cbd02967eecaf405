#include "Engine.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "EngineError.h"
#include "fs/SafePath.h"
#include "model/Result.h"
#include "store/Store.h"
#include "util/Clock.h"
#include "util/Log.h"
#include "util/RandomId.h"

namespace dlengine {

namespace fs = std::filesystem;
using model::Status;

namespace {

constexpr auto tickPeriod = std::chrono::milliseconds(250);
constexpr auto flushPeriod = std::chrono::seconds(3);
constexpr size_t resolvedKept = 512;
constexpr int64_t freshMaxRunning = 5;
constexpr int64_t maxConnections = 32;

// Texts that name files or links: a NUL or another control character never reaches a path.
void refuseControlCharacters(std::string_view field, std::string_view text) {
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7f;
        })) {
        throw EngineError("\"" + std::string(field) + "\": control characters are not allowed");
    }
}

model::DownloaderConfig freshConfig() {
    model::DownloaderConfig c;
    c.maxRunning = freshMaxRunning;
    return c;
}

}  // namespace

Engine::Engine(Store& store, std::vector<std::unique_ptr<Backend>> backends,
               ConfigListener onConfig)
    : store_(store), backends_(std::move(backends)), onConfig_(std::move(onConfig)) {
    config_ = storedConfig(store_);
    const auto text = store_.config();
    model::Json stored = text ? model::Json::parse(*text, nullptr, false) : model::Json();
    if (text && !stored.is_discarded() && stored.is_object()) {
        configJson_ = std::move(stored);
    } else {
        configJson_ = config_;
        store_.setConfig(model::dumpWire(configJson_));
    }
    load();
    schedule();
    ticker_ = std::thread([this] { tickLoop(); });
}

Engine::~Engine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();

    std::unique_lock lock(mutex_);
    for (auto& [seq, e] : tasks_) {
        if (e->status == Status::running) {
            try {
                // Stored as running: only the user pauses a download, and the next start
                // carries on with it.
                halt(*e, Status::running);
            } catch (const std::exception&) {
                // Stopping goes on: the task keeps what the store already has.
            }
        }
    }
    lock.unlock();
    writer_.drain();  // what it runs may take the lock
    lock.lock();
    tasks_.clear();  // transfers go before the backends that made them
}

model::DownloaderConfig Engine::storedConfig(Store& store) {
    const auto text = store.config();
    if (text) {
        const model::Json j = model::Json::parse(*text, nullptr, false);
        try {
            return j.get<model::DownloaderConfig>();
        } catch (const std::exception&) {
            // An unreadable stored configuration is replaced by a fresh one.
        }
    }
    return freshConfig();
}

Backend* Engine::findBackend(const model::Request& req) const {
    for (const auto& b : backends_) {
        if (b->handles(req)) {
            return b.get();
        }
    }
    return nullptr;
}

Backend& Engine::backendFor(const model::Request& req) const {
    Backend* b = findBackend(req);
    if (b == nullptr) {
        throw EngineError("unsupported link: " + req.url);
    }
    return *b;
}

BackendSettings Engine::settingsLocked() const {
    BackendSettings s;
    const auto& http = config_.protocolConfig.http;
    s.userAgent = http.userAgent;
    // 0 (or less) means the default, as it does in a task's options.
    s.connections = http.connections > 0 ? std::min(http.connections, maxConnections)
                                         : model::HttpConfig{}.connections;
    s.btTrackers = config_.protocolConfig.bt.trackers;
    s.cancelled = cancelled_;
    const auto& proxy = config_.proxy;
    if (proxy.enable && proxy.system) {
        s.proxy.reset();
    } else if (proxy.enable && !proxy.host.empty()) {
        s.proxy = (proxy.scheme.empty() ? std::string("http") : proxy.scheme) + "://" + proxy.host;
        if (!proxy.usr.empty()) {
            s.proxyUser = proxy.usr + ":" + proxy.pwd;
        }
    }
    return s;
}

TransferSpec Engine::specFor(const TaskEntry& e, BackendSettings settings) {
    if (!e.meta.res) {
        throw EngineError("task " + e.id + " has no resource");
    }
    TransferSpec spec{e.id,         e.meta.req,          *e.meta.res, e.meta.opts, e.target,
                      e.savedState, std::move(settings), {},          {},          {}};
    // Resume state goes to the store when the transfer has it, not at the next flush.
    // The transfer keeps a state the store refused; the next flush writes the whole row.
    spec.onState = [&writer = writer_, id = e.id](const std::string& state) {
        return writer.write([&](Store& store) { store.putTaskState(id, state); });
    };
    // Refused, the states carry the metadata instead.
    spec.onMetadata = [&writer = writer_, id = e.id](const std::string& metadata) {
        return writer.write([&](Store& store) { store.putTaskMetadata(id, metadata); });
    };
    // Also without a state: a crash before the first leaves the metadata alone.
    try {
        spec.savedMetadata = store_.taskMetadata(e.id).value_or(std::string());
    } catch (const EngineError&) {
        // Without it a state is of no use: the transfer starts from its link.
    }
    return spec;
}

void Engine::cancel() {
    *cancelled_ = true;
    for (const auto& b : backends_) {
        b->cancel();
    }
}

BackendSettings Engine::settings() {
    std::lock_guard lock(mutex_);
    return settingsLocked();
}

int64_t Engine::maxRunning() const {
    // A limit below one would leave every task waiting for good.
    return std::max<int64_t>(1, config_.maxRunning);
}

TaskEntry& Engine::entry(const std::string& id) {
    TaskEntry* e = findEntry(id);
    if (e == nullptr) {
        throw EngineError("no task " + id);
    }
    return *e;
}

TaskEntry* Engine::findEntry(const std::string& id) {
    const auto it = index_.find(id);
    if (it == index_.end()) {
        return nullptr;
    }
    TaskEntry* e = tasks_.at(it->second).get();
    // Whoever meets a task that is being deleted finds it gone: nothing starts, pauses or
    // resumes it any more.
    return e->removing ? nullptr : e;
}

void Engine::load() {
    std::vector<TaskEntry*> waited;
    for (StoredTask& st : store_.tasks()) {
        auto e = std::make_unique<TaskEntry>();
        const model::Json meta = model::Json::parse(st.meta, nullptr, false);
        try {
            e->meta = meta.get<model::Meta>();
        } catch (const std::exception&) {
            continue;  // a row this build cannot read is left alone
        }
        e->id = st.id;
        // What ran or waited at the stop (or at a crash) goes on; the rest waits for the user.
        if (st.status == model::statusName(Status::done)) {
            e->status = Status::done;
        } else if (st.status == model::statusName(Status::running)) {
            e->status = Status::wait;
            e->waitOrder = nextWait_++;
        } else if (st.status == model::statusName(Status::wait)) {
            e->status = Status::wait;
            waited.push_back(e.get());
        } else {
            e->status = Status::pause;
        }
        e->target = st.target;
        e->root = e->target.parent_path();
        e->backend = findBackend(e->meta.req);
        e->savedState = std::move(st.state).value_or(std::string());
        e->downloaded = st.downloaded;
        e->usedMs = st.usedMs;
        e->createdAt = st.createdAt;
        e->updatedAt = st.updatedAt;
        adopt(std::move(e));
    }
    // Those that ran start before those that waited for them.
    for (TaskEntry* e : waited) e->waitOrder = nextWait_++;
    // A finished torrent seeds after a restart as it did before.
    for (auto& [seq, e] : tasks_) {
        if (e->status != Status::done || !e->backend || !e->backend->sharesWhenDone()) continue;
        try {
            e->transfer = e->backend->open(specFor(*e, settingsLocked()));
            std::string().swap(e->savedState);
            e->transfer->start();
        } catch (const std::exception&) {
            e->transfer.reset();  // it stays done; only the sharing is lost
        }
    }
}

model::ResolveResult Engine::resolve(const model::Request& req) {
    refuseControlCharacters("url", req.url);
    Backend& backend = backendFor(req);
    model::ResolveResult out;
    out.res = backend.resolve(req, settings());
    out.id = randomId();
    remember(out.id, Resolved{req, out.res});
    return out;
}

void Engine::remember(const std::string& id, const Resolved& r) {
    // Refused, this run still knows the id; only a restart loses it.
    const std::string json = model::dumpWire(model::Json{{"req", r.req}, {"res", r.res}});
    writer_.write([&](Store& store) { store.putResolve(id, json, resolvedKept); });
    std::lock_guard lock(mutex_);
    resolved_[id] = r;
    resolvedOrder_.push_back(id);
    if (resolvedOrder_.size() > resolvedKept) {
        resolved_.erase(resolvedOrder_.front());
        resolvedOrder_.pop_front();
    }
}

Engine::Resolved Engine::resolvedById(const std::string& rid) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = resolved_.find(rid); it != resolved_.end()) {
            return it->second;
        }
    }
    if (const auto text = store_.resolveResult(rid)) {
        const model::Json j = model::Json::parse(*text, nullptr, false);
        try {
            return Resolved{j.at("req").get<model::Request>(), j.at("res").get<model::Resource>()};
        } catch (const std::exception&) {
            // Written by another build: as good as unknown.
        }
    }
    throw EngineError("unknown resolve id " + rid + ": resolve the link again",
                      ErrorCode::unknownResolve);
}

namespace {

bool sameHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// What the task fetches: the chosen files, or everything when none is chosen.
int64_t selectedSize(const model::Resource& res, const std::vector<int64_t>& select) {
    if (select.empty()) {
        return res.size;
    }
    const std::set<int64_t> chosen(select.begin(), select.end());
    int64_t total = 0;
    for (const int64_t index : chosen) {
        total += res.files.at(static_cast<size_t>(index)).size;
    }
    return total;
}

}  // namespace

void Engine::refuseHeld(const model::Resource& res) const {
    if (res.hash.empty()) {
        return;
    }
    const auto refuse = [&](const TaskEntry& e) {
        if (e.meta.res && sameHash(e.meta.res->hash, res.hash)) {
            throw EngineError("task " + e.id + " already downloads torrent " + res.hash,
                              ErrorCode::torrentHeld);
        }
    };
    for (const auto& [seq, e] : tasks_) refuse(*e);
    for (const auto& [id, e] : creating_) refuse(*e);
}

std::string Engine::create(const model::CreateTask& body) {
    refuseControlCharacters("opt.path", body.opt.path);
    refuseControlCharacters("opt.name", body.opt.name);
    Resolved r;
    if (body.rid) {
        r = resolvedById(*body.rid);
    } else if (body.req) {
        refuseControlCharacters("req.url", body.req->url);
        r.req = *body.req;
        r.res = backendFor(r.req).resolve(r.req, settings());
    } else {
        throw EngineError("\"rid\" or \"req\" is required");
    }

    model::Options opts = body.opt;
    if (opts.path.empty()) {
        throw EngineError("\"opt.path\": a folder is required");
    }
    for (const int64_t index : opts.selectFiles) {
        if (index < 0 || static_cast<size_t>(index) >= r.res.files.size()) {
            throw EngineError("\"opt.selectFiles\": no file " + std::to_string(index));
        }
    }
    {
        std::lock_guard lock(mutex_);
        refuseHeld(r.res);
    }
    const fs::path root = fs::absolute(fs::path(opts.path)).lexically_normal();
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        throw EngineError("cannot create " + root.string() + ": " + ec.message());
    }
    // The name arrives from outside: it names one entry of root, never a path.
    const std::string name = sanitizeName(!opts.name.empty()    ? opts.name
                                          : !r.res.name.empty() ? r.res.name
                                                                : "download");
    // The client shows the resource's size as the task's total from the start.
    r.res.size = selectedSize(r.res, opts.selectFiles);

    std::unique_lock lock(mutex_);
    refuseHeld(r.res);  // a create of the same torrent may have won the race meanwhile
    auto e = std::make_unique<TaskEntry>();
    e->id = body.rid && !index_.contains(*body.rid) && !creating_.contains(*body.rid) ? *body.rid
                                                                                      : randomId();
    e->root = root;
    const auto takenByTask = [this](const fs::path& p) {
        const auto taken = [&](const auto& t) { return t.second->target == p; };
        return std::any_of(tasks_.begin(), tasks_.end(), taken) ||
               std::any_of(creating_.begin(), creating_.end(), taken);
    };
    // A task brought back after its store was lost takes its own file or folder again.
    e->target = opts.reclaims() && !takenByTask(root / name) ? root / name
                                                             : freePath(root / name, takenByTask);
    // The task's name is where its content really is, also when that name was taken.
    opts.name = e->target.filename().string();
    e->backend = findBackend(r.req);
    e->meta = model::Meta{std::move(r.req), std::move(r.res), std::move(opts)};
    e->createdAt = e->updatedAt = nowMs();
    e->status = Status::wait;
    const std::string id = e->id;
    const StoredTask row = stored(*e);
    creating_[id] = std::move(e);
    try {
        // A task the store does not hold is not acknowledged.
        awaitWrite(lock, [&](Store& store) { store.insertTask(row); });
    } catch (...) {
        creating_.erase(id);
        throw;
    }
    e = std::move(creating_.at(id));
    creating_.erase(id);
    e->waitOrder = nextWait_++;
    adopt(std::move(e));
    schedule();
    return id;
}

void Engine::adopt(std::unique_ptr<TaskEntry> e) {
    e->seq = nextSeq_++;
    index_[e->id] = e->seq;
    if (isActive(e->status)) {
        active_.insert(e->seq);
    }
    tasks_[e->seq] = std::move(e);
}

bool Engine::isActive(Status status) {
    return status == Status::ready || status == Status::wait || status == Status::running;
}

void Engine::assignStatus(TaskEntry& e, Status to) {
    e.status = to;
    if (isActive(to)) {
        active_.insert(e.seq);
    } else {
        active_.erase(e.seq);
    }
}

Engine::TaskTexts Engine::list(const std::vector<Status>& filter) {
    std::lock_guard lock(mutex_);
    TaskTexts out;
    bool stopped = false;
    const auto take = [&](TaskEntry* e) {
        if (!filter.empty() && std::find(filter.begin(), filter.end(), e->status) == filter.end()) {
            return;
        }
        // A task that is not running only changes through setStatus, which drops its text.
        if (e->status == Status::running && refresh(*e)) {
            stopped = true;
        }
        if (!e->wire || e->status == Status::running) {
            e->wire =
                std::make_shared<const std::string>(model::dumpWire(model::Json(wireTask(*e))));
        }
        out.bytes += e->wire->size();
        out.tasks.push_back(e->wire);
    };
    // Both walks go in creation order; a task that ends in refresh leaves active_, so that
    // walk goes over a copy.
    if (!filter.empty() && std::all_of(filter.begin(), filter.end(), isActive)) {
        for (const uint64_t seq : std::vector<uint64_t>(active_.begin(), active_.end())) {
            take(tasks_.at(seq).get());
        }
    } else {
        for (auto& [seq, e] : tasks_) take(e.get());
    }
    if (stopped) {
        schedule();  // the next in line starts now, not at the next tick
    }
    return out;
}

void Engine::pause(const std::string& id) {
    std::unique_lock lock(mutex_);
    TaskEntry& e = entry(id);
    switch (e.status) {
        case Status::running: {
            // First, so that a failure leaves it running.
            const StoredTask row = stored(e, Status::pause);
            awaitWrite(lock, [&](Store& store) { store.updateTask(row); });
            TaskEntry* still = findEntry(id);
            if (still != nullptr && still->status == Status::running) {
                halt(*still, Status::pause);
                schedule();
            } else if (still != nullptr) {
                persist(*still);  // it ended meanwhile: the row says what it is
            }
            break;
        }
        case Status::ready:
        case Status::wait:
        case Status::error:
            changeStatus(lock, id, e.status, Status::pause);
            break;
        case Status::pause:
        case Status::done:
            break;
    }
}

void Engine::resume(const std::string& id) {
    std::unique_lock lock(mutex_);
    TaskEntry& e = entry(id);
    if (e.status == Status::pause || e.status == Status::error || e.status == Status::ready) {
        changeStatus(lock, id, e.status, Status::wait);
        if (TaskEntry* still = findEntry(id); still != nullptr && still->status == Status::wait) {
            still->waitOrder = nextWait_++;
            schedule();
        }
    }
}

void Engine::remove(const std::string& id, bool withFiles) {
    std::unique_ptr<TaskEntry> e;
    {
        std::unique_lock lock(mutex_);
        entry(id).removing = true;  // no row of it is queued from now on
        try {
            awaitWrite(lock, [&](Store& store) { store.removeTask(id); });
        } catch (...) {
            if (const auto still = index_.find(id); still != index_.end()) {
                tasks_.at(still->second)->removing = false;
            }
            throw;
        }
        const auto it = index_.find(id);
        e = std::move(tasks_.at(it->second));
        active_.erase(it->second);
        tasks_.erase(it->second);
        index_.erase(it);
        schedule();
    }
    // Only the transfer knows what it wrote; open it when this run never did.
    if (!e->transfer && withFiles && e->backend) {
        try {
            e->transfer = e->backend->open(specFor(*e, settings()));
        } catch (const std::exception&) {
            return;
        }
    }
    if (e->transfer) {
        e->transfer->remove(withFiles);
    }
}

model::Json Engine::config() {
    std::lock_guard lock(mutex_);
    return configJson_;
}

void Engine::setConfig(const model::Json& body) {
    auto parsed = body.get<model::DownloaderConfig>();
    std::lock_guard order(configMutex_);
    {
        std::unique_lock lock(mutex_);
        const std::string json = model::dumpWire(body);
        awaitWrite(lock, [&](Store& store) { store.setConfig(json); });
        configJson_ = body;
        config_ = parsed;
        schedule();
    }
    if (onConfig_) {
        onConfig_(parsed);
    }
}

void Engine::schedule() {
    int64_t running = 0;
    std::vector<TaskEntry*> waiting;
    for (const uint64_t seq : active_) {
        TaskEntry* e = tasks_.at(seq).get();
        if (e->status == Status::running) {
            ++running;
        } else if (e->status == Status::wait && !e->removing) {
            waiting.push_back(e);
        }
    }
    std::sort(waiting.begin(), waiting.end(),
              [](const TaskEntry* a, const TaskEntry* b) { return a->waitOrder < b->waitOrder; });
    for (TaskEntry* e : waiting) {
        if (running >= maxRunning()) {
            break;
        }
        startEntry(*e);
        if (e->status == Status::running) {
            ++running;
        }
    }
}

void Engine::startEntry(TaskEntry& e) {
    if (e.backend == nullptr) {
        e.error = "unsupported link: " + e.meta.req.url;
        setStatus(e, Status::error);
        return;
    }
    try {
        if (!e.transfer) {
            e.transfer = e.backend->open(specFor(e, settingsLocked()));
            std::string().swap(e.savedState);  // the transfer has it now
            // What the transfer claims on disk is stored before it writes anything: it starts
            // once the writer has that row.
            if (!e.transfer->initialState().empty()) {
                e.unsaved = false;
                writer_.submit([this, id = e.id, row = stored(e)](Store& store) {
                    try {
                        store.updateTask(row);
                    } catch (const EngineError& ex) {
                        StoreWriter::logFailure(ex);
                        unsaved(id);
                    }
                    startStored(id);
                });
                e.error.clear();
                e.runningSince = std::chrono::steady_clock::now();
                setStatus(e, Status::running);
                return;
            }
        }
        e.transfer->start();
    } catch (const std::exception& ex) {
        e.error = ex.what();
        setStatus(e, Status::error);
        return;
    }
    e.error.clear();
    e.runningSince = std::chrono::steady_clock::now();
    setStatus(e, Status::running);
}

void Engine::startStored(const std::string& id) {
    std::lock_guard lock(mutex_);
    TaskEntry* e = findEntry(id);
    if (stopping_ || e == nullptr || e->status != Status::running || !e->transfer) {
        return;  // paused, deleted or stopped meanwhile
    }
    try {
        e->transfer->start();
    } catch (const std::exception& ex) {
        e->error = ex.what();
        stopEntry(*e, Status::error);
        schedule();
    }
}

void Engine::halt(TaskEntry& e, Status to) {
    e.transfer->pause();
    e.downloaded = e.transfer->progress().downloaded;
    stopEntry(e, to);
}

void Engine::fail(TaskEntry& e, const std::string& why) noexcept {
    try {
        if (e.transfer) {
            e.transfer->pause();
        }
        e.transfer.reset();  // it cannot be trusted; the store keeps the last state it gave
        e.error = why;
        stopEntry(e, Status::error);
    } catch (const std::exception&) {
        assignStatus(e, Status::error);
        e.wire.reset();
        e.unsaved = true;
    }
}

void Engine::stopEntry(TaskEntry& e, Status to) {
    e.usedMs = usedMs(e);
    e.runningSince.reset();
    e.speed = 0;
    setStatus(e, to);
    heapTrim_.due();  // what the transfer held is free now
}

int64_t Engine::usedMs(const TaskEntry& e) {
    if (!e.runningSince) {
        return e.usedMs;
    }
    const auto running = std::chrono::steady_clock::now() - *e.runningSince;
    return e.usedMs + std::chrono::duration_cast<std::chrono::milliseconds>(running).count();
}

void Engine::setStatus(TaskEntry& e, Status to) {
    if (to == Status::error && e.status != Status::error) {
        log::error("task " + e.id + " (" + e.meta.opts.name + ") failed: " + e.error);
    }
    assignStatus(e, to);
    e.wire.reset();
    e.updatedAt = nowMs();
    persist(e);
}

void Engine::changeStatus(std::unique_lock<std::mutex>& lock, const std::string& id, Status from,
                          Status to) {
    const int64_t now = nowMs();
    StoredTask row = stored(entry(id), to);
    row.updatedAt = now;
    awaitWrite(lock, [&](Store& store) { store.updateTask(row); });
    TaskEntry* e = findEntry(id);
    if (e == nullptr) {
        return;
    }
    if (e->status != from) {
        persist(*e);  // changed meanwhile: the row says what it is now
        return;
    }
    assignStatus(*e, to);
    e->wire.reset();
    e->updatedAt = now;
    e->unsaved = false;
}

void Engine::awaitWrite(std::unique_lock<std::mutex>& lock, StoreWriter::Write write) {
    std::future<void> done = writer_.submit(std::move(write));
    lock.unlock();
    try {
        done.get();
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
}

void Engine::persist(TaskEntry& e) {
    if (e.removing) {
        return;
    }
    StoredTask row;
    try {
        row = stored(e);
    } catch (const std::exception&) {
        e.unsaved = true;  // the next flush asks again
        return;
    }
    // The registry stays authoritative for this run; a failed write is retried at a flush.
    e.unsaved = false;
    writer_.submit([this, id = e.id, row = std::move(row)](Store& store) {
        try {
            store.updateTask(row);
        } catch (const std::exception& ex) {
            StoreWriter::logFailure(ex);
            unsaved(id);
        }
    });
}

void Engine::unsaved(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (TaskEntry* e = findEntry(id)) {
        e->unsaved = true;
    }
}

StoredTask Engine::stored(const TaskEntry& e) const {
    return stored(e, e.status);
}

StoredTask Engine::stored(const TaskEntry& e, Status status) const {
    // The store has the resume state the registry has, unless the transfer says otherwise.
    std::optional<std::string> state = e.transfer ? e.transfer->state() : std::nullopt;
    return StoredTask{e.id,
                      model::dumpWire(model::Json(e.meta)),
                      std::string(model::statusName(status)),
                      e.target.string(),
                      std::move(state),
                      e.downloaded,
                      e.usedMs,
                      e.createdAt,
                      e.updatedAt};
}

model::Task Engine::wireTask(const TaskEntry& e) const {
    return model::Task{e.id,
                       e.meta,
                       e.status,
                       model::Progress{usedMs(e), e.speed, e.downloaded},
                       isoTime(e.createdAt),
                       isoTime(e.updatedAt),
                       e.status == Status::error ? e.error : std::string{}};
}

void Engine::tickLoop() {
    auto lastFlush = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, tickPeriod, [this] { return stopping_; })) {
        const auto now = std::chrono::steady_clock::now();
        const bool flush = now - lastFlush >= flushPeriod;
        if (flush) {
            lastFlush = now;
        }
        try {
            tick(flush);
        } catch (const std::exception&) {
            // Nothing may end this thread; what failed is tried again at the next tick.
        }
        if (heapTrim_.take(now)) {
            lock.unlock();
            HeapTrim::trim();
            lock.lock();
        }
    }
}

bool Engine::refresh(TaskEntry& e) {
    TransferProgress p;
    try {
        p = e.transfer->progress();
    } catch (const std::exception& ex) {
        fail(e, ex.what());  // this task's fault; the list and the other tasks go on
        return true;
    }
    if (p.downloaded != e.downloaded) {
        e.downloaded = p.downloaded;
        e.updatedAt = nowMs();
    }
    e.speed = p.speed;
    // The client takes the resource's size as the total: make it what this task fetches.
    if (p.total > 0 && e.meta.res && e.meta.res->size != p.total) {
        e.meta.res->size = p.total;
    }
    if (!p.complete && p.error.empty()) {
        return false;
    }
    e.error = p.error;
    stopEntry(e, p.complete ? Status::done : Status::error);
    return true;
}

void Engine::tick(bool flush) {
    std::vector<StoredTask> batch;
    const auto step = [&](TaskEntry& e) {
        try {
            const bool running = e.status == Status::running && !refresh(e);
            if (flush && (running || e.unsaved) && !e.removing) {
                batch.push_back(stored(e));
                e.unsaved = false;
            }
        } catch (const std::exception& ex) {
            fail(e, ex.what());  // this task's fault; the others go on
        }
    };
    if (flush) {
        for (auto& [seq, e] : tasks_) step(*e);  // a row the store missed is written again
    } else {
        // Only running tasks move between flushes. One that ends leaves active_: a copy.
        for (const uint64_t seq : std::vector<uint64_t>(active_.begin(), active_.end())) {
            step(*tasks_.at(seq));
        }
    }
    if (!batch.empty()) {
        writer_.submit([this, batch = std::move(batch)](Store& store) {
            try {
                store.updateTasks(batch);
            } catch (const std::exception& ex) {
                StoreWriter::logFailure(ex);
                for (const StoredTask& row : batch) {
                    unsaved(row.id);  // retried at the next flush
                }
            }
        });
    }
    schedule();
}

}  // namespace dlengine
