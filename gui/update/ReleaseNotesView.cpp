#include "gui/update/ReleaseNotesView.h"

namespace tessamir {

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);
}

void ReleaseNotesView::showNotes(const std::string& notes, bool plainText) {
    if (shown_ && shown_->first == notes && shown_->second == plainText) return;
    shown_.emplace(notes, plainText);
    refused_ = 0;
    const QString text = QString::fromStdString(notes);
    if (plainText) setPlainText(text);
    else setHtml(text);
}

void ReleaseNotesView::clearNotes() {
    shown_.reset();
    clear();
}

QVariant ReleaseNotesView::loadResource(int, const QUrl&) {
    ++refused_;
    return {};
}

}  // namespace tessamir
