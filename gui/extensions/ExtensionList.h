#pragma once

// The Extensions list: a view of an ExtensionListModel in which only the rows on screen are
// widgets. A few ExtensionRow widgets are kept and given the records that scroll into
// sight, so that a list of 10,000 registrations builds, paints and closes like one of ten.
// Each shown row keeps all a row offers (its buttons, menu, accessible element); Tab and
// Shift+Tab go through every row's buttons in listing order, scrolling the next row in.

#include <QAbstractScrollArea>

#include <string>
#include <vector>

#include "engine/Election.h"
#include "engine/Inventory.h"

namespace tessamir {

class ExtensionListModel;
class ExtensionRow;

class ExtensionList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ExtensionList(ExtensionListModel* model, QWidget* parent = nullptr);

    ExtensionListModel* model() const { return model_; }
    // The rows that are widgets now, top to bottom: those on screen.
    std::vector<ExtensionRow*> shownRows() const;
    // Scrolls the row into sight (the least distance) and returns its widget.
    ExtensionRow* showRow(int row);
    // The listing row a shown row's widget stands for, or -1.
    int rowOf(const ExtensionRow* widget) const;

signals:
    void electionChosen(const tessamir::QLExtensionRecord& record, tessamir::Election election);
    void removeRegistrationChosen(const tessamir::QLExtensionRecord& record);
    void showInFinderChosen(const tessamir::QLExtensionRecord& record);
    void copyChosen(const std::string& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Slot {
        ExtensionRow* widget = nullptr;
        int row = -1;  // -1: not showing a record
    };

    ExtensionRow* makeRow();
    int rowHeight();
    void updateScrollRange();
    // Gives each row in sight its widget, record and place; hides the others.
    void placeRows();
    const Slot* slotOf(const QWidget* widget) const;
    void focusChanged(QWidget* now);

    ExtensionListModel* model_;
    std::vector<Slot> slots_;  // a row r is shown by slots_[r % slots_.size()]
    int rowHeight_ = 0;
};

}  // namespace tessamir
