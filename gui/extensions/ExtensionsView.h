#pragma once

#include <QWidget>

#include <vector>

#include "gui/extensions/ExtensionsScreen.h"
#include "gui/widgets/BoxPresenter.h"
#include "system/HostServices.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tessamir {

class ExtensionList;
class ExtensionListModel;
class ExtensionRow;
class StatusLine;

// The Extensions tab: renders its ExtensionsScreen (header, body, rows) and forwards the
// buttons and the rows' menus; the Ignore and Remove registration confirmations and the
// error alert open one at a time through its BoxPresenter.
// Every showing of the tab starts a reload.
class ExtensionsView : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionsView(Services services, QWidget* parent = nullptr);
    ~ExtensionsView() override;  // a box still open closes unanswered, before the screen goes

    ExtensionsScreen& screen() { return screen_; }

    // For tests, screenshots and the benchmark.
    QPushButton* undoButton() const { return undo_; }
    QPushButton* refreshButton() const { return refresh_; }
    // The header's line saying what the running change does.
    StatusLine* changeStatus() const { return status_; }
    ExtensionList* rowList() const { return list_; }
    enum class Body { loading, empty, list };
    Body body() const;
    QLabel* emptyLabel() const { return emptyLine_; }
    // The rows on screen, in listing order: the list makes widgets for those alone.
    std::vector<ExtensionRow*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    std::optional<BoxRequest> nextBox();

    ExtensionsScreen screen_;
    QPushButton* undo_;
    QPushButton* refresh_;
    StatusLine* status_;
    QStackedWidget* body_;
    QWidget* loadingPage_;
    QLabel* emptyLine_;
    ExtensionListModel* model_;
    ExtensionList* list_;
    BoxPresenter* boxes_;
};

}  // namespace tessamir
