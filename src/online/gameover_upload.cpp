/*
 * Sends a score and brings the answer to the listener, or straight into the options file when the
 * listener is gone. An upload keeps itself alive through the callbacks waiting on it. Both the
 * overlay and the late path use recordRank, so they write the same fields.
 */
#include "online/gameover_upload.h"

#include "core/options.h"
#include "platform/runtime.h"

#include <memory>

namespace online {

namespace {

// Must be made with std::make_shared before send runs, because shared_from_this throws without an
// owning pointer.
struct Upload : std::enable_shared_from_this<Upload> {
    platform::Ref<platform::Runtime> runtime;
    ScoreRequest request;
    bool retryLeft = false;
    platform::Ref<UploadListener> listener;

    void send(platform::Runtime& rt) {
        sendRequest(rt, request,
                    [self = shared_from_this()](const ScoreAnswer& a) { self->onAnswer(a); });
    }

    void onAnswer(const ScoreAnswer& answer) {
        platform::Runtime* rt = runtime.get();
        if (!rt) return;
        if (answer.kind == ScoreAnswer::Kind::Failed && retryLeft) {
            // Cleared before the retry is scheduled, so a second failure goes on to the listener.
            retryLeft = false;
            // The runtime's own timer: the retry goes out even when the overlay has closed.
            rt->timers().after(retryDelayMs, [self = shared_from_this()] {
                platform::Runtime* r = self->runtime.get();
                if (!r) return;
                self->send(*r);
                if (UploadListener* l = self->listener.get()) l->uploadRetried();
            });
            return;
        }
        if (UploadListener* l = listener.get()) {
            if (answer.kind == ScoreAnswer::Kind::Failed) {
                l->uploadFailed();
            } else {
                l->uploadEnded(answer);
            }
            return;
        }
        recordLate(*rt, answer);
    }

    static void recordLate(platform::Runtime& rt, const ScoreAnswer& answer) {
        if (answer.kind != ScoreAnswer::Kind::Body) return;
        const auto rank = readWholeNumber(answer.body);
        // A rank of 0 means unranked and is not saved, as in showRank.
        if (!rank || *rank == 0) return;
        // Read afresh from the file, so changes saved since the overlay closed are kept.
        auto record = core::loadData(rt.files(), core::optionsFileName);
        if (!record) return;  // no record to add to; a new one would lose the player's account
        recordRank(*record, *rank);
        core::saveData(rt.files(), *record, core::optionsFileName);
    }
};

}  // namespace

void startScoreUpload(platform::Runtime& rt, const ScoreRequest& request, bool automaticRetry,
                      platform::Ref<UploadListener> listener) {
    auto upload = std::make_shared<Upload>();
    upload->runtime = rt.ref();
    upload->request = request;
    upload->retryLeft = automaticRetry;
    upload->listener = std::move(listener);
    upload->send(rt);
}

// Changes the record only in memory; the caller must save it.
void recordRank(core::OptionsRecord& record, int rank) {
    record.set("uploads", record.getNumber("uploads") + 1);
    record.set("lastSavedWorldRank", rank);
}

}  // namespace online
