/*
 * Downloads web URLs into files, with one worker thread driving a libcurl multi handle. On the
 * event thread, get and cancel queue work under the mutex and wake the worker. The worker starts
 * transfers, streams each body into a partial file and posts the outcome back; deliver then
 * renames the file and runs the callback on the event thread. The callbacks map decides whether a
 * request is still wanted, whatever the worker has done meanwhile. attach must come before the
 * first get, and close ends the worker for good.
 */
#include "http_curl.h"

#include "files.h"
#include "post_queue.h"
#include "ref.h"
#include "runtime.h"

#include <cstdio>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// If the initialisation throws, the once flag stays unset, so the next client constructed tries
// again.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isWebUrl(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// A body file that is removed when the last holder lets go, unless it was handed over.
struct PartialFile {
    // Empty while there is nothing to remove: before the file is created, and after deliver has
    // renamed it.
    std::filesystem::path path;
    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
};

}  // namespace

struct CurlHttp::Impl {
    struct Job {
        RequestId id;
        std::string url;
        std::string fileName;
        int timeoutMs;
    };
    // Kept on the heap and never moved while under way, because libcurl holds pointers to the
    // struct and to its error buffer until the easy handle is cleaned up.
    struct Transfer {
        RequestId id = 0;
        std::string fileName;
        CURL* easy = nullptr;
        std::FILE* file = nullptr;
        std::shared_ptr<PartialFile> partial;
        std::size_t bytes = 0;
        bool tooLarge = false;
        char error[CURL_ERROR_SIZE];
    };

    explicit Impl(std::filesystem::path documentsDir) : dir(std::move(documentsDir)), files(dir) {}

    // Must stay declared before files, which the constructor builds from it.
    std::filesystem::path dir;
    Files files;  // thread-safe: makes the partial files on the worker
    Poster poster;
    bool attached = false;

    // Event thread only.
    RequestId nextId = 1;
    // An entry means the request is still wanted: get adds it, and cancel, deliver or close takes
    // it away.
    std::unordered_map<RequestId, std::function<void(const HttpResult&)>> callbacks;
    Lifetime life;  // posted completions run only while it lives
    bool closed = false;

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
    void complete(RequestId id, HttpResult result, std::shared_ptr<PartialFile> partial);
    void deliver(RequestId id, HttpResult& result, PartialFile* partial);
    static std::size_t write(char* data, std::size_t size, std::size_t count, void* transfer);
};

CurlHttp::CurlHttp(std::filesystem::path documentsDir)
    : m(std::make_unique<Impl>(std::move(documentsDir))) {
    initCurlOnce();
    m->multi = curl_multi_init();
    if (!m->multi) throw std::runtime_error("libcurl multi handle unavailable");
    // Started last, since run uses the multi handle at once. It holds the Impl, whose address
    // stays the same for the life of the client.
    m->worker = std::thread([impl = m.get()] { impl->run(); });
}

CurlHttp::~CurlHttp() {
    close();
}

// The order matters: the worker uses the multi handle until it is joined, so the handle is cleaned
// up only after that. A second call returns at once, which lets the destructor follow an explicit
// close.
void CurlHttp::close() {
    if (m->closed) return;
    m->closed = true;
    m->life.kill();  // completions already posted find it dead and drop their partial files
    {
        std::lock_guard lock(m->mutex);
        m->stopping = true;
    }
    // libcurl remembers a wake-up sent while the worker is not polling: its next poll returns at
    // once, so the stop flag is seen without waiting out the poll.
    curl_multi_wakeup(m->multi);
    m->worker.join();
    curl_multi_cleanup(m->multi);
    m->multi = nullptr;
    m->callbacks.clear();
}

void CurlHttp::attach(Runtime& runtime) {
    m->poster = runtime.poster();
    m->attached = true;
}

RequestId CurlHttp::get(const std::string& url, const std::string& fileName, int timeoutMs,
                        std::function<void(const HttpResult&)> done) {
    if (!m->attached) throw std::logic_error("CurlHttp::get before attach");
    RequestId id = m->nextId++;
    // After close the caller still gets a fresh id, but its callback is dropped and will not run.
    if (m->closed) return id;
    m->callbacks[id] = std::move(done);
    // A time-out of 0 would mean "never" to libcurl, and other schemes (file:, ftp:, ...) could
    // read or reach what the game never asks for.
    const char* refused = !isWebUrl(url)   ? "only http and https URLs are fetched"
                          : timeoutMs <= 0 ? "the time-out must be positive"
                                           : nullptr;
    if (refused) {
        // A refusal takes the same posted route as a finished transfer, so the caller handles both
        // in its callback and can cancel either.
        m->complete(id, {true, refused, 0, fileName}, nullptr);
        return id;
    }
    {
        std::lock_guard lock(m->mutex);
        m->jobs.push_back({id, url, fileName, timeoutMs});
    }
    curl_multi_wakeup(m->multi);
    return id;
}

void CurlHttp::cancel(RequestId id) {
    // Ids that are unknown, finished or already cancelled stop here. After close the map is empty,
    // so the multi handle, null by then, is not touched.
    if (m->callbacks.erase(id) == 0) return;
    {
        std::lock_guard lock(m->mutex);
        m->cancels.push_back(id);
    }
    curl_multi_wakeup(m->multi);
}

