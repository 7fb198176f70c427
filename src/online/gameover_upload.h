#pragma once
// The game-over overlay's score upload with its automatic retry. An upload outlives the overlay
// that started it: a rank answered after the overlay has closed is still recorded.
#include "core/loadsave.h"
#include "online/score_client.h"
#include "platform/ref.h"

namespace platform {
class Runtime;
}

namespace online {

/// What the overlay is told about its upload while it exists.
class UploadListener {
public:
    virtual ~UploadListener() = default;
    /// The automatic retry has just been sent.
    virtual void uploadRetried() = 0;
    /// The upload failed for good: no connection or time-out, after any automatic retry.
    virtual void uploadFailed() = 0;
    /// The transfer ended; the answer is the overlay's to read.
    virtual void uploadEnded(const ScoreAnswer& answer) = 0;
};

/// Sends `request` (a score upload). A failure is retried once after retryDelayMs when
/// `automaticRetry` is set, whether or not the overlay still exists. While `listener` lives it
/// hears how the upload goes; once it is gone, a rank other than 0 is recorded straight into the
/// options file (`recordRank` on the record as the file holds it then), so that what other
/// screens saved meanwhile stays.
void startScoreUpload(platform::Runtime& rt, const ScoreRequest& request, bool automaticRetry,
                      platform::Ref<UploadListener> listener);

/// An upload answered with a rank: one more upload and the rank as the last saved one.
void recordRank(core::OptionsRecord& record, int rank);

}  // namespace online
