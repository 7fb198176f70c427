/*
 * Serves each request from the first source that has something for it: the queued answer for the
 * URL's path key, then the real service if one was given, then a time-out. Scripted answers and
 * time-outs run on the runtime's timers, so attach() must come before any get() that is not
 * forwarded. A waiting request sits in m_timers or m_forwarded under its own id, where cancel()
 * and the destructor find it. Timer requests end in finish(), forwarded ones in the callback
 * handed to the real service.
 */
#include "scripted_http.h"

#include "platform/runtime.h"

#include <fstream>

namespace platform {

namespace {

// The words libcurl uses, so that logs read the same with either backend.
constexpr const char* kConnectionError = "Couldn't connect to server";
constexpr const char* kTimeoutError = "Timeout was reached";

}  // namespace

ScriptedHttp::ScriptedHttp(std::filesystem::path documentsDir) : m_dir(std::move(documentsDir)) {}

ScriptedHttp::~ScriptedHttp() {
    // The timers and the real service would otherwise call back into a dead object.
    if (Runtime* rt = m_runtime.get())
        for (auto& [id, timer] : m_timers) rt->timers().cancel(timer);
    if (m_real) {
        for (auto& [id, realId] : m_forwarded) m_real->cancel(realId);
    }
}

void ScriptedHttp::attach(Runtime& runtime) {
    m_runtime = runtime.ref();
}

// The query goes first, so a slash inside it cannot be taken for a path separator:
// "api/score/?next=a/b" becomes "api/score/", then "api/score", then "score".
std::string ScriptedHttp::pathKey(const std::string& urlOrPath) {
    std::string path = urlOrPath.substr(0, urlOrPath.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Answers for one key queue up, and each request takes the oldest: two calls here serve the next
// two requests in order.
void ScriptedHttp::answer(const std::string& path, std::string body) {
    m_answers[pathKey(path)].push_back({Outcome::Body, std::move(body)});
}

void ScriptedHttp::answerError(const std::string& path) {
    m_answers[pathKey(path)].push_back({Outcome::Error, {}});
}

void ScriptedHttp::answerNoFile(const std::string& path) {
    m_answers[pathKey(path)].push_back({Outcome::NoFile, {}});
}

void ScriptedHttp::forwardTo(Http& real, std::string fromBase, std::string toBase) {
    m_real = &real;
    m_fromBase = std::move(fromBase);
    m_toBase = std::move(toBase);
}

std::vector<std::string> ScriptedHttp::takeRequests() {
    std::vector<std::string> out;
    out.swap(m_requests);
    return out;
}

RequestId ScriptedHttp::get(const std::string& url, const std::string& fileName, int timeoutMs,
                            std::function<void(const HttpResult&)> done) {
    RequestId id = m_nextId++;
    auto queued = m_answers.find(pathKey(url));
    const bool scripted = queued != m_answers.end() && !queued->second.empty();
    // The address actually asked: a forwarded request goes to the real service's base.
    std::string realUrl = url;
    // rfind from position 0 matches only a prefix. With fromBase "old/" and toBase "new/", "old/x"
    // is asked as "new/x"; a URL with another start goes to the real service unchanged.
    if (!scripted && m_real && !m_fromBase.empty() && realUrl.rfind(m_fromBase, 0) == 0)
        realUrl = m_toBase + realUrl.substr(m_fromBase.size());
    m_requests.push_back(realUrl);
    if (scripted) {
        // The answer is used up when the request is made, not when it is delivered, so cancelling
        // the request does not put it back.
        Answer answer = std::move(queued->second.front());
        queued->second.pop_front();
        m_timers[id] = m_runtime->timers().after(kAnswerDelayMs,
                                                 [this, id, fileName, answer = std::move(answer),
                                                  done] { finish(id, fileName, answer, done); });
        return id;
    }
    if (m_real) {
        m_forwarded[id] =
            m_real->get(realUrl, fileName, timeoutMs, [this, id, done](const HttpResult& result) {
                // Erased before done runs, so hasPending() no longer counts this request inside
                // the callback.
                m_forwarded.erase(id);
                done(result);
            });
        return id;
    }
    m_timers[id] = m_runtime->timers().after(
        timeoutMs, [this, id, fileName, done] { finish(id, fileName, std::nullopt, done); });
    return id;
}

void ScriptedHttp::cancel(RequestId id) {
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        m_runtime->timers().cancel(it->second);
        m_timers.erase(it);
    }
    if (auto it = m_forwarded.find(id); it != m_forwarded.end()) {
        m_real->cancel(it->second);
        m_forwarded.erase(it);
    }
}

void ScriptedHttp::finish(RequestId id, std::string fileName, std::optional<Answer> answer,
                          std::function<void(const HttpResult&)> done) {
    // The timer has fired, so its entry goes before done, which may call get() or cancel().
    m_timers.erase(id);
    HttpResult result;
    result.fileName = fileName;
    if (!answer) {
        result.isError = true;
        result.error = kTimeoutError;
    } else if (answer->outcome == Outcome::Error) {
        result.isError = true;
        result.error = kConnectionError;
    } else {
        result.status = 200;
        // NoFile skips the write and still ends with status 200. A failed write turns the whole
        // result into an error with status 0.
        if (answer->outcome == Outcome::Body && !writeAnswer(fileName, answer->body)) {
            result = {true, "cannot write " + fileName, 0, fileName};
        }
    }
    done(result);
}

// Writes beside the target and renames, so a reader never finds a half-written answer under the
// final name. The inner block closes the stream before the rename.
bool ScriptedHttp::writeAnswer(const std::string& fileName, const std::string& body) const {
    auto target = m_dir / fileName;
    auto temp = m_dir / (fileName + ".part");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << body;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (!ec) return true;
    std::filesystem::remove(temp, ec);
    return false;
}

}  // namespace platform
