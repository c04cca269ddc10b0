#pragma once

#include <QWidget>

#include <vector>

namespace tessamir {

// Rows of one height stacked top to bottom, placed by hand: adding the thousandth row costs
// what adding the first did, where a box layout would measure every row again.
class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(QWidget* parent = nullptr);

    void append(QWidget* row);
    // Deletes the last rows until count remain.
    void truncate(std::size_t count);
    std::size_t count() const { return rows_.size(); }
    QWidget* row(std::size_t index) const { return rows_[index]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight() const;
    void place(std::size_t index);

    std::vector<QWidget*> rows_;
    mutable int rowHeight_ = 0;
};

}  // namespace tessamir
