#include "gui/shell/DesktopWorkspace.h"
#include "system/HostServices.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessamir {

bool DesktopWorkspace::openURL(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (address.isValid() && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return QDesktopServices::openUrl(address);
    return host_ && host_->openURL(url);
}

bool DesktopWorkspace::launchApplication(const std::string& name) { return host_ && host_->launchApplication(name); }

Services withDesktopLinks(Services services) {
    services.workspace = std::make_shared<DesktopWorkspace>(std::move(services.workspace));
    return services;
}

}  // namespace tessamir
