/*
 * Builds modal editor dialogs that edit a caller's byte buffer, plus small Qt controls shared by
 * those editors. TFormEditor places label/control grids in a body above a button row. On Write or
 * Accept it hands a scratch copy of the buffer to Store, and only if Store succeeds does it copy
 * the result back, call Committed and accept. Refuse shows an input-error message and focuses the
 * failing field. TIpBox edits four address octets through OctetByteOfBox. TRuleBox keeps its own
 * three-byte copy of a time-change rule (month, day byte, hour) and updates it from combo-box
 * signals.
 */
#include "editors/EditorDialog.h"

#include <cstring>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>  // QtUserInterface keeps a QPointer to one
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/EditorRules.h"
#include "shell/Desktop.h"
#include "shell/KeyFilters.h"
#include "shell/QtUserInterface.h"
#include "tables/Stringi.h"

namespace zul {

TFormEditor::TFormEditor(const char* objectName, const QString& caption, uint8_t* bytes, int size, EditMode mode,
                         UserInterface* ui, QWidget* parent)
    : QDialog(parent), bytes_(bytes), size_(size), mode_(mode) {
    // With no UserInterface given, the dialog creates and owns a QtUserInterface, so ui_ is never
    // null afterwards; a UserInterface passed in leaves ownUi_ empty.
    if (!ui) {
        ownUi_ = std::make_unique<QtUserInterface>(this);
        ui = ownUi_.get();
    }
    ui_ = ui;
    setModal(true);
    setObjectName(objectName);
    setWindowTitle(caption);
    setProperty("zulFirstInput", true);  // typing goes to the first input at once
    auto* column = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    column->addLayout(body_);
    auto* buttons = new QHBoxLayout;
    BtnWrite = new QPushButton(QStringLiteral("Записать в устройство"), this);
    BtnWrite->setObjectName("BtnWrite");
    BtnAccept = new QPushButton(QStringLiteral("Принять"), this);
    BtnAccept->setObjectName("BtnAccept");
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    BtnCancel->setObjectName("BtnCancel");
    buttons->addStretch();
    for (QPushButton* b : {BtnWrite, BtnAccept, BtnCancel}) {
        b->setAutoDefault(false);  // Enter in a box does not accept
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // A fixed-size constraint makes the dialog follow its layout's size hint; TRuleBox::Show
    // relies on this by keeping hidden rows' room.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Write shows only in kDeviceMode and Accept only in kFileMode; both run AcceptClick, so they
    // differ only in caption.
    BtnWrite->setVisible(mode == kDeviceMode);
    BtnAccept->setVisible(mode == kFileMode);
    connect(BtnWrite, &QPushButton::clicked, this, &TFormEditor::AcceptClick);
    connect(BtnAccept, &QPushButton::clicked, this, &TFormEditor::AcceptClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormEditor::~TFormEditor() = default;

void TFormEditor::AcceptClick() {
    // Store works on a copy, so a refused edit leaves the caller's bytes_ untouched; bytes_ is
    // overwritten only after Store returns true, and Committed runs after that copy-back.
    std::vector<uint8_t> copy(bytes_, bytes_ + size_);
    if (!Store(copy.data())) return;
    std::memcpy(bytes_, copy.data(), size_t(size_));
    Committed();
    accepted_ = true;
    accept();
}

// Shorthand for Refuse with no field to focus.
bool TFormEditor::Refuse(const std::string& line1, const std::string& line2) { return Refuse(nullptr, line1, line2); }

// Always returns false, so a Store override can reject input with a single return of this call.
bool TFormEditor::Refuse(QWidget* field, const std::string& line1, const std::string& line2) {
    ui_->ShowMessageBox(kMsgInputError, line1, line2);
    FocusFailedField(this, field);
    return false;
}

// Each call appends a new grid below the ones added before it.
QGridLayout* TFormEditor::AddGrid() {
    auto* grid = new QGridLayout;
    body_->addLayout(grid);
    return grid;
}

void TFormEditor::AddRow(QGridLayout* grid, const QString& caption, QWidget* control, const QString& unit) {
    // rowCount() gives the next free row, so rows appear in call order.
    const int row = grid->rowCount();
    auto* label = new QLabel(caption, this);
    // The buddy lets the label's mnemonic move focus to the control.
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, this), row, 2);
}

// --- shared controls -----------------------------------------------------------------

QComboBox* TextList(const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    // Lists start with no item selected, so a field shows blank until it is loaded.
    c->setCurrentIndex(-1);
    return c;
}

QComboBox* TextList(std::initializer_list<const char*> items, QWidget* parent) {
    QStringList l;
    for (const char* s : items) l << QString::fromUtf8(s);
    return TextList(l, parent);
}

QComboBox* NumberList(int from, int to, bool editable, QWidget* parent) {
    // Without editing, items run from `from` to `to` inclusive; for example 1..3 gives "1", "2",
    // "3", and from > to gives an empty list.
    if (editable) return EditableNumberList(from, to, parent);
    QStringList l;
    for (int i = from; i <= to; ++i) l << QString::number(i);
    return TextList(l, parent);
}

QComboBox* SpeedList(QWidget* parent) {
    QStringList l;
    // Item index equals the speed code, so the selected index can be stored as the code directly.
    for (int code = 0; code < kSpeedCodeCount; ++code) l << QString::number(SpeedFromCode(code));
    return TextList(l, parent);
}

QLineEdit* DigitsBox(int maxDigits, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // The length cap limits typed digits; which keys are accepted is left to
    // InstallIntegerKeyFilter.
    e->setMaxLength(maxDigits);
    InstallIntegerKeyFilter(e);
    return e;
}

// Empty text or any non-digit character yields false; see ParseUnsigned.
bool NumberOf(const QString& text, uint64_t* value) { return ParseUnsigned(text.toStdString(), value); }

void SelectItem(QComboBox* list, int index) {
    // Any index outside the list, including -1, clears the selection; an editable list also gets
    // its edit text cleared so no stale text remains.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    if (list->isEditable() && list->currentIndex() < 0) list->setEditText(QString());
}

// --- IP address --------------------------------------------------------------------

TIpBox::TIpBox(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // k is the on-screen box order; OctetByteOfBox maps it to the byte in the field, which may
    // differ.
    for (int k = 0; k < 4; ++k) {
        if (k) row->addWidget(new QLabel(QStringLiteral("."), this));
        octet[k] = DigitsBox(3, this);
        octet[k]->setObjectName(QStringLiteral("EdOctet%1").arg(k));
        octet[k]->setFixedWidth(40);
        row->addWidget(octet[k]);
    }
    ChainOctetBoxes(octet);
}

void TIpBox::Load(const uint8_t* field) {
    for (int k = 0; k < 4; ++k) octet[k]->setText(QString::number(field[OctetByteOfBox(k)]));
}

bool TIpBox::Complete() const {
    for (QLineEdit* e : octet)
        if (e->text().isEmpty()) return false;
    return true;
}

QLineEdit* TIpBox::OutOfRange() const {
    for (QLineEdit* e : octet) {
        uint64_t v = 0;
        // Text that fails to parse is skipped here; only the first box holding a parsed value
        // above 255 is returned.
        if (NumberOf(e->text(), &v) && v > 255) return e;
    }
    return nullptr;
}

// Callers are expected to check Complete and OutOfRange first; a box whose text fails to parse
// stores 0, and the cast keeps only the low 8 bits.
void TIpBox::Store(uint8_t* field) const {
    for (int k = 0; k < 4; ++k) {
        uint64_t v = 0;
        NumberOf(octet[k]->text(), &v);
        field[OctetByteOfBox(k)] = uint8_t(v);
    }
}

// --- time-change rule --------------------------------------------------------------

TRuleBox::TRuleBox(bool winter, QWidget* parent)
    : QGroupBox(winter ? QStringLiteral(" Переход на зимнее время ") : QStringLiteral(" Переход на летнее время "),
                parent),
      winter_(winter) {
    setObjectName(winter ? "GbWinter" : "GbSummer");
    auto* grid = new QGridLayout(this);
    // Item 0 means no transition; the other items map to month numbers through RuleMonthFromItem.
    CbMonth = winter ? TextList({"Переход запрещен", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"}, this)
                     : TextList({"Переход запрещен", "Февраль", "Март", "Апрель", "Май"}, this);
    CbMethod = TextList({"День месяца (число)", "День недели в месяце"}, this);
    CbDay = TextList(QStringList(), this);
    CbOrdinal = TextList(QStringList(), this);
    for (const char* s : kWeekOrdinals) CbOrdinal->addItem(QString::fromUtf8(s));
    CbWeekday = TextList(QStringList(), this);
    for (int d = 1; d <= 7; ++d) CbWeekday->addItem(QString::fromUtf8(kWeekDayNames[d]));
    CbHour = TextList(QStringList(), this);
    // Captions come from RuleHourFromItem, so winter items are offset one hour from summer items.
    for (int i = 0; i < kRuleHourItems; ++i) CbHour->addItem(QStringLiteral("%1:00").arg(RuleHourFromItem(winter, i)));
    CbMonth->setObjectName("CbMonth");
    CbMethod->setObjectName("CbMethod");
    CbDay->setObjectName("CbDay");
    CbOrdinal->setObjectName("CbOrdinal");
    CbWeekday->setObjectName("CbWeekday");
    CbHour->setObjectName("CbHour");

    // Adds a label and combo on the next row and records both in a group so Show can hide them
    // together; the month row joins no group and stays visible.
    auto row = [&](const char* caption, QComboBox* c, std::vector<QWidget*>* group) {
        const int r = grid->rowCount();
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        grid->addWidget(l, r, 0);
        grid->addWidget(c, r, 1);
        if (group) group->insert(group->end(), {l, c});
    };
    row("Месяц перехода", CbMonth, nullptr);
    row("Способ задания дня перехода", CbMethod, &otherRows_);
    row("День в месяце", CbDay, &dayRow_);
    row("Номер \"дня недели\" в месяце", CbOrdinal, &weekRow_);
    row("День недели", CbWeekday, &weekRow_);
    row("Час перехода", CbHour, &otherRows_);

    // loading_ keeps handlers from rewriting rule_ while Load or FillDays set selections in code;
    // -1 comes from clearing a list. A month change refills the day list because its length
    // depends on the month.
    connect(CbMonth, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        if (loading_ || item < 0) return;
        rule_[0] = uint8_t(RuleMonthFromItem(winter_, item));
        FillDays();
        Show();
    });
    connect(CbMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        if (loading_ || item < 0) return;
        // Only the method bit changes, so the other bits of the day byte stay as they were when
        // switching back and forth.
        rule_[1] = DayByteWithMethod(rule_[1], item == 1);
        FillDays();
        Show();
    });
    connect(CbDay, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        // Each of these handlers writes only its own bits of rule_[1].
        if (!loading_ && item >= 0) rule_[1] = DayByteWithDayItem(rule_[1], item);
    });
    connect(CbOrdinal, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        if (!loading_ && item >= 0) rule_[1] = DayByteWithOrdinalItem(rule_[1], item);
    });
    connect(CbWeekday, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        if (!loading_ && item >= 0) rule_[1] = DayByteWithWeekdayItem(rule_[1], item);
    });
    connect(CbHour, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int item) {
        if (!loading_ && item >= 0) rule_[2] = uint8_t(RuleHourFromItem(winter_, item));
    });
}

