#include "gui/help/HelpView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/widgets/LinkButton.h"
#include "gui/widgets/SiteLinks.h"
#include "gui/widgets/Style.h"

namespace tessamir {

namespace {

const QString kIntroductionBefore = QStringLiteral("Tessamir reads and changes the same ");
const QString kIntroductionCode = QStringLiteral("pluginkit");
const QString kIntroductionAfter = QStringLiteral(
    " registrations macOS uses to decide which extension handles the Spacebar preview for a file type. "
    "A few things worth knowing:");

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The introduction, with the tool's name in the code font: built as markup from escaped
// parts, so nothing of the text itself is read as markup.
QLabel* introduction(QWidget* parent) {
    const QString family = style::font(style::TextStyle::code).family().toHtmlEscaped();
    const QString html = kIntroductionBefore.toHtmlEscaped() + QStringLiteral("<span style=\"font-family: '") + family +
                         QStringLiteral("';\">") + kIntroductionCode.toHtmlEscaped() + QStringLiteral("</span>") +
                         kIntroductionAfter.toHtmlEscaped();
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setWordWrap(true);
    label->setFont(style::font(style::TextStyle::body));
    label->setAccessibleName(kIntroductionBefore + kIntroductionCode + kIntroductionAfter);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its height comes from its width; a rich-text label's own size hint is far too tall.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// "•" and the text beside it: continuation lines stay right of the bullet sign.
QWidget* bullet(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* sign = new QLabel(QStringLiteral("•"), row);
    sign->setFont(style::font(style::TextStyle::body));
    sign->setAccessibleName(QString());
    auto* body = wrappingLabel(text, row);
    body->setFont(style::font(style::TextStyle::body));
    layout->addWidget(sign, 0, Qt::AlignTop);
    layout->addWidget(body, 1, Qt::AlignTop);
    row->setAccessibleName(text);
    return row;
}

}  // namespace

const QStringList& HelpView::bullets() {
    static const QStringList texts = {
        QStringLiteral("Ignore is all-or-nothing per extension. macOS has no per-file-type preference API, so ignoring an "
                       "extension turns off its previews for every file type it supports, not just the one you're "
                       "diagnosing."),
        QStringLiteral("Tessamir doesn't silently disable anything. Every ignore is listed and confirmed before it's "
                       "applied, and the most recent repair can be undone with Undo last repair."),
        QStringLiteral("Tessamir may briefly flash a Quick Look preview window while probing which extension is actually "
                       "serving a file's preview. That's expected — Tessamir closes it automatically and does not bring "
                       "its own window forward over it."),
        QStringLiteral("Detection is best-effort. Absence of a detected process doesn't prove an extension is unused, and "
                       "the probe result can differ from Finder's Spacebar preview in rare edge cases."),
    };
    return texts;
}

HelpView::HelpView(std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QScrollArea(parent), workspace_(std::move(workspace)) {
    setMinimumSize(640, 480);
    // The page is sized here rather than by the scroll area, which would not let its wrapped
    // paragraphs take the height their width needs.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // only when the page does not fit
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Help"));
}

void HelpView::ensurePage() {
    if (widget()) return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("helpPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("About Tessamir"), page);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(style::font(style::TextStyle::title2, QFont::Bold));
    heading->setAccessibleName(heading->text());
    layout->addWidget(heading);

    layout->addWidget(introduction(page));

    auto* list = new QWidget(page);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    for (const QString& text : bullets()) listLayout->addWidget(bullet(text, list));
    layout->addWidget(list);

    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* linksHeading = new QLabel(QStringLiteral("Links"), page);
    linksHeading->setTextFormat(Qt::PlainText);
    linksHeading->setFont(style::font(style::TextStyle::headline));
    layout->addWidget(linksHeading);

    const QString host = QString::fromUtf8(kSiteHost.data(), static_cast<qsizetype>(kSiteHost.size()));
    productLink_ = new LinkButton(QStringLiteral("Tessamir on %1").arg(host),
                                  QUrl(QString::fromStdString(siteAddress("/ql/tessamir"))), workspace_, page);
    troubleshootingLink_ = new LinkButton(QStringLiteral("Ravelle Quick Look troubleshooting"),
                                          QUrl(QString::fromStdString(siteAddress("/ql/troubleshooting"))), workspace_,
                                          page);
    for (LinkButton* link : {productLink_, troubleshootingLink_}) {
        link->setFont(style::font(style::TextStyle::body));
        layout->addWidget(link);
    }
    layout->addStretch(1);

    setWidget(page);
}

void HelpView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitPage();
}

void HelpView::showEvent(QShowEvent* event) {
    ensurePage();
    QScrollArea::showEvent(event);
    fitPage();
}

void HelpView::fitPage() {
    QWidget* page = widget();
    if (!page) return;
    const int width = viewport()->width();
    page->resize(width, page->layout()->heightForWidth(width));
}

}  // namespace tessamir
