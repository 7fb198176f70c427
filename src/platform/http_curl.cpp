#include "http_curl.h"

#include "runtime.h"

#include <cstdio>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

}  // namespace

struct CurlHttp::Impl {
    struct Job {
        RequestId id;
        std::string url;
        std::filesystem::path temp;
        int timeoutMs;
    };
    struct Transfer {
        RequestId id;
        CURL* easy;
        std::FILE* file;
        std::filesystem::path temp;
        char error[CURL_ERROR_SIZE];
    };

    std::filesystem::path dir;
    Runtime* runtime = nullptr;

    // Event thread only.
    RequestId nextId = 1;
    std::unordered_map<RequestId, std::function<void(const HttpResult&)>> callbacks;
    std::unordered_map<RequestId, std::string> fileNames;

    // Handed to the worker.
    std::mutex mutex;
    std::vector<Job> jobs;
    std::vector<RequestId> cancels;
    bool stopping = false;

    // Worker only, apart from curl_multi_wakeup.
    CURLM* multi = nullptr;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers;
    std::thread worker;

    void run();
    void start(const Job& job);
    void finish(Transfer& t, CURLcode code);
    void drop(RequestId id);
    void complete(RequestId id, HttpResult result, const std::filesystem::path& temp);
};

CurlHttp::CurlHttp(std::filesystem::path documentsDir) : m(std::make_unique<Impl>()) {
    initCurlOnce();
    m->dir = std::move(documentsDir);
    m->multi = curl_multi_init();
    if (!m->multi) throw std::runtime_error("libcurl multi handle unavailable");
    m->worker = std::thread([impl = m.get()] { impl->run(); });
}

CurlHttp::~CurlHttp() {
    {
        std::lock_guard lock(m->mutex);
        m->stopping = true;
    }
    curl_multi_wakeup(m->multi);
    m->worker.join();
    curl_multi_cleanup(m->multi);
}

void CurlHttp::attach(Runtime& runtime) {
    m->runtime = &runtime;
}

RequestId CurlHttp::get(const std::string& url, const std::string& fileName, int timeoutMs,
                        std::function<void(const HttpResult&)> done) {
    if (!m->runtime) throw std::logic_error("CurlHttp::get before attach");
    RequestId id = m->nextId++;
    m->callbacks[id] = std::move(done);
    m->fileNames[id] = fileName;
    auto temp = m->dir / (fileName + ".part" + std::to_string(id));
    {
        std::lock_guard lock(m->mutex);
        m->jobs.push_back({id, url, temp, timeoutMs});
    }
    curl_multi_wakeup(m->multi);
    return id;
}

void CurlHttp::cancel(RequestId id) {
    if (m->callbacks.erase(id) == 0) return;
    m->fileNames.erase(id);
    {
        std::lock_guard lock(m->mutex);
        m->cancels.push_back(id);
    }
    curl_multi_wakeup(m->multi);
}

std::size_t CurlHttp::pendingCount() const {
    return m->callbacks.size();
}

void CurlHttp::Impl::run() {
    for (;;) {
        std::vector<Job> newJobs;
        std::vector<RequestId> newCancels;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            newJobs.swap(jobs);
            newCancels.swap(cancels);
        }
        for (const auto& job : newJobs) start(job);
        for (RequestId id : newCancels) drop(id);

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            CURLcode code = msg->data.result;
            finish(*t, code);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: abort whatever is under way; no callback will run.
    while (!transfers.empty()) drop(transfers.begin()->first);
}

void CurlHttp::Impl::start(const Job& job) {
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->temp = job.temp;
    t->error[0] = '\0';
    t->file = std::fopen(job.temp.c_str(), "wb");
    if (!t->file) {
        complete(job.id, {true, "cannot write " + job.temp.string(), 0, {}}, {});
        return;
    }
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t->file);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(job.timeoutMs));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_multi_add_handle(multi, e);
    transfers[job.id] = std::move(t);
}

void CurlHttp::Impl::finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    bool written = std::fclose(t.file) == 0;
    t.file = nullptr;
    HttpResult result;
    result.status = static_cast<int>(status);
    if (code != CURLE_OK) {
        result.isError = true;
        result.error = curl_easy_strerror(code);
        if (t.error[0]) result.error += std::string(" (") + t.error + ")";
    } else if (!written) {
        result.isError = true;
        result.error = "cannot write " + t.temp.string();
    }
    std::filesystem::path temp = t.temp;
    RequestId id = t.id;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    transfers.erase(id);
    if (result.isError) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        temp.clear();
    }
    complete(id, std::move(result), temp);
}

void CurlHttp::Impl::drop(RequestId id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    if (t.file) std::fclose(t.file);
    std::error_code ec;
    std::filesystem::remove(t.temp, ec);
    transfers.erase(it);
}

void CurlHttp::Impl::complete(RequestId id, HttpResult result, const std::filesystem::path& temp) {
    // The answer file appears on the event thread, so a request cancelled meanwhile leaves none.
    runtime->post([this, id, result = std::move(result), temp]() mutable {
        auto it = callbacks.find(id);
        std::error_code ec;
        if (it == callbacks.end()) {
            if (!temp.empty()) std::filesystem::remove(temp, ec);
            return;
        }
        auto done = std::move(it->second);
        callbacks.erase(it);
        result.fileName = fileNames[id];
        fileNames.erase(id);
        if (!temp.empty()) {
            std::filesystem::rename(temp, dir / result.fileName, ec);
            if (ec) {
                std::filesystem::remove(temp, ec);
                result = {true, "cannot write " + result.fileName, result.status, result.fileName};
            }
        }
        done(result);
    });
}

}  // namespace platform
