#pragma once

// The drop zone: a dashed rounded panel that names the chosen file and offers "Choose File…".
// It takes file drags and hands the first dropped URL to the screen.

#include <QWidget>

#include "gui/widgets/ElidedLabel.h"

class QLabel;
class QPushButton;

namespace tessamir {

class RepairScreen;

class DropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kBorderWidth = 1.5;
    static constexpr qreal kDash = 5;  // points on, then as many off
    static constexpr int kIconSize = 28;

    explicit DropZone(RepairScreen& screen, QWidget* parent = nullptr);

    QPushButton* chooseFileButton() const { return choose_; }
    QLabel* titleLabel() const { return title_; }
    // The chosen file's full path, one line, cut in the middle.
    ElidedLabel* pathLabel() const { return path_; }

    // Follows the screen's file and drop highlight.
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void chooseFile();
    void renderIcon();

    RepairScreen& screen_;
    QLabel* icon_;
    QLabel* title_;
    ElidedLabel* path_;
    QPushButton* choose_;
};

}  // namespace tessamir
