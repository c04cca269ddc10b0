#include "gui/shell/AboutBox.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/text/AboutText.h"
#include "gui/widgets/LinkButton.h"
#include "gui/widgets/QtText.h"
#include "gui/widgets/SiteLinks.h"
#include "gui/widgets/Style.h"
#include "platform/Version.h"

namespace tessamir {

namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* centred(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setAccessibleName(text);
    return label;
}

}  // namespace

AboutBox::AboutBox(std::shared_ptr<Workspace> workspace, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About ") + qt(abouttext::kName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(6);

    icon_ = new QLabel(this);
    constexpr int kIconSize = 64;
    icon_->setPixmap(style::icon(style::Icon::app).pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    icon_->setFixedSize(kIconSize, kIconSize);
    icon_->setAccessibleName(qt(abouttext::kName));
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    name_ = centred(qt(abouttext::kName), this);
    name_->setFont(style::font(style::TextStyle::headline));
    layout->addWidget(name_);
    version_ = centred(QString::fromStdString(abouttext::versionLine(TESSAMIR_VERSION)), this);
    layout->addWidget(version_);
    copyright_ = centred(qt(abouttext::kCopyright), this);
    copyright_->setFont(style::font(style::TextStyle::caption));
    layout->addWidget(copyright_);
    site_ = new LinkButton(qt(abouttext::kSiteLabel), QUrl(QString::fromStdString(siteAddress(abouttext::kSitePath))),
                           std::move(workspace), this);
    layout->addWidget(site_, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

#ifndef Q_OS_MACOS
bool showStandardAboutPanel() { return false; }
#endif

}  // namespace tessamir