// Counts requests whose callback is still due, including those whose transfer has ended but whose
// completion has not yet run on the event thread.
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
            // Swapping empties the shared lists under a short lock, so get and cancel do not wait
            // while transfers are being worked on.
            newJobs.swap(jobs);
            newCancels.swap(cancels);
        }
        // Starts come before cancels: a request sent and cancelled within one round is started and
        // then dropped. The other way round, the drop would find nothing and the transfer would
        // run on unwanted.
        for (const auto& job : newJobs) start(job);
        for (RequestId id : newCancels) drop(id);

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            // Copied out first, because msg is no longer valid once finish removes the easy
            // handle.
            CURLcode code = msg->data.result;
            finish(*t, code);
        }
        // Sleeps until a socket is ready, a libcurl timer is due or a wake-up arrives, for 1000 ms
        // at most.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: abort whatever is under way; no callback will run.
    while (!transfers.empty()) drop(transfers.begin()->first);
}

std::size_t CurlHttp::Impl::write(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto& t = *static_cast<Transfer*>(transfer);
    const std::size_t n = size * count;
    // Compares with the room left instead of adding, which cannot overflow; bytes never passes the
    // limit, so the difference does not go below zero. With a limit of 100 and 90 bytes stored, a
    // block of 10 fits and one of 11 is refused.
    if (n > kMaxAnswerBytes - t.bytes) {
        t.tooLarge = true;
        return 0;  // anything short of n ends the transfer with CURLE_WRITE_ERROR
    }
    t.bytes += n;
    // A short write, as on a full disk, also returns less than n and so ends the transfer.
    return std::fwrite(data, 1, n, t.file);
}

// Each early return closes what was opened so far and reports through complete. The transfer
// enters the map only once libcurl has accepted it, so finish and drop only meet transfers that
// were fully set up.
void CurlHttp::Impl::start(const Job& job) {
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->fileName = job.fileName;
    t->error[0] = '\0';
    t->partial = std::make_shared<PartialFile>();
    // Exclusively, under a fresh name: a leftover of an earlier run is never written into.
    int fd = files.createTemporary(job.fileName, t->partial->path);
    // On success the stream owns the descriptor and fclose closes both; if fdopen fails, the
    // descriptor is still ours to close.
    if (fd >= 0) t->file = ::fdopen(fd, "wb");
    if (!t->file) {
        if (fd >= 0) ::close(fd);
        complete(job.id, {true, "cannot write " + job.fileName, 0, job.fileName}, t->partial);
        return;
    }
    t->easy = curl_easy_init();
    if (!t->easy) {
        std::fclose(t->file);
        complete(job.id, {true, "cannot start a transfer", 0, job.fileName}, t->partial);
        return;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#endif
    // Lets libcurl refuse an answer whose announced length is too large; write does the counting
    // for answers that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(job.timeoutMs));
    // Keeps libcurl from using signals for time-outs, which a program with several threads needs.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // Lets run get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        std::fclose(t->file);
        complete(job.id, {true, "cannot start a transfer", 0, job.fileName}, t->partial);
        return;
    }
    transfers[job.id] = std::move(t);
}

void CurlHttp::Impl::finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    bool written = std::fclose(t.file) == 0;
    t.file = nullptr;
    HttpResult result;
    result.status = static_cast<int>(status);
    result.fileName = t.fileName;
    // Checked first: when write refuses a block, libcurl only knows it as a write error, which
    // would hide the real cause.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.isError = true;
        result.error = "answer larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
    } else if (code != CURLE_OK) {
        result.isError = true;
        result.error = curl_easy_strerror(code);
        if (t.error[0]) result.error += std::string(" (") + t.error + ")";
    } else if (!written) {
        result.isError = true;
        result.error = "cannot write " + t.fileName;
    }
    std::shared_ptr<PartialFile> partial = std::move(t.partial);
    // The erase below destroys t, so the id and the partial file are taken out of it beforehand.
    RequestId id = t.id;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    transfers.erase(id);
    if (result.isError) partial.reset();  // removes the file
    complete(id, std::move(result), std::move(partial));
}

void CurlHttp::Impl::drop(RequestId id) {
    // Finding nothing is normal: the transfer may have ended before the cancel arrived. Its posted
    // completion then finds no callback and does nothing.
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    if (t.file) std::fclose(t.file);
    transfers.erase(it);  // the partial file goes with it
}

// Runs on the worker for transfers and on the event thread for requests that get refuses.
void CurlHttp::Impl::complete(RequestId id, HttpResult result,
                              std::shared_ptr<PartialFile> partial) {
    // The answer file appears on the event thread, so a request cancelled meanwhile leaves none.
    // A completion that never runs (the runtime gone, or this client closed) takes its partial
    // file with it.
    poster.post([self = this, alive = life.token(), id, result = std::move(result),
                 partial = std::move(partial)]() mutable {
        // self may already be gone, so the token is checked before anything is reached through it.
        auto a = alive.lock();
        if (!a || !*a) return;
        self->deliver(id, result, partial.get());
    });
}

void CurlHttp::Impl::deliver(RequestId id, HttpResult& result, PartialFile* partial) {
    auto it = callbacks.find(id);
    if (it == callbacks.end()) return;
    // The callback is moved out and its entry erased before it is called, so done may start or
    // cancel requests without disturbing the map under this function.
    auto done = std::move(it->second);
    callbacks.erase(it);
    if (partial && !partial->path.empty()) {
        std::error_code ec;
        // The partial file gets its final name before done runs, so the callback can read the
        // answer straight away.
        std::filesystem::rename(partial->path, dir / result.fileName, ec);
        if (ec) {
            // Keeps the HTTP status, as the transfer itself went through. The path stays set, so
            // the partial file is removed with its last holder.
            result = {true, "cannot write " + result.fileName, result.status, result.fileName};
        } else {
            partial->path.clear();
        }
    }
    done(result);
}

}  // namespace platform
