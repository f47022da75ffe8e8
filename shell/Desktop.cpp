/*
 * Gives the program's windows common keyboard and screen behaviour through one event filter
 * installed on the application. Enter clicks the focused push button or, in the program's own item
 * views, acts as a double-click on the current row. F10 and Alt with a letter open the main
 * window's menus, with letters of both keyboard layouts matching Russian captions. Item views lose
 * Tab walking between cells when polished. When a window is shown, the program's own dialogs get
 * their tab chain ordered once from a reading-order walk of their layouts, and every top-level
 * window is wrapped, scrolled, resized or moved to fit the screen.
 */
#include "shell/Desktop.h"

#include <algorithm>
#include <map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTranslator>

namespace zul {

namespace {

// A title bar and borders, assumed while the window system has given none yet.
constexpr QSize kUsualFrame{8, 32};

// Return and the keypad's Enter both count; the keypad flag is the only modifier allowed, so
// Shift+Enter or Ctrl+Enter pass through.
bool IsEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The widget a key event is meant for: the focus widget, or the window when
// nothing has the focus (the filter sees the event again on each parent).
bool IsKeyTarget(QObject* watched) {
    // The filter sits on the application, so it sees one key event once for each object the event
    // propagates through; answering only for the focus widget keeps it from acting twice.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    QWidget* focus = QApplication::focusWidget();
    return focus ? w == focus : w->isWindow();
}

// A window of the program's own (not one of Qt's dialogs).
bool IsOwnWindow(const QWidget* w) { return QByteArray(w->metaObject()->className()).startsWith("zul::"); }

// The Russian layout's letter on the key of a Latin letter.
QChar RussianLetterOnKey(int key) {
    // The two strings pair up by position, Latin key codes being upper-case ASCII: key F is at 15
    // and gives А. Keys outside ASCII, and ASCII keys not listed, give a null letter.
    static const QString latin = QStringLiteral("QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.");
    static const QString russian = QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ");
    const int at = key < 0x80 ? latin.indexOf(QChar(key)) : -1;
    return at < 0 ? QChar() : russian[at];
}

// Opens the top-level menu of the main window whose caption begins with `letter`
// (an item without a menu is chosen); F10 (a null letter) opens the first.
bool OpenMenu(QMainWindow* window, QChar letter) {
    // Only a visible QMenuBar serves; a main window with another menu widget or a hidden bar opens
    // nothing.
    QMenuBar* bar = window->menuWidget() ? qobject_cast<QMenuBar*>(window->menuWidget()) : nullptr;
    if (!bar || !bar->isVisible()) return false;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator()) continue;
        const QString caption = a->text().trimmed();
        // Captions are matched on their first character after trimming, ignoring case; the first
        // visible, enabled match wins.
        if (!letter.isNull() && (caption.isEmpty() || caption[0].toUpper() != letter.toUpper())) continue;
        // An item with a menu is made active, which opens its menu; one without a menu is
        // triggered at once.
        if (a->menu()) bar->setActiveAction(a);
        else a->trigger();
        return true;
    }
    return false;
}

bool MenuKey(QObject* watched, QKeyEvent* key) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* window = w ? qobject_cast<QMainWindow*>(w->window()) : nullptr;
    if (!window || !IsKeyTarget(watched)) return false;
    // F10 must come with no modifier at all; the letter handling below needs exactly Alt.
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) return OpenMenu(window, QChar());
    if (key->modifiers() != Qt::AltModifier) return false;
    // The letter is tried in turn from the Russian mapping of a Latin key, so Alt+F with the Latin
    // layout matches a caption starting with А, then from the event's text, then from a key code
    // in Unicode's Cyrillic block.
    QChar letter = RussianLetterOnKey(key->key());
    if (letter.isNull() && !key->text().isEmpty()) letter = key->text()[0];
    if (letter.isNull() && key->key() >= 0x400 && key->key() < 0x500) letter = QChar(key->key());
    return !letter.isNull() && OpenMenu(window, letter);
}

// Read-only line, spin, rich-text and plain-text boxes; every other widget, combo boxes included,
// counts as writable.
bool IsReadOnlyBox(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->isReadOnly();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->isReadOnly();
    return false;
}

void Collect(QLayout* layout, QList<QWidget*>& out);

// Windows are skipped as separate tab chains; radio buttons are taken even with no focus, so
// OrderTabs can give their groups a stop.
void CollectWidget(QWidget* w, QList<QWidget*>& out) {
    if (!w || w->isWindow()) return;
    if (w->focusPolicy() != Qt::NoFocus || qobject_cast<QRadioButton*>(w)) out << w;
    // A scroll area's contents are not in its layout, so they are reached through widget(); item
    // views are not walked into.
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        if (scroll->widget()) CollectWidget(scroll->widget(), out);
    } else if (w->layout() && !qobject_cast<QAbstractItemView*>(w)) {
        Collect(w->layout(), out);
    }
}

