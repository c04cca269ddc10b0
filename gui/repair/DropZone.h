#pragma once

// The drop zone: a dashed rounded panel that names the chosen file and offers "Choose File…".
// It takes file drags and hands the first dropped URL to the screen.

#include <QPen>
#include <QWidget>

#include "gui/widgets/ElidedLabel.h"

class QLabel;
class QPainter;
class QPainterPath;
class QPushButton;

namespace tessamir {

class RepairScreen;

// The name the drop zone shows for a path: its last component, a folder's too when the path
// ends in "/"; the path itself when it has no name (the root).
QString shownFileName(const QString& path);

class DropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kBorderWidth = 1.5;
    static constexpr qreal kDash = 5;  // points on, then as many off
    static constexpr int kIconSize = 28;

    explicit DropZone(RepairScreen& screen, QWidget* parent = nullptr);

    QPushButton* chooseFileButton() const { return choose_; }
    // The invitation, or the chosen file's name, cut in the middle keeping its extension.
    ElidedLabel* titleLabel() const { return title_; }
    // The chosen file's full path, one line, cut in the middle.
    ElidedLabel* pathLabel() const { return path_; }

    // Follows the screen's file and drop highlight.
    void render();

    // The border's pen: dashes exactly kDash on and kDash off, since a dash has flat ends.
    static QPen borderPen(const QColor& colour);
    // Strokes path with pen as a few small fills, each too small for the raster engine to
    // share out among its thread pool: one fill of the whole dashed outline would start that
    // pool's threads for a few microseconds of work.
    static void strokeInSmallFills(QPainter& painter, const QPainterPath& path, const QPen& pen);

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
    ElidedLabel* title_;
    ElidedLabel* path_;
    QPushButton* choose_;
};

}  // namespace tessamir
