#include "gui/repair/RepairView.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/repair/ClaimantTable.h"
#include "gui/widgets/BoxPresenter.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/ReportView.h"
#include "engine/text/ChangeText.h"
#include "engine/text/ExtensionName.h"
#include "gui/widgets/StatusLine.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/QtText.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "system/HostServices.h"
#include "system/repair/RepairMessages.h"

namespace tessamir {
namespace {

QPushButton* barButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

RepairView::RepairView(const Services& services, QWidget* parent, RepairScreen::Timings timings)
    : QWidget(parent), screen_(new RepairScreen(services, timings, this)) {
    setObjectName(QStringLiteral("RepairView"));
    setMinimumSize(640, 480);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The content region: drop zone over the result area.
    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 20, 20, 20);
    contentLayout->setSpacing(16);
    dropZone_ = new DropZone(*screen_, content);
    contentLayout->addWidget(dropZone_);

    result_ = new QStackedWidget(content);
    progress_ = new QWidget(result_);
    progress_->setObjectName(QStringLiteral("Diagnosing"));
    {
        auto* centred = new QVBoxLayout(progress_);
        centred->addStretch(1);
        auto* bar = new QProgressBar(progress_);
        bar->setRange(0, 0);  // indeterminate
        bar->setTextVisible(false);
        bar->setMaximumWidth(200);
        bar->setAccessibleName(QStringLiteral("Diagnosing…"));
        auto* label = new QLabel(QStringLiteral("Diagnosing…"), progress_);
        label->setAccessibleName(label->text());
        centred->addWidget(bar, 0, Qt::AlignHCenter);
        centred->addWidget(label, 0, Qt::AlignHCenter);
        centred->addStretch(1);
    }
    placeholder_ = new QLabel(
        QStringLiteral("Drop a file above (or choose one) to see which Quick Look extensions can preview it."), result_);
    placeholder_->setObjectName(QStringLiteral("Placeholder"));
    placeholder_->setAccessibleName(placeholder_->text());
    placeholder_->setWordWrap(true);
    placeholder_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    style::setTextColor(placeholder_, style::secondary(palette()));
    result_->addWidget(progress_);
    result_->addWidget(placeholder_);
    contentLayout->addWidget(result_, 1);
    stack->addWidget(content, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    // The action bar keeps its height; a small window shrinks the content region instead.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ActionBar"));
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Above the buttons, the running change's line on a row of its own, the bar's full
    // width; its row is kept while it is silent, so that the buttons never move.
    auto* barLines = new QVBoxLayout(bar);
    barLines->setContentsMargins(20, 8, 20, 12);
    barLines->setSpacing(6);
    status_ = new StatusLine(bar);
    barLines->addWidget(status_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    barLines->addLayout(row);
    prefer_ = barButton(QStringLiteral("Prefer this handler…"), bar);
    undo_ = barButton(qtText(kUndoLastRepair), bar);
    refresh_ = barButton(QStringLiteral("Refresh"), bar);
    settings_ = barButton(QStringLiteral("Open System Settings…"), bar);
    copy_ = barButton(QStringLiteral("Copy report"), bar);
    row->addWidget(prefer_);
    row->addWidget(undo_);
    row->addWidget(refresh_);
    row->addStretch(1);
    row->addWidget(settings_);
    row->addWidget(copy_);
    stack->addWidget(bar);

    connect(prefer_, &QPushButton::clicked, screen_, &RepairScreen::requestPrefer);
    connect(undo_, &QPushButton::clicked, screen_, &RepairScreen::undoLastRepair);
    connect(refresh_, &QPushButton::clicked, screen_, &RepairScreen::refresh);
    connect(settings_, &QPushButton::clicked, screen_, &RepairScreen::openSystemSettings);
    connect(copy_, &QPushButton::clicked, screen_, &RepairScreen::copyReport);
    connect(screen_, &RepairScreen::changed, this, &RepairView::render);
    alerts_ = new BoxPresenter(this, [screen = screen_]() -> std::optional<BoxRequest> {
        if (const std::optional<std::string>& reason = screen->withoutUndoReason())
            return applyWithoutUndoBox(visibleQtText(applyWithoutUndoQuestion(*reason)),
                                       [screen](bool apply) { screen->answerWithoutUndo(apply); });
        const std::optional<std::string>& message = screen->errorMessage();
        if (!message) return std::nullopt;
        return errorAlert(*message, [screen] { return screen->errorMessage(); }, [screen] { screen->dismissError(); });
    });

    // Tab order follows the layout: drop zone, (report, table,) then the bar from left to right.
    setTabOrder(dropZone_->chooseFileButton(), prefer_);
    setTabOrder(prefer_, undo_);
    setTabOrder(undo_, refresh_);
    setTabOrder(refresh_, settings_);
    setTabOrder(settings_, copy_);

    render();
}

RepairView::~RepairView() { delete alerts_; }

QWidget* RepairView::resultArea() const {
    QWidget* shown = result_->currentWidget();
    return shown && shown == reportScroll_ ? report_ : shown;
}

// Made right after the view is first drawn (or when a report needs it first): the window
// appears sooner, and the first report does not wait for the table to be built.
void RepairView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) screen_->rereadUndo();  // another front end may have changed it
    if (!report_) reportAfterPaint_ = true;
}

bool RepairView::event(QEvent* event) {
    if (event->type() == QEvent::Paint && reportAfterPaint_) {
        reportAfterPaint_ = false;
        // On an idle turn after this paint, once what it posted is done with.
        QMetaObject::invokeMethod(this, [this] {
            QTimer::singleShot(0, this, [this] { if (!report_) makeReportView(); });
        }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void RepairView::makeReportView() {
    // The verdict of many claimants can need more height than the window has: the report
    // scrolls, its verdict whole and its table at least at its minimum height.
    reportScroll_ = new QScrollArea(result_);
    reportScroll_->setObjectName(QStringLiteral("ReportScroll"));
    reportScroll_->setFrameShape(QFrame::NoFrame);
    reportScroll_->setWidgetResizable(true);
    reportScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A stop of its own, before the table: the keyboard scrolls a verdict taller than the area.
    reportScroll_->setFocusPolicy(Qt::StrongFocus);
    reportScroll_->setAccessibleName(QStringLiteral("Diagnosis"));
    // No frame of its own, but one in the accent colour while it has the keyboard focus, so
    // that a keyboard user sees where Page Down goes. The border is always there, clear when
    // unfocused, so that focus does not move the report.
    reportScroll_->setStyleSheet(QStringLiteral(
        "QScrollArea#ReportScroll { border: 2px solid transparent; }"
        "QScrollArea#ReportScroll:focus { border: 2px solid palette(highlight); }"));
    report_ = new ReportView;
    reportScroll_->setWidget(report_);
    // At the size it will show at: laid out first at a new widget's size, a long verdict
    // would be broken into lines for a width it never has.
    report_->resize(result_->size());
    result_->insertWidget(0, reportScroll_);
    connect(report_->table(), &ClaimantTable::selectionChangedByUser, screen_, &RepairScreen::selectClaimant);
    setTabOrder(dropZone_->chooseFileButton(), reportScroll_);
    setTabOrder(reportScroll_, report_->table());
    setTabOrder(report_->table(), prefer_);
}

void RepairView::render() {
    const RepairScreen& s = *screen_;
    dropZone_->render();
    if (s.report()) {
        if (!report_) makeReportView();
        // Shown before it is filled: the report's lines are then broken at the width they
        // show at, not first at the width a hidden view last had.
        result_->setCurrentWidget(reportScroll_);
        // A render that changes neither the report nor its selection (a change's step, a
        // timer's end) leaves the laid-out report, and every window's layouts, alone.
        if (shownReport_ != s.reportNumber() || shownSelection_ != s.selectedClaimantID()) {
            report_->showReport(*s.report(), s.selectedClaimantID());
            shownReport_ = s.reportNumber();
            shownSelection_ = s.selectedClaimantID();
            // Laid out now, as a view that was just shown would be: the scroll area sizes the
            // report (and shows its bar) before anything else draws.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    } else if (s.isDiagnosing()) {
        result_->setCurrentWidget(progress_);
    } else {
        result_->setCurrentWidget(placeholder_);
    }

    prefer_->setEnabled(s.canPrefer());
    undo_->setEnabled(s.canUndo());
    undo_->setToolTip(undoToolTip(s.undoSnapshot()));
    refresh_->setEnabled(s.canRefresh());
    copy_->setEnabled(s.canCopyReport());
    const QString copyText = s.copiedFeedback() ? QStringLiteral("Copied!") : QStringLiteral("Copy report");
    copy_->setText(copyText);
    copy_->setAccessibleName(copyText);
    // After a change: what it did, then what a managed policy kept as it was.
    QString status = statusText(s.changeStep(), s.doneFeedback());
    if (!s.changeStep() && s.keptNotice())
        status = status.isEmpty() ? visibleQtText(*s.keptNotice()) : status + QLatin1Char(' ') + visibleQtText(*s.keptNotice());
    status_->say(status);

    // The claimant went away under an open sheet (a diagnosis replaced the report): the sheet
    // now says so and offers only "Cancel".
    if (s.showPreferSheet() && sheet_ && sheet_->confirmButton() && !s.selectedClaimant()) {
        PreferSheet* stale = sheet_;
        sheet_.clear();
        stale->hide();
        stale->deleteLater();
    }
    if (s.showPreferSheet() && !sheet_) presentSheet();
    if (!s.showPreferSheet() && sheet_) {
        PreferSheet* closing = sheet_;
        sheet_.clear();
        closing->hide();
        closing->deleteLater();
    }
    // Shown from the event loop, never inside the action that set the message; one box per
    // message, however often the screen changes under it.
    if (s.errorMessage() || s.withoutUndoReason()) alerts_->update();
}

void RepairView::presentSheet() {
    // Built from the state at the moment it shows; the claimant is captured for Confirm.
    const std::optional<QLClaimant> chosen = screen_->selectedClaimant();
    ManagedPrefer plan = chosen ? screen_->preferPlanFor(*chosen) : ManagedPrefer{};
    std::vector<QLExtensionRecord> claiming;
    if (const auto& report = screen_->report())
        for (const QLClaimant& claimant : report->claimants) claiming.push_back(claimant.record);
    auto* sheet = new PreferSheet(chosen ? std::optional(chosen->record) : std::nullopt,
                                  std::move(plan.plan.peersToIgnore), window(), std::move(plan.kept),
                                  identifiersWithCopies(claiming));
    sheet_ = sheet;
    connect(sheet, &PreferSheet::cancelled, screen_, &RepairScreen::cancelPrefer);
    if (chosen)
        connect(sheet, &PreferSheet::confirmed, screen_, [screen = screen_, claimant = *chosen] {
            screen->confirmPrefer(claimant);
        });
    sheet->open();  // window-modal, returns at once
}

}  // namespace tessamir
