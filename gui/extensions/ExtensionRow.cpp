#include "gui/extensions/ExtensionRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/QtText.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/policy/PolicyText.h"
#include "engine/text/RowActions.h"

#include <algorithm>

namespace tessamir {

namespace {

constexpr int kGlyphBoxWidth = 16;

QPushButton* smallButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setAccessibleName(label);
    button->setAttribute(Qt::WA_MacSmallSize);
    button->setFont(style::font(style::TextStyle::footnote));
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}


// Text drawn in colour, whichever foreground role the list's background gives the widget.
void tint(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A row is one item of the list for assistive technology, named by its bundle ID; its
// buttons are its children. Its menu and every item the menu offers are its actions too.
class AccessibleRow : public QAccessibleWidget {
public:
    explicit AccessibleRow(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        names << showMenuAction();
        for (QAction* action : row()->offeredActions()) names << action->text();
        return names;
    }

    void doAction(const QString& name) override {
        ExtensionRow* r = row();
        if (name == showMenuAction()) return r->openContextMenu();
        for (QAction* action : r->offeredActions())
            if (name == action->text()) return action->trigger();
        QAccessibleWidget::doAction(name);
    }

private:
    ExtensionRow* row() const { return static_cast<ExtensionRow*>(widget()); }
};

QAccessibleInterface* rowFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tessamir::ExtensionRow") && object && object->isWidgetType())
        return new AccessibleRow(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

ExtensionRow::ExtensionRow(QWidget* parent) : QWidget(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(&rowFactory);
        return true;
    }();
    (void)accessible;
    glyph_ = new QLabel(this);
    glyph_->setFixedWidth(kGlyphBoxWidth);
    glyph_->setAlignment(Qt::AlignCenter);
    glyph_->setFont(style::font(style::TextStyle::body, QFont::Bold));

    bundle_ = new ElidedLabel(this);
    bundle_->setFont(style::font(style::TextStyle::body, QFont::Medium));
    bundle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    const QFont caption = style::font(style::TextStyle::caption);
    identifier_ = new ElidedLabel(this);
    identifier_->setFont(caption);
    identifier_->setVisible(false);
    version_ = new QLabel(this);
    version_->setTextFormat(Qt::PlainText);
    version_->setFont(caption);
    path_ = new ElidedLabel(this);
    path_->setFont(caption);
    // One line high with or without text, so that every row has the same height.
    version_->setMinimumHeight(QFontMetrics(caption).height());
    // The Repair screen's warning, in its font and colour, at the end of the detail line:
    // every row keeps one height, so the list can place rows it has not made.
    stale_ = new QLabel(qtText(kStalePathWarning), this);
    stale_->setTextFormat(Qt::PlainText);
    stale_->setFont(style::font(style::TextStyle::smallestCaption));
    stale_->setAccessibleName(stale_->text());
    stale_->setFixedHeight(QFontMetrics(caption).height());  // no taller than the line it joins
    stale_->hide();

    managedCaption_ = new QLabel(visibleQtText(kManagedCaption), this);
    managedCaption_->setTextFormat(Qt::PlainText);
    managedCaption_->setFont(style::font(style::TextStyle::caption, QFont::Medium));
    managedCaption_->hide();

    auto* detail = new QHBoxLayout;
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(6);
    detail->addWidget(identifier_);
    detail->addWidget(version_);
    detail->addWidget(managedCaption_);
    detail->addWidget(path_, 1);
    detail->addWidget(stale_);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(bundle_);
    text->addLayout(detail);

    use_ = smallButton(QStringLiteral("Use"), this);
    default_ = smallButton(QStringLiteral("Default"), this);
    ignore_ = smallButton(QStringLiteral("Ignore"), this);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    buttons->addWidget(use_);
    buttons->addWidget(default_);
    buttons->addWidget(ignore_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(glyph_, 0, Qt::AlignVCenter);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);

    menu_ = new QMenu(this);
    showInFinder_ = menu_->addAction(qtText(kShowInFinder));
    copyBundleIdentifier_ = menu_->addAction(qtText(kCopyBundleIdentifier));
    copyPath_ = menu_->addAction(qtText(kCopyPath));
    menu_->addSeparator();
    removeRegistration_ = menu_->addAction(qtText(kRemoveRegistration));
    const auto offered = [this](QAction* action) {
        const std::vector<QAction*> all = offeredActions();
        return std::find(all.begin(), all.end(), action) != all.end();
    };
    connect(showInFinder_, &QAction::triggered, this, [this, offered] {
        if (offered(showInFinder_)) emit showInFinderChosen(record_);
    });
    connect(copyBundleIdentifier_, &QAction::triggered, this, [this, offered] {
        if (offered(copyBundleIdentifier_)) emit copyChosen(record_.bundleID);
    });
    connect(copyPath_, &QAction::triggered, this, [this, offered] {
        if (offered(copyPath_)) emit copyChosen(*record_.path);
    });
    connect(removeRegistration_, &QAction::triggered, this, [this, offered] {
        if (offered(removeRegistration_)) emit removeRegistrationChosen(record_);
    });
    recolour();

    connect(use_, &QPushButton::clicked, this, [this] { emit electionChosen(record_, Election::use); });
    connect(default_, &QPushButton::clicked, this, [this] { emit electionChosen(record_, Election::byDefault); });
    connect(ignore_, &QPushButton::clicked, this, [this] { emit electionChosen(record_, Election::ignore); });
}

void ExtensionRow::setRecord(const QLExtensionRecord& record, const std::optional<std::string>& supersededNote,
                             std::optional<Election> managed) {
    const QString note = supersededNote ? visibleQtText(*supersededNote) : QString();
    if (shown_ && record == record_ && note == glyph_->toolTip() && managed == managed_) return;
    shown_ = true;
    record_ = record;
    managed_ = managed;
    const QString bundleID = visibleQtText(record.bundleID);
    glyph_->setText(style::stateGlyph(record.state));
    glyph_->setAccessibleName(style::stateWord(record.state));
    glyph_->setToolTip(note);
    glyph_->setAccessibleDescription(note);
    // The name a Mac user knows first; the bundle ID stays the row's accessible name.
    const QString appName = record.appName ? visibleQtText(*record.appName) : QString();
    bundle_->setText(record.appName ? appName : bundleID);
    identifier_->setText(record.appName ? bundleID : QString());
    identifier_->setVisible(record.appName.has_value());
    version_->setText(record.version ? visibleQtText(*record.version) : QString());
    // Without a version the path starts where the version would, with no gap before it.
    version_->setVisible(record.version && !record.version->empty());
    // The detail line stays even when empty, so that every row has the same height.
    path_->setText(record.path ? visibleQtText(*record.path) : QString());
    stale_->setVisible(hasStalePath(record));
    tint(glyph_, style::stateColor(record.state, palette()));
    // Only what the row offers is in its menu.
    const std::vector<QAction*> offered = offeredActions();
    for (QAction* action : {showInFinder_, copyBundleIdentifier_, copyPath_, removeRegistration_})
        action->setVisible(std::find(offered.begin(), offered.end(), action) != offered.end());

    // The organisation keeps a managed election: the buttons say why they are off.
    const bool superseded = record.state == QLRegistrationState::superseded;
    const bool free = !superseded && !managed;
    use_->setEnabled(free && record.state != QLRegistrationState::enabled);
    default_->setEnabled(free && record.state != QLRegistrationState::unmarked);
    ignore_->setEnabled(free && record.state != QLRegistrationState::ignored);
    const QString reason = managed ? visibleQtText(managedReasonText(*managed)) : QString();
    for (QPushButton* button : {use_, default_, ignore_}) {
        button->setToolTip(reason);
        button->setAccessibleDescription(reason);
    }
    managedCaption_->setVisible(managed.has_value());
    managedCaption_->setToolTip(reason);

    setAccessibleName(bundleID);
    QStringList description;
    if (record.appName) description << appName;
    description << style::stateWord(record.state);
    if (record.version) description << visibleQtText(*record.version);
    if (record.path) description << visibleQtText(*record.path);
    if (hasStalePath(record)) description << stale_->text();
    if (!note.isEmpty()) description << note;
    if (managed) description << visibleQtText(kManagedCaption) << reason;
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    QStringList tip;
    if (record.appName) tip << appName << bundleID;
    if (record.appName && record.path) tip << visibleQtText(*record.path);
    setToolTip(tip.join(QLatin1Char('\n')));
}

}  // namespace tessamir

namespace tessamir {

std::vector<QWidget*> ExtensionRow::tabStops() const { return {use_, default_, ignore_}; }

bool ExtensionRow::offersRegistrationActions() const { return shown_ && offersRemoval(record_); }

std::vector<QAction*> ExtensionRow::offeredActions() const {
    if (!shown_) return {};
    std::vector<QAction*> offered;
    const bool hasPath = record_.path && !record_.path->empty();
    if (hasPath) offered.push_back(showInFinder_);
    offered.push_back(copyBundleIdentifier_);
    if (hasPath) offered.push_back(copyPath_);
    if (offersRegistrationActions()) offered.push_back(removeRegistration_);
    return offered;
}

// Colours follow the palette: a theme switched to dark recolours the row.
void ExtensionRow::recolour() {
    tint(glyph_, style::stateColor(record_.state, palette()));
    tint(version_, style::secondary(palette()));
    tint(path_, style::secondary(palette()));
    tint(identifier_, style::secondary(palette()));
    tint(stale_, style::warning(palette()));
    tint(managedCaption_, style::secondary(palette()));
}

void ExtensionRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) recolour();
}

void ExtensionRow::openContextMenu(std::optional<QPoint> globalPos) {
    if (offeredActions().empty()) return;
    // popup, not exec: the menu never runs an event loop of its own.
    menu_->popup(globalPos.value_or(bundle_->mapToGlobal(QPoint(0, bundle_->height()))));
}

void ExtensionRow::contextMenuEvent(QContextMenuEvent* event) {
    if (offeredActions().empty()) return QWidget::contextMenuEvent(event);
    openContextMenu(event->reason() == QContextMenuEvent::Mouse ? std::optional<QPoint>(event->globalPos()) : std::nullopt);
    event->accept();
}

// The buttons pass on keys they do not use: the menu key, or Shift+F10, opens the menu from
// whichever of them has the focus.
void ExtensionRow::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey || offeredActions().empty()) return QWidget::keyPressEvent(event);
    openContextMenu();
    event->accept();
}

}  // namespace tessamir
