#pragma once

// One diagnosis on screen: the inventory error, the verdict, the serving-preview line, and
// the claimant table (or the line saying nothing claims the file).

#include <QWidget>

#include <optional>
#include <string>

#include "engine/DiagnosisReport.h"

class QLabel;

namespace tessamir {

class ClaimantTable;

class ReportView : public QWidget {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    void showReport(const QLDiagnosisReport& report, const std::optional<std::string>& selectedID);

    QLabel* fetchErrorLabel() const { return fetchError_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* servingLabel() const { return serving_; }
    QLabel* noClaimantsLabel() const { return noClaimants_; }
    ClaimantTable* table() const { return table_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* fetchError_;
    QLabel* verdict_;
    QLabel* serving_;
    QLabel* noClaimants_;
    ClaimantTable* table_;
    bool servingEmphasised_ = false;
};

}  // namespace tessamir
