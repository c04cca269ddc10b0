#include "system/repair/StoreNotices.h"

#include <cstdio>
#include <utility>

namespace tessamir {
namespace {

thread_local StoreNoticeCapture* activeCapture = nullptr;

}  // namespace

StoreNoticeCapture::StoreNoticeCapture() : outer_(activeCapture) { activeCapture = this; }

StoreNoticeCapture::~StoreNoticeCapture() {
    activeCapture = outer_;
    // A notice nobody took is still shown.
    if (notices_) {
        if (outer_) {
            routeStoreNotice(*notices_);
        } else {
            std::fprintf(stderr, "%s\n", notices_->c_str());
            std::fflush(stderr);
        }
    }
}

std::optional<std::string> StoreNoticeCapture::take() { return std::exchange(notices_, std::nullopt); }

void routeStoreNotice(const std::string& notice) {
    if (StoreNoticeCapture* capture = activeCapture) {
        if (capture->notices_)
            *capture->notices_ += "\n" + notice;
        else
            capture->notices_ = notice;
        return;
    }
    std::fprintf(stderr, "%s\n", notice.c_str());
    std::fflush(stderr);
}

}  // namespace tessamir
