#include "fetch_http.h"

#include "platform/files.h"
#include "platform/ref.h"
#include "platform/runtime.h"

#include <cstring>
#include <emscripten/fetch.h>
#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace {

// emscripten_fetch_close() reports an abort with this status.
constexpr unsigned short kAborted = 0xffff;

}  // namespace

struct FetchHttp::Impl {
    struct Pending {
        std::function<void(const HttpResult&)> done;
        std::string fileName;
        emscripten_fetch_t* fetch = nullptr;  // until the browser has answered
        bool answered = false;
    };

    std::filesystem::path dir;
    Runtime* runtime = nullptr;
    ServiceBase base{"", ""};
    Lifetime life;  // posted completions check it: the runtime may outlive this object
    RequestId nextId = 1;
    std::unordered_map<RequestId, Pending> pending;
    // Handed to the browser as the fetch's user data; the id, never a pointer into `pending`.
    static Impl* live;

    static void onAnswer(emscripten_fetch_t* fetch);
    void answered(RequestId id, emscripten_fetch_t* fetch);
    void complete(RequestId id, HttpResult result, std::string body, bool hasBody);
};

FetchHttp::Impl* FetchHttp::Impl::live = nullptr;

FetchHttp::FetchHttp(std::filesystem::path documentsDir) : m(std::make_unique<Impl>()) {
    if (Impl::live) throw std::logic_error("one FetchHttp at a time");
    m->dir = std::move(documentsDir);
    Impl::live = m.get();
}

FetchHttp::~FetchHttp() {
    auto pending = std::move(m->pending);
    m->pending.clear();  // the aborts below find nothing to call back
    for (auto& [id, p] : pending)
        if (p.fetch) emscripten_fetch_close(p.fetch);
    Impl::live = nullptr;
}

void FetchHttp::attach(Runtime& runtime) {
    m->runtime = &runtime;
}

void FetchHttp::setServiceBase(ServiceBase base) {
    m->base = std::move(base);
}

RequestId FetchHttp::get(const std::string& url, const std::string& fileName, int timeoutMs,
                         std::function<void(const HttpResult&)> done) {
    if (!m->runtime) throw std::logic_error("FetchHttp::get before attach");
    RequestId id = m->nextId++;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0;
    attr.onsuccess = &Impl::onAnswer;
    attr.onerror = &Impl::onAnswer;
    attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    m->pending[id] = {std::move(done), fileName};
    // A bad request is answered from inside this call, and its fetch is closed by then.
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, m->base.apply(url).c_str());
    auto it = m->pending.find(id);
    if (it != m->pending.end() && !it->second.answered) it->second.fetch = fetch;
    return id;
}

void FetchHttp::cancel(RequestId id) {
    auto it = m->pending.find(id);
    if (it == m->pending.end()) return;
    emscripten_fetch_t* fetch = it->second.fetch;
    m->pending.erase(it);  // first: closing calls back synchronously with an abort
    if (fetch) emscripten_fetch_close(fetch);
}

void FetchHttp::Impl::onAnswer(emscripten_fetch_t* fetch) {
    auto id = static_cast<RequestId>(reinterpret_cast<std::uintptr_t>(fetch->userData));
    if (fetch->status == kAborted || !live) return;  // closed by cancel() or the destructor
    live->answered(id, fetch);
}

void FetchHttp::Impl::answered(RequestId id, emscripten_fetch_t* fetch) {
    auto it = pending.find(id);
    if (it == pending.end()) {
        emscripten_fetch_close(fetch);
        return;
    }
    it->second.fetch = nullptr;
    it->second.answered = true;
    HttpResult result;
    result.status = fetch->status;
    // A browser shows any HTTP answer with its status; 0 means none came (refused, blocked by
    // CORS, timed out), which libcurl reports as an error too.
    bool hasBody = fetch->status != 0;
    std::string body;
    if (hasBody) {
        body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    } else {
        result.isError = true;
        result.error = std::string("no answer from the server (") + fetch->statusText + ")";
    }
    emscripten_fetch_close(fetch);
    runtime->post([self = Ref<Impl>(this, life.token()), id, result = std::move(result),
                   body = std::move(body), hasBody] {
        if (self) self->complete(id, result, body, hasBody);
    });
}

void FetchHttp::Impl::complete(RequestId id, HttpResult result, std::string body, bool hasBody) {
    // The answer file appears on the event thread, so a request cancelled meanwhile leaves none.
    auto it = pending.find(id);
    if (it == pending.end()) return;
    auto done = std::move(it->second.done);
    result.fileName = it->second.fileName;
    pending.erase(it);
    if (hasBody) {
        Files files(dir);
        if (!files.write(result.fileName, body)) {
            result = {true, "cannot write " + result.fileName, result.status, result.fileName};
        }
    }
    done(result);
}

}  // namespace platform
