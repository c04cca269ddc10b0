#pragma once

#include <QScrollArea>
#include <QStringList>

namespace tessamir {

class LinkButton;

// The Help tab: a static page about what Tessamir changes, four things worth knowing and
// two links to the maker's web site. No state; reads nothing from the system.
class HelpView : public QScrollArea {
    Q_OBJECT
public:
    explicit HelpView(QWidget* parent = nullptr);

    static const QStringList& bullets();
    LinkButton* productLink() const { return productLink_; }
    LinkButton* troubleshootingLink() const { return troubleshootingLink_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitPage();

    LinkButton* productLink_;
    LinkButton* troubleshootingLink_;
};

}  // namespace tessamir