void CollectItem(QLayoutItem* item, QList<QWidget*>& out) {
    if (!item) return;
    if (item->widget()) CollectWidget(item->widget(), out);
    else if (item->layout()) Collect(item->layout(), out);
}

// Grid cells are ordered by row, then column, so the chain reads left to right and top to bottom;
// items on the same cell keep their layout order, since the multimap adds equal keys after those
// already there.
void Collect(QLayout* layout, QList<QWidget*>& out) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        std::multimap<std::pair<int, int>, QLayoutItem*> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, rows, columns;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.emplace(std::make_pair(row, column), grid->itemAt(i));
        }
        for (auto& [at, item] : cells) CollectItem(item, out);
        return;
    }
    // Other layouts give their items in their own order.
    for (int i = 0; i < layout->count(); ++i) CollectItem(layout->itemAt(i), out);
}

// The group a radio button belongs to: its button group, or its parent for
// auto-exclusive buttons.
QObject* RadioGroupOf(QRadioButton* r) {
    // A radio button that is neither in a group nor auto-exclusive gets no group and keeps its own
    // focus policy.
    if (r->group()) return r->group();
    return r->autoExclusive() ? r->parentWidget() : nullptr;
}

// Only the checked button of a radio group (the first when none is) takes a Tab stop.
void FollowCheckedRadio(const QList<QRadioButton*>& group) {
    // Called only with non-empty groups; if several buttons are checked, the last one takes the
    // stop.
    QRadioButton* stop = group.first();
    for (QRadioButton* r : group)
        if (r->isChecked()) stop = r;
    // Click focus keeps the other buttons focusable by mouse while Tab passes them by.
    for (QRadioButton* r : group) r->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

bool DesktopKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnter(key) && IsKeyTarget(watched)) {
            // A disabled button leaves the event to the widget's normal handling.
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
            // The program's own grids (Qt's dialogs and list pop-ups keep their Enter).
            auto* view = qobject_cast<QAbstractItemView*>(watched);
            if (view && IsOwnWindow(view->window()) && view->currentIndex().isValid()) {
                // Emitting doubleClicked runs the view's double-click handlers for the current
                // row.
                emit view->doubleClicked(view->currentIndex());
                return true;
            }
        }
        // F10 and Alt letters are checked on every key press, Enter included when it did nothing
        // above.
        if (MenuKey(watched, key)) return true;
        break;
    }
    case QEvent::Polish:
        // Tab goes on to the next control instead of walking the cells.
        if (auto* view = qobject_cast<QAbstractItemView*>(watched)) view->setTabKeyNavigation(false);
        break;
    case QEvent::Show: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) break;
        // The property marks a dialog as ordered, so a dialog shown again keeps the tab chain and
        // the focus it had; zulFirstInput asks for the first input to be focused on that first
        // showing.
        if (qobject_cast<QDialog*>(w) && !w->property("zulTabsOrdered").toBool() && IsOwnWindow(w)) {
            w->setProperty("zulTabsOrdered", true);
            OrderTabs(w);
            if (w->property("zulFirstInput").toBool())
                if (QWidget* first = FirstInput(w)) first->setFocus(Qt::TabFocusReason);
        }
        // Every top-level window is fitted on every show, Qt's own dialogs included.
        FitToScreen(w);
        break;
    }
    default:
        break;
    }
    // The base filter returns false, so every event still reaches its target.
    return QObject::eventFilter(watched, event);
}

void InstallDesktopKeys() {
    // QPointer turns null when the filter is destroyed with its application, so a later
    // application gets a new filter; otherwise a second call does nothing.
    static QPointer<DesktopKeys> keys;
    if (keys || !qApp) return;
    keys = new DesktopKeys(qApp);
    qApp->installEventFilter(keys);
}

namespace {
QSize FrameOf(const QWidget* window) {
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // Before the window system frames the window, frame and client sizes match and the difference
    // is zero; the usual frame is assumed then.
    return frame.width() <= 0 && frame.height() <= 0 ? kUsualFrame : frame;
}
}  // namespace

void SetProgramIcon() {
    // The desktop file name lets the desktop match the windows to the program's .desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("zul-qrt510"));
    QIcon icon(QStringLiteral(":/zul-qrt510.svg"));
    // A resource icon that cannot draw at 64 pixels is replaced by the theme icon of the same
    // name.
    if (icon.pixmap(64).isNull()) icon = QIcon::fromTheme(QStringLiteral("zul-qrt510"));
    QApplication::setWindowIcon(icon);
}

