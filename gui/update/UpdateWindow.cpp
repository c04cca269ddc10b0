#include "gui/update/UpdateWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/widgets/Platform.h"
#include "gui/update/ReleaseNotesView.h"
#include "gui/widgets/LinkButton.h"
#include "gui/widgets/QtText.h"

namespace tessamir {

namespace {

constexpr int kWidth = 460;
constexpr int kMargin = 20;
constexpr int kNotesHeight = 180;

QPushButton* makeButton(const char* label, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(label), parent);
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    return button;
}

QLabel* makeText(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

UpdateWindow::UpdateWindow(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults,
                           std::shared_ptr<SerialWorker> store, std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QDialog(parent),
      controller_(new UpdateController(std::move(options), std::move(defaults), std::move(store), std::move(workspace),
                                       this)) {
    build();
}

UpdateWindow::UpdateWindow(UpdateController& controller, QWidget* parent) : QDialog(parent), controller_(&controller) {
    build();
}

void UpdateWindow::build() {
    setWindowTitle(QString::fromUtf8(updatetext::kWindowTitle));
    setFixedWidth(kWidth);

    heading_ = makeText(this);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading_->setFont(headingFont);

    message_ = makeText(this);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    notice_ = makeText(this);
    QFont noticeFont = notice_->font();
    noticeFont.setBold(true);
    notice_->setFont(noticeFont);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QString::fromUtf8(updatetext::kProgress));

    // The link opens through the component, which knows the item's address.
    releaseNotes_ = new LinkButton(QString::fromUtf8(updatetext::kReleaseNotes), QUrl(), nullptr, this);

    inlineNotes_ = new ReleaseNotesView(this);
    inlineNotes_->setAccessibleName(QString::fromUtf8(updatetext::kReleaseNotesArea));
    inlineNotes_->setFixedHeight(kNotesHeight);

    automatic_ = new QCheckBox(QString::fromUtf8(updatetext::kAutomaticChecks), this);
    problem_ = makeText(this);

    cancel_ = makeButton(updatetext::kCancel, this);
    ok_ = makeButton(updatetext::kOK, this);
    skip_ = makeButton(updatetext::kSkip, this);
    later_ = makeButton(updatetext::kLater, this);
    download_ = makeButton(updatetext::kDownload, this);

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
    layout->addWidget(notice_);
    layout->addWidget(progress_);
    layout->addWidget(releaseNotes_);
    layout->addWidget(inlineNotes_);
    layout->addWidget(automatic_);
    layout->addWidget(problem_);
    layout->addLayout(buttons);

    UpdateController& c = *controller_;
    connect(cancel_, &QPushButton::clicked, this, [&c] { c.cancelCheck(); });
    connect(ok_, &QPushButton::clicked, this, [&c] { c.dismiss(); });
    connect(skip_, &QPushButton::clicked, this, [&c] { c.skipThisVersion(); });
    connect(later_, &QPushButton::clicked, this, [&c] { c.remindMeLater(); });
    connect(download_, &QPushButton::clicked, this, [&c] { c.download(); });
    connect(releaseNotes_, &QAbstractButton::clicked, this, [&c] { c.openReleaseNotes(); });
    connect(inlineNotes_, &QTextBrowser::anchorClicked, this, [&c](const QUrl& url) { c.openNotesLink(url); });
    connect(automatic_, &QCheckBox::toggled, this, [&c](bool on) { c.setAutomaticChecks(on); });
    connect(controller_, &UpdateController::changed, this, &UpdateWindow::render);
    connect(controller_, &UpdateController::windowRequested, this, &UpdateWindow::bringForward);
    render();
}

QPushButton* UpdateWindow::button(const QString& label) const {
    for (QPushButton* b : {cancel_, ok_, skip_, later_, download_})
        if (b->text() == label) return b;
    return nullptr;
}

void UpdateWindow::reject() { controller_->dismiss(); }

void UpdateWindow::bringForward() {
    show();
    if (!desktop::canRaiseWindows()) return;
    raise();
    activateWindow();
}

void UpdateWindow::render() {
    using Phase = UpdateController::Phase;
    const UpdateStatus& status = controller_->status();
    const UpdateWindowText text = updateWindowText(status);
    heading_->setText(qtText(text.heading));
    message_->setText(qtText(text.message));
    notice_->setText(qtText(text.notice));
    notice_->setVisible(!text.notice.empty());

    const bool checking = status.phase == Phase::checking || status.phase == Phase::idle;
    const bool available = status.phase == Phase::updateAvailable && status.available;
    const bool linkedNotes = available && !status.available->releaseNotesLink.empty();
    const bool inlineNotes = available && status.available->hasInlineNotes();
    releaseNotes_->setUrl(linkedNotes ? QUrl(qtText(status.available->releaseNotesLink)) : QUrl());
    releaseNotes_->setVisible(linkedNotes);
    if (inlineNotes) inlineNotes_->showNotes(status.available->notes, status.available->notesArePlainText);
    else inlineNotes_->clearNotes();
    inlineNotes_->setVisible(inlineNotes);

    progress_->setVisible(checking);
    cancel_->setVisible(checking);
    ok_->setVisible(status.phase == Phase::upToDate || status.phase == Phase::failed);
    skip_->setVisible(available);
    later_->setVisible(available);
    download_->setVisible(available);
    (available ? download_ : ok_)->setDefault(true);
    const QSignalBlocker quiet(automatic_);
    automatic_->setChecked(controller_->automaticChecks());
    const std::string& problem = controller_->settingsProblem();
    problem_->setText(problem.empty() ? QString() : qtText(updateSettingsProblemText(problem)));
    problem_->setVisible(!problem.empty());
    // Wrapped text needs the height its width gives it; the window follows its content.
    const int textWidth = kWidth - 2 * kMargin;
    for (QLabel* label : {heading_, message_, notice_, problem_})
        label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(textWidth));
    adjustSize();
    if (!controller_->windowOpen()) hide();
}

}  // namespace tessamir
