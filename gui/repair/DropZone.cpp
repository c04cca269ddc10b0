#include "gui/repair/DropZone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/repair/RepairScreen.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/QtText.h"

namespace tessamir {
namespace {

bool carriesFileUrls(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

QString shownFileName(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? path : name;
}

DropZone::DropZone(RepairScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    setObjectName(QStringLiteral("DropZone"));
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Drop zone"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);

    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setAccessibleName(QStringLiteral("Document"));
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    // The second child: the file's name over its path, or the invitation.
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    title_ = new ElidedLabel(this, Elision::fileName);
    title_->setFont(style::font(style::TextStyle::headline));
    title_->setAlignment(Qt::AlignCenter);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    path_ = new ElidedLabel(this);
    path_->setAlignment(Qt::AlignCenter);
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    path_->setFont(style::font(style::TextStyle::caption));
    names->addWidget(title_);
    names->addWidget(path_);
    layout->addLayout(names);

    choose_ = new QPushButton(QStringLiteral("Choose File…"), this);
    choose_->setAccessibleName(choose_->text());
    choose_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, &DropZone::chooseFile);
    layout->addWidget(choose_, 0, Qt::AlignHCenter);

    renderIcon();
    render();
}

void DropZone::render() {
    const std::optional<std::string>& file = screen_.fileURL();
    if (file) {
        const QString path = visibleQtText(*file);
        title_->setText(shownFileName(path));
        path_->setText(path);
        path_->setVisible(true);
        setAccessibleDescription(path);
    } else {
        title_->setText(QStringLiteral("Drop a file here"));
        path_->setText({});
        path_->setVisible(false);
        setAccessibleDescription({});
    }
    choose_->setEnabled(screen_.canTakeFile());  // not while a change of this screen runs
    title_->setAccessibleName(title_->text());
    path_->setAccessibleName(path_->text());
    QPalette p = path_->palette();
    p.setColor(QPalette::WindowText, style::secondary(palette()));
    path_->setPalette(p);
    update();
}

void DropZone::renderIcon() {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = style::icon(style::Icon::dropDocument).pixmap(QSize(kIconSize, kIconSize), ratio);
    // Tinted to the secondary colour of the current palette, light or dark.
    QPainter tint(&pixmap);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pixmap.rect(), style::secondary(palette()));
    tint.end();
    icon_->setPixmap(pixmap);
    icon_->setFixedSize(kIconSize, kIconSize);
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool targeted = screen_.isDropTargeted();
    // Stroked inside the edge: the pen's centre line runs half a width in.
    const QRectF shape = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, targeted ? style::withOpacity(style::accent(palette()), 0.15)
                                    : style::controlBackground(palette()));
    strokeInSmallFills(painter, path,
                       borderPen(targeted ? style::accent(palette()) : style::withOpacity(style::secondary(palette()), 0.30)));
}

// The raster engine hands a fill of more than about 96 spans (rows of pixels) to its thread
// pool; a dash of the border covers a few dozen pixels at most, so a handful of dashes go
// into each fill.
void DropZone::strokeInSmallFills(QPainter& painter, const QPainterPath& path, const QPen& pen) {
    constexpr qreal kPixelsPerFill = 90;
    QPainterPathStroker stroker(pen);
    const QPainterPath outline = stroker.createStroke(path);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    QPainterPath batch;
    batch.setFillRule(Qt::WindingFill);
    qreal pixels = 0;
    for (const QPolygonF& dash : outline.toSubpathPolygons()) {
        const QRectF box = dash.boundingRect();
        const qreal covered = (std::ceil(box.width()) + 2) * (std::ceil(box.height()) + 2);
        if (pixels > 0 && pixels + covered > kPixelsPerFill) {
            painter.drawPath(batch);
            batch.clear();
            pixels = 0;
        }
        batch.addPolygon(dash);
        batch.closeSubpath();
        pixels += covered;
    }
    if (!batch.isEmpty()) painter.drawPath(batch);
    painter.restore();
}

QPen DropZone::borderPen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidthF(kBorderWidth);
    // Square or round ends would add half the width to each dash, taking it from the gap.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({kDash / kBorderWidth, kDash / kBorderWidth});  // in units of the pen's width
    return pen;
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesFileUrls(event->mimeData()) || !screen_.canTakeFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    screen_.setDropTargeted(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFileUrls(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    screen_.setDropTargeted(false);
    event->accept();
}

void DropZone::dropEvent(QDropEvent* event) {
    screen_.setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>{};
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first item counts; a folder is taken like a file.
    const QUrl& first = urls.front();
    const QString path = first.isLocalFile() ? first.toLocalFile() : QString();
    if (path.isEmpty()) return;  // it yielded no file: nothing happens
    screen_.takeFile(path.toStdString());
}

void DropZone::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        renderIcon();
        render();
    }
    QWidget::changeEvent(event);
}

void DropZone::chooseFile() {
    FileDialog::openFile(window(), QStringLiteral("Choose a File to Diagnose"), QStringLiteral("Diagnose"), this,
                         [this](const std::optional<QString>& chosen) {
                             if (!chosen || chosen->isEmpty()) return;
                             screen_.takeFile(chosen->toStdString());
                         });
}

}  // namespace tessamir