void TRuleBox::FillDays() {
    // loading_ is saved and restored so this works both from Load, where it is already true, and
    // from a handler.
    const bool was = loading_;
    loading_ = true;
    // The old day is reselected after the refill; for example day 31 (item 30) after switching to
    // a 30-day month selects nothing, while rule_[1] still holds 31.
    const int keep = DayByteDayItem(rule_[1]);
    CbDay->clear();
    int days = RuleDaysInMonth(rule_[0]);
    // RuleDaysInMonth returns 0 for month 0 and unlisted months, which fall back to 31 days.
    if (days == 0) days = 31;
    for (int d = 1; d <= days; ++d) CbDay->addItem(QString::number(d));
    SelectItem(CbDay, keep);
    SelectItem(CbOrdinal, DayByteOrdinalItem(rule_[1]));
    SelectItem(CbWeekday, DayByteWeekdayItem(rule_[1]));
    loading_ = was;
}

void TRuleBox::Load(const uint8_t* rule) {
    // rule must hold at least three bytes; the dialog edits the rule_ copy, not the caller's
    // bytes.
    std::copy(rule, rule + 3, rule_);
    loading_ = true;
    SelectItem(CbMonth, RuleItemFromMonth(winter_, rule_[0]));
    SelectItem(CbMethod, DayByteIsWeekday(rule_[1]) ? 1 : 0);
    FillDays();
    SelectItem(CbHour, RuleItemFromHour(winter_, rule_[2]));
    loading_ = false;
    // Show runs after loading_ is cleared, once every list reflects rule_.
    Show();
}

void TRuleBox::Show() {
    // The rows a choice hides keep their room, so that the dialog stays as it is.
    for (auto* rows : {&otherRows_, &dayRow_, &weekRow_})
        for (QWidget* w : *rows) {
            QSizePolicy p = w->sizePolicy();
            p.setRetainSizeWhenHidden(true);
            w->setSizePolicy(p);
        }
    // Month byte 0 means no transition, which hides every row but the month; the weekday bit
    // decides which day rows show.
    const bool change = rule_[0] != 0;
    const bool weekday = DayByteIsWeekday(rule_[1]);
    for (QWidget* w : otherRows_) w->setVisible(change);
    for (QWidget* w : dayRow_) w->setVisible(change && !weekday);
    for (QWidget* w : weekRow_) w->setVisible(change && weekday);
}

}  // namespace zul
