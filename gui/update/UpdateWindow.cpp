#include "gui/update/UpdateWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/widgets/LinkButton.h"
#include "gui/update/UpdateController.h"

namespace tessamir {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kWidth = 460;
constexpr int kMargin = 20;

QPushButton* makeButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setAccessibleName(label);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

UpdateWindow::UpdateWindow(UpdateController& controller) : QDialog(nullptr), controller_(controller) {
    setWindowTitle(QStringLiteral("Software Update"));
    setFixedWidth(kWidth);

    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading_->setFont(headingFont);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setWordWrap(true);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Checking for updates"));

    releaseNotes_ = new LinkButton(QStringLiteral("Release Notes"), QUrl(), this);

    automatic_ = new QCheckBox(QStringLiteral("Check for updates automatically every day"), this);

    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);

    cancel_ = makeButton(QStringLiteral("Cancel"), this);
    ok_ = makeButton(QStringLiteral("OK"), this);
    skip_ = makeButton(QStringLiteral("Skip This Version"), this);
    later_ = makeButton(QStringLiteral("Remind Me Later"), this);
    download_ = makeButton(QStringLiteral("Download"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(download_);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(12);
    layout->addWidget(heading_);
    layout->addWidget(message_);
    layout->addWidget(progress_);
    layout->addWidget(releaseNotes_);
    layout->addWidget(automatic_);
    layout->addWidget(problem_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] { controller_.cancelCheck(); });
    connect(ok_, &QPushButton::clicked, this, [this] { controller_.dismiss(); });
    connect(skip_, &QPushButton::clicked, this, [this] { controller_.skipThisVersion(); });
    connect(later_, &QPushButton::clicked, this, [this] { controller_.remindMeLater(); });
    connect(download_, &QPushButton::clicked, this, [this] { controller_.download(); });
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { controller_.setAutomaticChecks(on); });
    connect(&controller_, &UpdateController::changed, this, &UpdateWindow::render);
    render();
}

QPushButton* UpdateWindow::button(const QString& label) const {
    for (QPushButton* b : {cancel_, ok_, skip_, later_, download_})
        if (b->text() == label) return b;
    return nullptr;
}

void UpdateWindow::reject() { controller_.dismiss(); }

void UpdateWindow::render() {
    using Phase = UpdateController::Phase;
    const Phase phase = controller_.phase();
    const QString current = qs(controller_.currentVersion());
    switch (phase) {
        case Phase::idle:
        case Phase::checking:
            heading_->setText(QStringLiteral("Checking for updates…"));
            message_->setText(QStringLiteral("Looking for a newer version of Tessamir."));
            break;
        case Phase::upToDate:
            heading_->setText(QStringLiteral("You're up to date"));
            message_->setText(QStringLiteral("Tessamir %1 is the newest version available.").arg(current));
            break;
        case Phase::updateAvailable: {
            const AppcastItem& item = *controller_.availableItem();
            heading_->setText(QStringLiteral("A new version of Tessamir is available"));
            message_->setText(QStringLiteral("Tessamir %1 is now available — you have %2. Would you like to download it now?")
                                  .arg(qs(item.displayVersion()), current));
            releaseNotes_->setUrl(QUrl(qs(item.releaseNotesLink)));
            break;
        }
        case Phase::failed:
            heading_->setText(QStringLiteral("Update error"));
            message_->setText(QStringLiteral("Couldn't check for updates: %1").arg(qs(controller_.failureReason())));
            break;
    }
    const bool available = phase == Phase::updateAvailable;
    progress_->setVisible(phase == Phase::checking || phase == Phase::idle);
    releaseNotes_->setVisible(available && !controller_.availableItem()->releaseNotesLink.empty());
    cancel_->setVisible(phase == Phase::checking || phase == Phase::idle);
    ok_->setVisible(phase == Phase::upToDate || phase == Phase::failed);
    skip_->setVisible(available);
    later_->setVisible(available);
    download_->setVisible(available);
    (available ? download_ : ok_)->setDefault(true);
    const QSignalBlocker quiet(automatic_);
    automatic_->setChecked(controller_.automaticChecks());
    const std::string& problem = controller_.settingsProblem();
    problem_->setText(problem.empty() ? QString() : QStringLiteral("Couldn't save the update settings: %1").arg(qs(problem)));
    problem_->setVisible(!problem.empty());
    // Wrapped text needs the height its width gives it; the window follows its content.
    const int textWidth = kWidth - 2 * kMargin;
    problem_->setMinimumHeight(problem.empty() ? 0 : problem_->heightForWidth(textWidth));
    heading_->setMinimumHeight(heading_->heightForWidth(textWidth));
    message_->setMinimumHeight(message_->heightForWidth(textWidth));
    adjustSize();
}

}  // namespace tessamir
