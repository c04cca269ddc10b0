#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tessamir {

class LinkButton;
class UpdateController;

// The update component's own window: shows the controller's phase and forwards the
// user's answer. One per application, owned by the controller.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateWindow(UpdateController& controller);

    // For tests and screenshots.
    QLabel* heading() const { return heading_; }
    QLabel* message() const { return message_; }
    LinkButton* releaseNotes() const { return releaseNotes_; }
    QPushButton* button(const QString& label) const;
    QCheckBox* automaticChecks() const { return automatic_; }
    QLabel* settingsProblem() const { return problem_; }

    // Escape and the window's close button: the same as leaving the answer for later.
    void reject() override;

private:
    void render();

    UpdateController& controller_;
    QLabel* heading_;
    QLabel* message_;
    QProgressBar* progress_;
    LinkButton* releaseNotes_;
    QCheckBox* automatic_;
    QLabel* problem_;
    QPushButton* cancel_;
    QPushButton* ok_;
    QPushButton* skip_;
    QPushButton* later_;
    QPushButton* download_;
};

}  // namespace tessamir
