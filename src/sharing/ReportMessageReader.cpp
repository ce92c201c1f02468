/*
 * Streams the whole mail through read, which copies from one buffer of prepared bytes and calls
 * refill when that is used up. The stages run in order from head through attachment to tail, and
 * the attachment stage repeats until the report ends.
 */
#include "sharing/ReportMessageReader.h"

#include <algorithm>
#include <array>

namespace ds {

namespace {

// 1024 lines of the attachment per piece.
constexpr std::size_t kPieceBytes = 57 * 1024;

} // namespace

// size_ is worked out from the members, since the parameters have been moved from; this relies on
// report_ and frame_ being declared before it.
ReportMessageReader::ReportMessageReader(ReportFile report, ReportMessageFrame frame)
    : report_(std::move(report)), frame_(std::move(frame)),
      size_(frame_.head.size() + Base64LineEncoder::encodedSize(report_.size()) +
            frame_.tail.size()) {}

void ReportMessageReader::refill() {
    pending_.clear();
    pendingAt_ = 0;
    switch (stage_) {
    case Stage::Head:
        pending_.swap(frame_.head);
        stage_ = Stage::Attachment;
        break;
    case Stage::Attachment: {
        std::array<char, kPieceBytes> piece;
        const std::size_t n = report_.read(piece.data(), piece.size());
        encoder_.add(std::string_view(piece.data(), n), pending_);
        // A piece that is not full marks the end. A report that fills its last piece exactly needs
        // one more read, which gives 0 bytes.
        if (n < piece.size()) {
            encoder_.finish(pending_);
            stage_ = Stage::Tail;
        }
        break;
    }
    case Stage::Tail:
        pending_.swap(frame_.tail);
        stage_ = Stage::Done;
        break;
    case Stage::Done:
        break;
    }
}

std::size_t ReportMessageReader::read(char* buffer, std::size_t capacity) {
    std::size_t filled = 0;
    while (filled < capacity) {
        if (pendingAt_ == pending_.size()) {
            if (stage_ == Stage::Done)
                break;
            refill();
            continue;
        }
        const std::size_t n = std::min(capacity - filled, pending_.size() - pendingAt_);
        std::copy_n(pending_.data() + pendingAt_, n, buffer + filled);
        pendingAt_ += n;
        filled += n;
    }
    return filled;
}

} // namespace ds
