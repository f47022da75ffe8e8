/*
 * Dialog in which the user picks which records of an event archive to read, between the oldest and
 * newest index shown read-only. Choose asks PresetIndexes for the chosen option: a fixed option
 * fills the start and count boxes and disables them, an editable one empties them for typing. The
 * choice is written into settings_.indexChoice as soon as it is made, so the referenced settings
 * must outlive the dialog, and it also decides where focus goes. Accept checks the boxes with
 * CheckIndexes and, when they pass, stores first_ and count_ and closes the dialog accepted.
 */
#include "events/Readindex.h"

#include <QButtonGroup>
#include <QTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/KeyFilters.h"
#include "shell/MessageBox.h"
#include "shell/UserInterface.h"
#include "shell/Desktop.h"

namespace zul {

TFormIndex::TFormIndex(EventArchive archive, uint32_t oldest, uint32_t newest, ArchiveSettings& settings,
                       QWidget* parent)
    : QDialog(parent), oldest_(oldest), newest_(newest), settings_(settings) {
    setObjectName("FormIndex");
    setWindowTitle(archive == kEventsDiagnostic ? QStringLiteral("Индексы архивных записей диагностики")
                                                : QStringLiteral("Индексы архивных записей о вмешательствах"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    oldestBox_ = new QLineEdit(QString::number(oldest), this);
    newestBox_ = new QLineEdit(QString::number(newest), this);
    oldestBox_->setReadOnly(true);
    newestBox_->setReadOnly(true);
    startBox_ = new QLineEdit(this);
    countBox_ = new QLineEdit(this);
    countBox_->setToolTip(QStringLiteral("( 0...255 )"));
    InstallIntegerKeyFilter(startBox_);
    InstallIntegerKeyFilter(countBox_);
    form->addRow(QStringLiteral("Индекс самой старой записи"), oldestBox_);
    form->addRow(QStringLiteral("Индекс самой новой записи"), newestBox_);
    form->addRow(QStringLiteral("Индекс записи начала чтения"), startBox_);
    form->addRow(QStringLiteral("Количество записей для чтения"), countBox_);
    main->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral(" Задание для чтения данных "), this);
    auto* groupLayout = new QVBoxLayout(group);
    // Button ids 0..4 are the choice numbers passed to Choose and PresetIndexes.
    auto* buttons = new QButtonGroup(this);
    const char* const names[5] = {"Весь диапазон данных", "Последние 100 записей", "Последние 50 записей",
                                  "Последние 10 записей", "Заданный диапазон данных"};
    for (int i = 0; i < 5; ++i) {
        choices_[i] = new QRadioButton(QString::fromUtf8(names[i]), group);
        buttons->addButton(choices_[i], i);
        groupLayout->addWidget(choices_[i]);
    }
    main->addWidget(group);
    connect(buttons, &QButtonGroup::idClicked, this, &TFormIndex::Choose);
    // The arrow keys check a choice without a click: it is taken as a click would take
    // it, the focus moved once the key has done its own moving.
    connect(buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // While the constructor checks the remembered choice the dialog is not yet visible, so
        // this handler stays out and the explicit Choose at the end does the work.
        if (!checked || !isVisible()) return;
        Choose(id);
        QTimer::singleShot(0, this, [this] { FocusAfterChoice(); });
    });

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    accept_ = new QPushButton(QStringLiteral("Принять"), this);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    // With no auto-default button Enter in a box presses neither button, leaving Enter to the
    // returnPressed links below.
    accept_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    row->addWidget(accept_);
    row->addWidget(exit_);
    main->addLayout(row);
    connect(accept_, &QPushButton::clicked, this, &TFormIndex::Accept);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    // Enter moves on: start box -> count box -> "Принять".
    connect(startBox_, &QLineEdit::returnPressed, countBox_, [this] { countBox_->setFocus(); });
    connect(countBox_, &QLineEdit::returnPressed, accept_, [this] { accept_->setFocus(); });

    // A stored choice outside 0..4 falls back to the nearest end of that range.
    const int c = std::clamp(settings_.indexChoice, 0, 4);
    choices_[c]->setChecked(true);
    Choose(c);
}

void TFormIndex::Choose(int choice) {
    settings_.indexChoice = choice;
    const IndexPreset p = PresetIndexes(choice, oldest_, newest_);
    startBox_->setEnabled(p.editable);
    countBox_->setEnabled(p.editable);
    // The typed range starts from empty boxes; a fixed choice shows its computed start and count.
    if (p.editable) {
        startBox_->clear();
        countBox_->clear();
    } else {
        startBox_->setText(QString::number(p.start));
        countBox_->setText(QString::number(p.count));
    }
    FocusAfterChoice();
}

void TFormIndex::FocusAfterChoice() {
    (settings_.indexChoice == kIndexGiven ? static_cast<QWidget*>(startBox_) : accept_)->setFocus();
}

void TFormIndex::Accept() {
    const IndexCheck c = CheckIndexes(startBox_->text().toStdString(), countBox_->text().toStdString(), oldest_, newest_,
                                        settings_.indexChoice == kIndexGiven);
    if (!c.ok) {
        ShowMessageBox(kMsgInputError, QString::fromStdString(c.line1), QString::fromStdString(c.line2), this);
        // Focus goes to the box the check blamed: the count box when countFailed is set, else the
        // start box.
        FocusFailedField(this, c.countFailed ? countBox_ : startBox_);
        return;
    }
    first_ = c.start;
    count_ = c.count;
    // accepted_ is set before accept() so a caller reading accepted() after exec() returns sees
    // it.
    accepted_ = true;
    accept();
}

}  // namespace zul
