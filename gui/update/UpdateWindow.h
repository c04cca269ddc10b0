#pragma once

#include <QDialog>

#include <memory>

#include "gui/update/UpdateController.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tessamir {

class LinkButton;
class ReleaseNotesView;

// The update component's own window: shows the component's state, forwarding the user's
// answer. One per application; shown when the state asks for it.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    // With a component of its own.
    UpdateWindow(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, std::shared_ptr<SerialWorker> store,
                 std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);
    // For a component that outlives it (the application's, made before any window needs it).
    explicit UpdateWindow(UpdateController& controller, QWidget* parent = nullptr);

    UpdateController& controller() { return *controller_; }

    // For tests and screenshots.
    QLabel* heading() const { return heading_; }
    QLabel* message() const { return message_; }
    QLabel* notice() const { return notice_; }
    LinkButton* releaseNotes() const { return releaseNotes_; }
    ReleaseNotesView* inlineNotes() const { return inlineNotes_; }
    QPushButton* button(const QString& label) const;
    QCheckBox* automaticChecks() const { return automatic_; }
    QLabel* settingsProblem() const { return problem_; }

    // Escape and the window's close button: the same as leaving the answer for later.
    void reject() override;
    // Shown, and raised where the system lets a program raise its windows.
    void bringForward();

private:
    void build();
    void render();

    UpdateController* controller_;
    QLabel* heading_;
    QLabel* message_;
    QLabel* notice_;
    QProgressBar* progress_;
    LinkButton* releaseNotes_;
    ReleaseNotesView* inlineNotes_;
    QCheckBox* automatic_;
    QLabel* problem_;
    QPushButton* cancel_;
    QPushButton* ok_;
    QPushButton* skip_;
    QPushButton* later_;
    QPushButton* download_;
};

}  // namespace tessamir