bool LoadQtTranslations() {
    if (!qApp) return false;
    auto* t = new QTranslator(qApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The system locale's own qtbase file is tried first, then the Russian one whatever the
    // locale; the translator belongs to qApp once installed and is deleted when neither file
    // loads.
    if (t->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        t->load(QStringLiteral("qtbase_ru"), folder)) {
        qApp->installTranslator(t);
        return true;
    }
    delete t;
    return false;
}

QSize RoomOnScreen(const QWidget* window) {
    const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Example: an available area of 1920x1040 minus a frame of 8x32 leaves 1912x1008; with no
    // screen at all, 1024x768 is assumed.
    const QSize avail = s ? s->availableGeometry().size() : QSize(1024, 768);
    return avail - FrameOf(window);
}

namespace {

bool HoldsPushButton(QLayoutItem* item) {
    if (!item) return false;
    // Nested layouts are searched too, so a row of buttons inside a sub-layout counts.
    if (qobject_cast<QPushButton*>(item->widget())) return true;
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (HoldsPushButton(l->itemAt(i))) return true;
    return false;
}

// Lets every caption of the window break into lines; false when none could.
bool WrapLabels(QWidget* window) {
    bool any = false;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Labels without a space cannot break, so they are left alone and do not count.
        if (l->wordWrap() || l->text().isEmpty() || !l->text().contains(' ')) continue;
        l->setWordWrap(true);
        any = true;
    }
    return any;
}

// Everything above the last row of buttons into a scroll area; false when the
// window's layout is not a column.
bool ScrollAboveButtons(QWidget* window) {
    auto* column = qobject_cast<QBoxLayout*>(window->layout());
    if (!column || column->direction() != QBoxLayout::TopToBottom) return false;
    // A window already rebuilt keeps its scroll area and counts as scrolled.
    if (window->findChild<QScrollArea*>(QStringLiteral("FitScroll"), Qt::FindDirectChildrenOnly)) return true;
    // keep ends as the number of leading items to move. For items [form, buttons, spacer], the
    // spacer is passed, the buttons are found at index 1, keep becomes 1 and only the form moves.
    // With no button row, or with the buttons first, everything moves.
    int keep = column->count();
    while (keep > 0 && !HoldsPushButton(column->itemAt(keep - 1))) --keep;
    if (keep > 0) --keep;  // the button row stays below
    if (keep == 0) keep = column->count();
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < keep; ++i) {
        // Items are always taken from the front; the stretch is read before takeAt removes the
        // item.
        const int stretch = column->stretch(0);
        QLayoutItem* item = column->takeAt(0);
        if (QWidget* w = item->widget()) {
            innerColumn->addWidget(w, stretch);
            // The widget is re-added to the inner column and its old wrapper item deleted; a
            // layout is itself the item and moves as it is.
            delete item;
        } else if (QLayout* l = item->layout()) {
            innerColumn->addLayout(l, stretch);
        } else {
            innerColumn->addItem(item);
        }
    }
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("FitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the Tab stops are its contents
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    // The scroll area takes the freed front slot with stretch 1, so it gets the height the button
    // row leaves.
    column->insertWidget(0, scroll, 1);
    return true;
}

}  // namespace

void FitToScreen(QWidget* window) {
    const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QSize room = RoomOnScreen(window);
    QSize size = window->size();
    // A window that already fits is only moved, never resized.
    if (size.width() > room.width() || size.height() > room.height()) {
        QSize wanted = size.boundedTo(room);
        QLayout* layout = window->layout();
        // When the minimum width is the problem, labels are wrapped first and the layout is redone
        // to read its new minimum.
        QSize least = layout ? layout->totalMinimumSize() : window->minimumSizeHint();
        // Too wide: long captions break into lines before anything scrolls.
        if (layout && least.width() > room.width() && WrapLabels(window)) {
            layout->invalidate();
            layout->activate();
            least = layout->totalMinimumSize();
        }
        if ((least.width() > room.width() || least.height() > room.height()) && ScrollAboveButtons(window)) {
            // Scrolled for its height only: wider by the vertical scroll bar (as the room
            // allows), so that no horizontal one hides the contents' right-hand edge.
            if (size.height() > room.height())
                wanted.setWidth(std::min(room.width(), size.width() + window->style()->pixelMetric(
                                                                          QStyle::PM_ScrollBarExtent, nullptr, window)));
            // Removing the size constraint and the bounds lets the window become smaller than its
            // contents, which the scroll area now shows in part.
            layout->setSizeConstraint(QLayout::SetDefaultConstraint);
            window->setMinimumSize(0, 0);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else if (layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
            // Without scrolling, a fixed-size layout is loosened so that the resize below is
            // allowed.
            layout->setSizeConstraint(QLayout::SetDefaultConstraint);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        // The minimum is cut to the room, then the window is resized to at most the room.
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(wanted);
        size = window->size();
    }
    // Inside the available area, frame included.
    const QRect avail = s->availableGeometry();
    const QSize outer = size + FrameOf(window);
    QPoint at = window->frameGeometry().topLeft();
    // std::max keeps the clamp's upper bound at least the lower one when the window is wider than
    // the area, which puts it at the left edge. An area of 0..1919 and an outer width of 1000
    // allow x from 0 to 920.
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height())));
    if (at != window->frameGeometry().topLeft()) window->move(at);
}

