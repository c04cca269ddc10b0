// The standard About panel of macOS, with the facts the About box shows elsewhere.

#import <AppKit/AppKit.h>

#include "engine/text/AboutText.h"
#include "gui/shell/AboutBox.h"
#include "gui/widgets/SiteLinks.h"
#include "platform/Version.h"

namespace tessamir {

namespace {
NSString* ns(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}
}  // namespace

bool showStandardAboutPanel() {
    const std::string site = siteAddress(abouttext::kSitePath);
    NSAttributedString* credits = [[NSAttributedString alloc]
        initWithString:ns(abouttext::kSiteLabel)
            attributes:@{NSLinkAttributeName : [NSURL URLWithString:ns(site)]}];
    [NSApp orderFrontStandardAboutPanelWithOptions:@{
        NSAboutPanelOptionApplicationName : ns(abouttext::kName),
        NSAboutPanelOptionApplicationVersion : ns(TESSAMIR_VERSION),
        @"Copyright" : ns(abouttext::kCopyright),
        NSAboutPanelOptionCredits : credits,
    }];
    return true;
}

}  // namespace tessamir
