#include "gui/extensions/ExtensionsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/text/ChangeText.h"
#include "gui/widgets/BoxPresenter.h"
#include "gui/extensions/ExtensionList.h"
#include "gui/extensions/ExtensionListModel.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/widgets/StatusLine.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/QtText.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/UnregisterText.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/text/ConfirmationText.h"
#include "system/HostServices.h"
#include "system/repair/RepairApplicator.h"

namespace tessamir {

namespace {

QWidget* loadingIndicator(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setAccessibleName(QStringLiteral("Loading…"));
    auto* label = new QLabel(QStringLiteral("Loading…"), page);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace

ExtensionsView::ExtensionsView(Services services, QWidget* parent)
    : QWidget(parent), screen_(std::move(services)) {
    setMinimumSize(640, 480);

    auto* title = new QLabel(QStringLiteral("Quick Look preview extensions"), this);
    title->setFont(style::font(style::TextStyle::headline));
    undo_ = new QPushButton(qtText(kUndoLastRepair), this);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    for (QPushButton* button : {undo_, refresh_}) {
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
    }
    auto* header = new QHBoxLayout;
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(undo_, 0, Qt::AlignVCenter);
    header->addWidget(refresh_, 0, Qt::AlignVCenter);

    body_ = new QStackedWidget(this);
    loadingPage_ = loadingIndicator(body_);
    emptyLine_ = new QLabel(QStringLiteral("No registered Quick Look preview extensions were found."), body_);
    emptyLine_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette dimmed = emptyLine_->palette();
    dimmed.setColor(QPalette::WindowText, style::secondary(palette()));
    emptyLine_->setPalette(dimmed);

    // The inset list: rows on the control background, inside a frame that scrolls.
    model_ = new ExtensionListModel(this);
    list_ = new ExtensionList(model_, body_);
    connect(list_, &ExtensionList::electionChosen, this, [this](const QLExtensionRecord& record, Election election) {
        if (election == Election::ignore) screen_.requestIgnore(record);
        else screen_.applyElection(record, election);
    });
    connect(list_, &ExtensionList::removeRegistrationChosen, &screen_, &ExtensionsScreen::requestUnregister);
    connect(list_, &ExtensionList::showInFinderChosen, &screen_, &ExtensionsScreen::showInFinder);
    connect(list_, &ExtensionList::copyChosen, &screen_, &ExtensionsScreen::copyToClipboard);

    body_->addWidget(loadingPage_);
    body_->addWidget(emptyLine_);
    body_->addWidget(list_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    // Under the header, the running change's line on a row of its own, the screen's full
    // width; its row is kept while it is silent, so that neither the header nor the list moves.
    status_ = new StatusLine(this);
    auto* top = new QVBoxLayout;
    top->setSpacing(4);
    top->addLayout(header);
    top->addWidget(status_);
    layout->addLayout(top);
    layout->addWidget(body_, 1);

    connect(undo_, &QPushButton::clicked, &screen_, &ExtensionsScreen::undoLastRepair);
    connect(refresh_, &QPushButton::clicked, &screen_, &ExtensionsScreen::reload);
    connect(&screen_, &ExtensionsScreen::changed, this, &ExtensionsView::render);
    boxes_ = new BoxPresenter(this, [this] { return nextBox(); });
    render();
}

ExtensionsView::~ExtensionsView() { delete boxes_; }

ExtensionsView::Body ExtensionsView::body() const {
    if (body_->currentWidget() == loadingPage_) return Body::loading;
    if (body_->currentWidget() == emptyLine_) return Body::empty;
    return Body::list;
}

std::vector<ExtensionRow*> ExtensionsView::rows() const { return list_->shownRows(); }

void ExtensionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Switching to the tab, or opening the window on it; not a window coming back from the Dock.
    if (!event->spontaneous()) {
        screen_.rereadUndo();  // another front end may have changed it
        if (!screen_.waitsForChange()) screen_.reload();
    }
}

void ExtensionsView::render() {
    undo_->setEnabled(screen_.canUndo());
    undo_->setToolTip(undoToolTip(screen_.undoSnapshot()));
    refresh_->setEnabled(screen_.canRefresh());
    list_->setEnabled(screen_.canChangeRows());  // every row's buttons wait for this screen's change
    status_->say(statusText(screen_.changeStep(), screen_.doneFeedback()));

    // A reload that changes a state or two redraws only those rows; a list that became
    // empty drops its rows.
    model_->setRecords(screen_.records());
    model_->setManaged(screen_.managedElections());
    if (screen_.records().empty())
        body_->setCurrentWidget(screen_.isLoading() ? loadingPage_ : static_cast<QWidget*>(emptyLine_));
    else
        body_->setCurrentWidget(list_);
    if (screen_.pendingIgnore() || screen_.pendingUnregister() || screen_.withoutUndoReason() || screen_.errorMessage())
        boxes_->update();
}

// The box the state asks for now: the Ignore confirmation, the removal's, whether to apply
// a change without its undo, then the alert.
std::optional<BoxRequest> ExtensionsView::nextBox() {
    const QList<MessageBox::Button> ignoreButtons = {{QStringLiteral("Ignore"), QMessageBox::DestructiveRole},
                                                     {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    ExtensionsScreen* screen = &screen_;
    if (const std::optional<QLExtensionRecord>& pending = screen_.pendingIgnore()) {
        return BoxRequest{visibleQtText(ignoreConfirmationTitle(pending->bundleID)),
                          visibleQtText(ignoreConfirmationMessage(pending->bundleID)), ignoreButtons, true,
                          [screen](QMessageBox::ButtonRole answer) {
                              if (answer == QMessageBox::DestructiveRole) screen->confirmIgnore();
                              else screen->cancelIgnore();
                          }};
    }
    if (const std::optional<QLExtensionRecord>& pending = screen_.pendingUnregister()) {
        return BoxRequest{
            visibleQtText(unregisterConfirmationTitle(pending->bundleID)),
            visibleQtText(unregisterConfirmationMessage(pending->bundleID, pending->path.value_or(std::string()))),
            {{QStringLiteral("Remove"), QMessageBox::DestructiveRole}, {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
            true, [screen](QMessageBox::ButtonRole answer) {
                if (answer == QMessageBox::DestructiveRole) screen->confirmUnregister();
                else screen->cancelUnregister();
            }};
    }
    if (const std::optional<std::string>& reason = screen_.withoutUndoReason())
        return applyWithoutUndoBox(visibleQtText(applyWithoutUndoQuestion(*reason)),
                                   [screen](bool apply) { screen->answerWithoutUndo(apply); });
    if (const std::optional<std::string>& message = screen_.errorMessage())
        return errorAlert(*message, [screen] { return screen->errorMessage(); }, [screen] { screen->dismissError(); });
    return std::nullopt;
}

}  // namespace tessamir
