#pragma once

// The Repair screen's widget: the drop zone and the result area over the action bar. It
// renders its RepairScreen and forwards the user's input to it; it presents the Prefer sheet
// and the error alert while the state asks for them.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <optional>

#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairScreen.h"
#include "system/HostServices.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tessamir {

class BoxPresenter;
class DropZone;
class ReportView;
class StatusLine;

class RepairView : public QWidget {
    Q_OBJECT
public:
    RepairView(const Services& services, QWidget* parent = nullptr, RepairScreen::Timings timings = {});
    ~RepairView() override;  // a box still open closes unanswered, before the screen goes

    RepairScreen& screen() { return *screen_; }
    DropZone* dropZone() const { return dropZone_; }
    ReportView* reportView() const { return report_; }  // absent until shown or a report arrives
    // Scrolls the report when it needs more height than the area has (a long verdict).
    QScrollArea* reportScroll() const { return reportScroll_; }
    QWidget* resultArea() const;  // the page the result area shows now (the report view, not its scroll area)
    QWidget* progressPage() const { return progress_; }
    QLabel* placeholderLabel() const { return placeholder_; }
    PreferSheet* preferSheet() const { return sheet_; }  // while one is open

    QPushButton* preferButton() const { return prefer_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* copyButton() const { return copy_; }
    // The action bar's line saying what the running change does.
    StatusLine* changeStatus() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void render();
    void makeReportView();
    void presentSheet();

    RepairScreen* screen_;
    DropZone* dropZone_;
    QStackedWidget* result_;
    QScrollArea* reportScroll_ = nullptr;
    ReportView* report_ = nullptr;
    std::uint64_t shownReport_ = 0;  // the screen's report number the view shows
    std::optional<std::string> shownSelection_;
    bool reportAfterPaint_ = false;  // made once the view has been drawn
    QWidget* progress_;
    QLabel* placeholder_;
    QPushButton* prefer_;
    QPushButton* undo_;
    QPushButton* refresh_;
    QPushButton* settings_;
    QPushButton* copy_;
    StatusLine* status_;
    QPointer<PreferSheet> sheet_;
    BoxPresenter* alerts_;
};

}  // namespace tessamir
