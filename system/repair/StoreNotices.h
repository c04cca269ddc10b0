#pragma once

#include <optional>
#include <string>

namespace tessamir {

// The defaults store's notices (a damaged file kept aside and a fresh one started) as a
// repair reports them: hostServices gives its store routeStoreNotice, and a repair holds a
// StoreNoticeCapture while it stores its snapshot, so that the notice reaches the repair's
// outcome and the front end shows it once, with the repair's result. A notice raised on a
// thread holding no capture is written to standard error as one line, as the store would.
void routeStoreNotice(const std::string& notice);

// Collects the notices routeStoreNotice receives on this thread while it exists.
class StoreNoticeCapture {
public:
    StoreNoticeCapture();
    ~StoreNoticeCapture();
    StoreNoticeCapture(const StoreNoticeCapture&) = delete;
    StoreNoticeCapture& operator=(const StoreNoticeCapture&) = delete;

    // The notices received so far, one a line; nothing when there were none.
    std::optional<std::string> take();

private:
    friend void routeStoreNotice(const std::string& notice);

    StoreNoticeCapture* outer_;
    std::optional<std::string> notices_;
};

}  // namespace tessamir