// Reading order from the layouts, inputs before push buttons; read-only boxes and widgets without
// a Tab stop are left out.
QList<QWidget*> TabOrder(QWidget* dialog) {
    QList<QWidget*> all;
    if (dialog->layout()) Collect(dialog->layout(), all);
    QList<QWidget*> inputs, buttons;
    for (QWidget* w : all) {
        if (IsReadOnlyBox(w)) continue;
        if (auto* r = qobject_cast<QRadioButton*>(w); r && !(r->focusPolicy() & Qt::TabFocus)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        (qobject_cast<QPushButton*>(w) ? buttons : inputs) << w;
    }
    return inputs + buttons;
}

QWidget* FirstInput(QWidget* dialog) {
    // Push buttons and hidden or disabled widgets are passed over; null when only buttons remain.
    for (QWidget* w : TabOrder(dialog))
        if (!qobject_cast<QPushButton*>(w) && w->isVisibleTo(dialog) && w->isEnabled()) return w;
    return nullptr;
}

void FocusFailedField(QWidget* dialog, QWidget* field) {
    const QList<QWidget*> order = TabOrder(dialog);
    // With no field given, the first visible, enabled line edit or combo box with empty text is
    // taken, and failing that the first input.
    for (auto it = order.begin(); !field && it != order.end(); ++it) {
        QWidget* w = *it;
        if (!w->isVisibleTo(dialog) || !w->isEnabled()) continue;
        auto* edit = qobject_cast<QLineEdit*>(w);
        auto* list = qobject_cast<QComboBox*>(w);
        if ((edit && edit->text().isEmpty()) || (list && list->currentText().isEmpty())) field = w;
    }
    if (!field) field = FirstInput(dialog);
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    // The text is selected so that typing replaces it; a combo box has text to select only when it
    // is editable.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    if (auto* list = qobject_cast<QComboBox*>(field); list && list->lineEdit()) list->lineEdit()->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
}

void OrderTabs(QWidget* dialog) {
    QList<QWidget*> all;
    if (dialog->layout()) Collect(dialog->layout(), all);
    // Read-only boxes: clicked into (to copy from), never tabbed to.
    std::map<QObject*, QList<QRadioButton*>> groups;
    // Push buttons are gathered for the end, where autoDefault is cleared on all of them unless
    // one is the dialog's default; autoDefault buttons are what a dialog presses on Enter when
    // none is default.
    QList<QPushButton*> pushButtons;
    for (QWidget* w : all) {
        // Done before the chain is set, so a read-only box stays in the chain without a Tab stop.
        if (IsReadOnlyBox(w)) w->setFocusPolicy(Qt::ClickFocus);
        if (auto* r = qobject_cast<QRadioButton*>(w))
            if (QObject* g = RadioGroupOf(r)) groups[g] << r;
        if (auto* b = qobject_cast<QPushButton*>(w)) pushButtons << b;
    }
    // Each group's stop is set now and follows the checked button afterwards; with the dialog as
    // context, the connections end with it.
    for (auto& [key, group] : groups) {
        FollowCheckedRadio(group);
        for (QRadioButton* r : group)
            QObject::connect(r, &QAbstractButton::toggled, dialog, [group](bool on) {
                if (on) FollowCheckedRadio(group);
            });
    }
    // All in reading order, inputs before buttons (the chain keeps the ones without a stop too).
    QList<QWidget*> inputs, buttons;
    for (QWidget* w : all) (qobject_cast<QPushButton*>(w) ? buttons : inputs) << w;
    const QList<QWidget*> order = inputs + buttons;
    // Consecutive pairs chain the whole list, so the order is inputs then buttons, whatever order
    // the widgets were created in.
    for (int i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
    // Without a default button of the dialog's own, Enter in a box presses nothing.
    if (std::none_of(pushButtons.begin(), pushButtons.end(), [](QPushButton* b) { return b->isDefault(); }))
        for (QPushButton* b : pushButtons) b->setAutoDefault(false);
}

}  // namespace zul
