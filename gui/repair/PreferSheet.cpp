#include "gui/repair/PreferSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"
#include "engine/policy/PolicyText.h"
#include "engine/text/ConfirmationText.h"
#include "engine/text/ExtensionName.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/WrappingLabel.h"
#include "gui/widgets/QtText.h"

namespace tessamir {
namespace {

// Long identifiers wrap inside themselves rather than widen the sheet.
QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new WrappingLabel(text, parent);
    l->setAccessibleName(text);
    return l;
}

void secondary(QLabel* l) { style::setTextColor(l, style::secondary(l->palette())); }

}  // namespace

QString chosenGoneText() { return QStringLiteral("The selected extension is no longer among this file's claimants."); }

PreferSheet::PreferSheet(std::optional<QLExtensionRecord> chosen, std::vector<QLExtensionRecord> peersToIgnore,
                         QWidget* parent, std::vector<std::string> kept, const std::set<std::string>& withCopies)
    : QDialog(parent) {
    // Under an extension's first line, in the caption font: its bundle ID below its app's
    // name, a copy's version and path.
    const auto caption = [&](const QLExtensionRecord& record, QWidget* in) -> QLabel* {
        const std::string text = identifierCaption(record, withCopies.count(record.bundleID) > 0);
        if (text.empty()) return nullptr;
        QLabel* l = label(visibleQtText(text), in);
        l->setFont(style::font(style::TextStyle::caption));
        secondary(l);
        return l;
    };
    setObjectName(QStringLiteral("PreferSheet"));
    setWindowTitle(QStringLiteral("Prefer"));
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(cancel_->text());
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &PreferSheet::cancelled);

    if (!chosen) {
        layout->addWidget(label(chosenGoneText(), this));
    } else {
        const std::string& id = chosen->bundleID;
        title_ = label(visibleQtText(preferConfirmationTitle(id)), this);
        title_->setFont(style::font(style::TextStyle::title3, QFont::Bold));
        layout->addWidget(title_);
        if (chosen->appName) {
            // The title names the bundle ID as specified; the app's name, and a copy's
            // version and path, stand under it.
            auto* name = new QVBoxLayout;
            name->setSpacing(2);
            QLabel* app = label(visibleQtText(*chosen->appName), this);
            app->setFont(style::font(style::TextStyle::body, QFont::Medium));
            name->addWidget(app);
            QLExtensionRecord copy = *chosen;  // the title names its bundle ID already
            copy.appName.reset();
            if (QLabel* detail = caption(copy, this)) name->addWidget(detail);
            layout->addLayout(name);
        }
        layout->addWidget(label(visibleQtText(preferConfirmationExplanation(id)), this));

        if (peersToIgnore.empty()) {
            QLabel* none = label(visibleQtText(kNoPeersToIgnore), this);
            secondary(none);
            layout->addWidget(none);
        } else {
            peers_ = new QScrollArea(this);
            peers_->setObjectName(QStringLiteral("Peers"));
            peers_->setAccessibleName(QStringLiteral("Extensions to ignore"));
            peers_->setWidgetResizable(true);
            peers_->setFrameShape(QFrame::NoFrame);
            peers_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            peers_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            peers_->setMaximumHeight(kPeersMaximumHeight);
            auto* list = new QWidget(peers_);
            auto* entries = new QVBoxLayout(list);
            entries->setContentsMargins(0, 0, 0, 0);
            entries->setSpacing(10);
            for (const QLExtensionRecord& peer : peersToIgnore) {
                auto* entry = new QVBoxLayout;
                entry->setSpacing(2);
                QLabel* id = label(visibleQtText(peer.appName ? *peer.appName : peer.bundleID), list);
                id->setFont(style::font(style::TextStyle::body, QFont::Medium));
                entry->addWidget(id);
                if (QLabel* detail = caption(peer, list)) entry->addWidget(detail);
                if (const auto note = sideEffectNote(peer.bundleID)) {
                    QLabel* n = label(visibleQtText(*note), list);
                    n->setFont(style::font(style::TextStyle::callout));
                    secondary(n);
                    entry->addWidget(n);
                }
                entries->addLayout(entry);
            }
            entries->addStretch(1);
            peers_->setWidget(list);
            layout->addWidget(peers_);
        }

        // What the organisation manages stays as it is, and the sheet says so.
        for (const std::string& identifier : kept) {
            QLabel* entry = label(visibleQtText(identifier) + QStringLiteral(" ") + visibleQtText(kKeptManagedText), this);
            entry->setFont(style::font(style::TextStyle::callout));
            secondary(entry);
            layout->addWidget(entry);
            kept_.push_back(entry);
        }

        QLabel* warning = label(visibleQtText(kIgnoreIsAllOrNothing), this);
        warning->setFont(style::font(style::TextStyle::footnote));
        secondary(warning);
        layout->addWidget(warning);

        confirm_ = new QPushButton(QStringLiteral("Confirm"), this);
        confirm_->setAccessibleName(confirm_->text());
        confirm_->setDefault(true);  // Return presses it
        connect(confirm_, &QPushButton::clicked, this, &PreferSheet::confirmed);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    if (confirm_) buttons->addWidget(confirm_);
    layout->addLayout(buttons);

    resize(kIdealWidth, sizeHint().height());
}

void PreferSheet::reject() { emit cancelled(); }

// Return reaches the default button first; a dialog-level accept means the same.
void PreferSheet::accept() {
    if (confirm_) emit confirmed();
}

void PreferSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitPeersArea();
}

void PreferSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitPeersArea();
}

// As tall as its entries at the sheet's width, never taller than the limit.
void PreferSheet::fitPeersArea() {
    if (!peers_ || !peers_->widget()) return;
    QWidget* list = peers_->widget();
    const int listWidth = peers_->viewport()->width() > 0 ? peers_->viewport()->width() : kIdealWidth - 40;
    const int content = list->hasHeightForWidth() ? list->heightForWidth(listWidth) : list->sizeHint().height();
    const int height = std::min(content, kPeersMaximumHeight);
    if (peers_->height() == height && peers_->minimumHeight() == height) return;
    peers_->setFixedHeight(height);
    layout()->activate();
    resize(width(), layout()->totalHeightForWidth(width()));
}

}  // namespace tessamir
