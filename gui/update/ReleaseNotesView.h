#pragma once

#include <QTextBrowser>

#include <optional>
#include <string>
#include <utility>

namespace tessamir {

// Release notes the feed carries inline, as rich text in a scrolling area. Nothing they
// name is loaded (no image, no style sheet, no other page): the document gets no resource
// at all. A clicked link is only announced; its owner decides whether to open it.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);

    // Shows the notes; the same notes again keep their place in the scrolling area.
    void showNotes(const std::string& notes, bool plainText);
    void clearNotes();
    // How many resources the notes asked for (each was refused).
    int refusedResources() const { return refused_; }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    int refused_ = 0;
    std::optional<std::pair<std::string, bool>> shown_;
};

}  // namespace tessamir
