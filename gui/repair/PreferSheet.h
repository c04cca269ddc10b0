#pragma once

// The confirmation before a Prefer repair: who is elected, who is ignored (with their notes),
// the all-or-nothing warning, "Cancel" and "Confirm". It changes nothing and never closes
// itself: it reports the choice and its presenter closes it.

#include <QDialog>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Inventory.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tessamir {

class PreferSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kIdealWidth = 460;
    static constexpr int kMaximumWidth = 520;
    static constexpr int kPeersMaximumHeight = 220;

    // chosen absent: the selected extension is gone; the sheet says so and offers "Cancel" only.
    // kept: the identifiers whose managed election the Prefer leaves alone, each listed with
    // kKeptManagedText. Each extension shows its app's name over its bundle ID; one whose
    // identifier is in withCopies (several copies are listed) shows its version and path too.
    PreferSheet(std::optional<QLExtensionRecord> chosen, std::vector<QLExtensionRecord> peersToIgnore,
                QWidget* parent = nullptr, std::vector<std::string> kept = {},
                const std::set<std::string>& withCopies = {});

    QPushButton* confirmButton() const { return confirm_; }  // absent when the extension is gone
    QPushButton* cancelButton() const { return cancel_; }
    QScrollArea* peersArea() const { return peers_; }       // absent without peers
    // One label per kept identifier, in order: the identifier and kKeptManagedText.
    const std::vector<QLabel*>& keptLabels() const { return kept_; }
    QLabel* titleLabel() const { return title_; }

    // Escape answers "Cancel" without closing.
    void reject() override;
    void accept() override;

signals:
    void confirmed();
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPeersArea();

    QLabel* title_ = nullptr;
    QScrollArea* peers_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QLabel*> kept_;
};

// "The selected extension is no longer among this file's claimants."
QString chosenGoneText();

}  // namespace tessamir
