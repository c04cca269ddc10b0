#include "gui/repair/ReportView.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/repair/ClaimantTable.h"
#include "engine/text/ProductMessages.h"
#include "engine/text/ServingLine.h"
#include "engine/text/Verdict.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/WrappingLabel.h"
#include "gui/widgets/QtText.h"

namespace tessamir {
namespace {

// A verdict of hundreds of claimants is a long paragraph: it is laid out once per width.
QLabel* wrappingLabel(QWidget* parent, const QString& name) {
    auto* label = new WrappingLabel(QString(), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its height comes from the width it is given (the layout gives it that much), not from
    // its height at its preferred width: that would make the report taller than it is.
    return label;
}

void setLabel(QLabel* label, const QString& text, bool visible) {
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(visible);
}

}  // namespace

ReportView::ReportView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReportView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    fetchError_ = wrappingLabel(this, QStringLiteral("FetchError"));
    verdict_ = wrappingLabel(this, QStringLiteral("Verdict"));
    serving_ = wrappingLabel(this, QStringLiteral("ServingPreview"));
    noClaimants_ = wrappingLabel(this, QStringLiteral("NoClaimants"));
    noClaimants_->setText(qtText(kNoClaimantsTableLine));
    noClaimants_->setAccessibleName(noClaimants_->text());
    table_ = new ClaimantTable(this);

    layout->addWidget(fetchError_);
    layout->addWidget(verdict_);
    layout->addWidget(serving_);
    layout->addWidget(table_, 1);
    layout->addWidget(noClaimants_);
    layout->addStretch(0);
    applyColours();
}

void ReportView::showReport(const QLDiagnosisReport& report, const std::optional<std::string>& selectedID) {
    setLabel(fetchError_, report.fetchError ? visibleQtText(kInventoryFailedPrefix) + visibleQtText(*report.fetchError) : QString(),
             report.fetchError.has_value());
    setLabel(verdict_, visibleQtText(report.verdict), !report.verdict.empty());
    if (report.activeHandler) {
        const ServingLine line = servingLine(*report.activeHandler);
        servingEmphasised_ = line.emphasised;
        setLabel(serving_, visibleQtText(line.text), true);
    } else {
        setLabel(serving_, {}, false);
    }
    const bool any = !report.claimants.empty();
    table_->showClaimants(report.claimants, selectedID, report.typeTree, report.typeLevels, report.records);
    table_->setVisible(any);
    noClaimants_->setVisible(!any);
    // The stretch takes the height the table does not.
    static_cast<QVBoxLayout*>(layout())->setStretch(layout()->count() - 1, any ? 0 : 1);
    applyColours();
}

void ReportView::applyColours() {
    const QPalette& p = palette();
    style::setTextColor(fetchError_, style::red());
    const QFont servingFont =
        style::font(style::TextStyle::callout, servingEmphasised_ ? QFont::Medium : QFont::Normal);
    if (serving_->font() != servingFont) serving_->setFont(servingFont);
    style::setTextColor(serving_, servingEmphasised_ ? style::primary(p) : style::secondary(p));
    style::setTextColor(noClaimants_, style::secondary(p));
}

void ReportView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColours();
    QWidget::changeEvent(event);
}

}  // namespace tessamir
