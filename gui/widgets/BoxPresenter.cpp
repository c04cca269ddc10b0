#include "gui/widgets/BoxPresenter.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "gui/widgets/QtText.h"

namespace tessamir {

BoxPresenter::BoxPresenter(QWidget* owner, std::function<std::optional<BoxRequest>()> next)
    : QObject(owner), owner_(owner), next_(std::move(next)) {}

BoxPresenter::~BoxPresenter() {
    if (!box_) return;
    QMessageBox* box = box_.data();
    QObject::disconnect(box, nullptr, this, nullptr);
    delete box;
}

void BoxPresenter::update() {
    if (scheduled_ || presenting_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        present();
    });
}

void BoxPresenter::present() {
    if (presenting_) return;
    std::optional<BoxRequest> request = next_();
    if (!request) return;
    presenting_ = true;
    auto answered = [this, then = std::move(request->answered)](QMessageBox::ButtonRole role) {
        box_.clear();
        presenting_ = false;
        if (then) then(role);
        update();  // the answer may leave another box due
    };
    QWidget* parent = owner_->window();
    box_ = MessageBox::open(parent, request->title, request->text, request->buttons, request->question, this,
                            std::move(answered));
}

BoxRequest errorAlert(const std::string& message, std::function<std::optional<std::string>()> current,
                      std::function<void()> dismiss) {
    BoxRequest request;
    request.title = QStringLiteral("Tessamir");
    request.text = visibleQtText(message);
    request.buttons = {{QStringLiteral("OK"), QMessageBox::RejectRole}};
    request.answered = [message, current = std::move(current), dismiss = std::move(dismiss)](QMessageBox::ButtonRole) {
        if (current() == message) dismiss();
    };
    return request;
}

BoxRequest applyWithoutUndoBox(const QString& question, std::function<void(bool apply)> answer) {
    BoxRequest request;
    request.title = question;
    // Applying without an undo destroys a way back: Return and Escape cancel.
    request.buttons = {{QStringLiteral("Apply"), QMessageBox::DestructiveRole},
                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    request.question = true;
    request.answered = [answer = std::move(answer)](QMessageBox::ButtonRole role) {
        if (answer) answer(role == QMessageBox::DestructiveRole);
    };
    return request;
}

}  // namespace tessamir
