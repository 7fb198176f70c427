#include "online/score_client.h"

#include "platform/files.h"
#include "platform/runtime.h"

namespace online {

platform::RequestId sendRequest(platform::Runtime& rt, const ScoreRequest& request,
                                std::function<void(const ScoreAnswer&)> done) {
    rt.files().remove(request.answerFile);
    // The HTTP service may hold the callback past the runtime's end only to drop it; the file
    // is read through the runtime while it lives.
    auto runtime = rt.ref();
    return rt.http().get(request.url(), request.answerFile, request.timeoutMs,
                         [runtime, file = request.answerFile,
                          done = std::move(done)](const platform::HttpResult& result) {
                             platform::Runtime* r = runtime.get();
                             if (!r) return;
                             ScoreAnswer answer;
                             answer.file = r->files().path(file);
                             if (result.isError) {
                                 answer.error = result.error;
                             } else if (auto body = r->files().read(file)) {
                                 answer.kind = ScoreAnswer::Kind::Body;
                                 answer.body = std::move(*body);
                             } else {
                                 answer.kind = ScoreAnswer::Kind::NoFile;
                             }
                             done(answer);
                         });
}

}  // namespace online
