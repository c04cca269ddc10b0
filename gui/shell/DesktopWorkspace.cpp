#include "gui/shell/DesktopWorkspace.h"
#include "system/HostServices.h"

#include "gui/widgets/Platform.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessamir {

bool DesktopWorkspace::openURL(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) return host_ && host_->openURL(url);
    const QString scheme = address.scheme();
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return QDesktopServices::openUrl(address);
    // A folder ("Show in Finder"): on macOS the host's workspace reveals it in Finder; the
    // other desktops open it in their file manager.
    if (!desktop::kIsMac && scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return QDesktopServices::openUrl(address);
    return host_ && host_->openURL(url);
}

bool DesktopWorkspace::launchApplication(const std::string& name) { return host_ && host_->launchApplication(name); }

Services withDesktopLinks(Services services) {
    services.workspace = std::make_shared<DesktopWorkspace>(std::move(services.workspace));
    return services;
}

}  // namespace tessamir
