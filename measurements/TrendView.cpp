/*
 * Shows a trend dialog: a checkable list of the source's parameters beside a chart of their values
 * over time, with a status line and buttons to save the picture or close. Each change of the
 * checks or of the normalise box calls Rebuild. Rebuild asks BuildTrend for the chosen series,
 * builds a fresh chart and swaps it into the view. The hover handlers then read series_ by index
 * to print the nearest point. TTrendChartView adds wheel zoom, right-button panning and
 * double-click reset to the rubber-band zoom, and AddTrendButton opens the dialog from an archive
 * view.
 */
#include "measurements/TrendView.h"

#include <cerrno>
#include <QBuffer>
#include <QChart>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <cstdint>

#include "events/ArchiveView.h"
#include "link/IniFile.h"
#include "measurements/Completeness.h"
#include "shell/Folders.h"
#include "shell/MessageBox.h"
#include "shell/Suplfunc.h"
#include "tables/ArchiveFile.h"
#include "tables/Dtfun.h"
#include "tables/Stringi.h"
#include "shell/UserInterface.h"
#include "shell/SystemReason.h"

namespace zul {

namespace {

// The first three parameters of the list start checked; the rest are checked by the user.
constexpr int kDefaultParameters = 3;

// Line colours taken in turn by series index and reused from the start after eight series, so the
// ninth parameter shares the first one's colour.
const QColor kColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
                           QColor(0x8c, 0x56, 0x4b), QColor(0x17, 0xbe, 0xcf), QColor(0x7f, 0x7f, 0x7f),
                           QColor(0xbc, 0xbd, 0x22), QColor(0xe3, 0x77, 0xc2)};

// A local moment (seconds of the controller's calendar) as the chart's milliseconds
// since the epoch. The zone is asked once per local hour: every question reads the
// zone file again, and a trend has a point per record and parameter.
qint64 Msecs(int64_t seconds) {
    // Cache shared by every call: the hour last converted and its start in chart milliseconds;
    // INT64_MIN means nothing has been converted yet.
    static int64_t cachedHour = INT64_MIN;
    static qint64 hourMs = 0;
    // Floor division, so times before the epoch fall into the hour that holds them: seconds -1
    // gives hour -1, not 0.
    const int64_t hour = seconds / 3600 - (seconds % 3600 < 0);
    if (hour != cachedHour) {
        // The hour's start, as a day count, is turned by ToPacked into the fields read here as
        // year after 2000, month, day, hour, minute and second, and QDateTime takes them as local
        // time.
        const PackedDateTime p = ToPacked(double(hour * 3600) / 86400.0);
        hourMs = QDateTime(QDate(2000 + p[0], p[1], p[2]), QTime(p[3], p[4], p[5])).toMSecsSinceEpoch();
        cachedHour = hour;
    }
    // Only the offset within the hour is added: seconds 7265 lie in hour 2, so the result is that
    // hour's start plus 65000 ms.
    return hourMs + (seconds - hour * 3600) * 1000;
}

}  // namespace

// One notch up zooms in by 1.25 and one down by 0.8, its inverse, so equal notches each way return
// to the same scale; the event is not passed on to the base view.
void TTrendChartView::wheelEvent(QWheelEvent* e) {
    if (chart()) chart()->zoom(e->angleDelta().y() > 0 ? 1.25 : 0.8);
    e->accept();
}

// The right button starts a pan and is kept from the base view; the left button goes on to the
// rubber band the dialog sets up.
void TTrendChartView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        last_ = e->pos();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void TTrendChartView::mouseMoveEvent(QMouseEvent* e) {
    if (panning_ && chart()) {
        const QPoint d = e->pos() - last_;
        // Scrolled against the horizontal drag and with the vertical one, since screen y grows
        // downward, so the plot moves with the cursor.
        chart()->scroll(-d.x(), d.y());
        // Each move scrolls only by the distance since the previous event.
        last_ = e->pos();
        e->accept();
        return;
    }
    QChartView::mouseMoveEvent(e);
}

void TTrendChartView::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release that ends a pan is taken; other releases, the rubber band's included, reach
    // the base view.
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        e->accept();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}

// Any double-click undoes all zooming and panning at once.
void TTrendChartView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (chart()) chart()->zoomReset();
    e->accept();
}

TFormTrend::TFormTrend(TrendSource source, QWidget* parent) : QDialog(parent), source_(std::move(source)) {
    setWindowTitle(QStringLiteral("График: ") + QString::fromStdString(source_.caption));
    auto* main = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    params_ = new QListWidget(this);
    params_->setObjectName("parameters");
    params_->setMaximumWidth(160);
    for (size_t p = 0; p < source_.names.size(); ++p) {
        auto* item = new QListWidgetItem(QString::fromStdString(source_.names[p]), params_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // Each row's index is what Rebuild later passes to BuildTrend as a chosen parameter.
        item->setCheckState(int(p) < kDefaultParameters ? Qt::Checked : Qt::Unchecked);
    }
    view_ = new TTrendChartView(this);
    view_->setRubberBand(QChartView::RectangleRubberBand);
    view_->setRenderHint(QPainter::Antialiasing, false);
    body->addWidget(params_);
    body->addWidget(view_, 1);
    main->addLayout(body, 1);
    point_ = new QLabel(this);
    point_->setObjectName("point");
    point_->setFrameShape(QFrame::Panel);
    point_->setFrameShadow(QFrame::Sunken);
    main->addWidget(point_);
    auto* buttons = new QHBoxLayout;
    normalise_ = new QCheckBox(QStringLiteral("Нормировать (0..100 %)"), this);
    buttons->addWidget(normalise_);
    buttons->addStretch(1);
    save_ = new QPushButton(QStringLiteral("Сохранить"), this);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    // Kept from being an auto-default button, so Enter in the dialog does not open the save
    // dialog.
    save_->setAutoDefault(false);
    buttons->addWidget(save_);
    buttons->addWidget(exit);
    main->addLayout(buttons);
    // The checks are set before itemChanged is connected, so filling the list rebuilds nothing;
    // the single Rebuild at the end draws the first chart.
    connect(params_, &QListWidget::itemChanged, this, &TFormTrend::Rebuild);
    connect(normalise_, &QCheckBox::toggled, this, &TFormTrend::Rebuild);
    connect(save_, &QPushButton::clicked, this, &TFormTrend::Save);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    resize(1000, 600);
    Rebuild();
}

void TFormTrend::Rebuild() {
    std::vector<int> chosen;
    for (int i = 0; i < params_->count(); ++i)
        if (params_->item(i)->checkState() == Qt::Checked) chosen.push_back(i);
    // series_ is replaced on every rebuild; hover handlers refer to it only by index.
    series_ = BuildTrend(source_, chosen);
    const bool normalised = normalise_->isChecked();

    // A new chart is built each time rather than edited, and it replaces the old one only when
    // complete.
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignTop);
    auto* x = new QDateTimeAxis;
    // Daily tables get date-only labels; the others show day, month and time.
    x->setFormat(ChromTwin(source_.kind) == kChromDaily ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM hh:mm"));
    chart->addAxis(x, Qt::AlignBottom);
    QValueAxis* shared = nullptr;
    // Normalised: one 0..100 axis shared by all series; otherwise each series gets its own axis in
    // its colour.
    if (normalised) {
        shared = new QValueAxis;
        shared->setRange(0, 100);
        shared->setTitleText(QStringLiteral("%"));
        chart->addAxis(shared, Qt::AlignLeft);
    }
    size_t points = 0;
    uint32_t leftOut = 0;
    for (size_t k = 0; k < series_.size(); ++k) {
        const TrendSeries& s = series_[k];
        const QColor colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
        const QString name = QString::fromStdString(s.name);
        QValueAxis* y = shared;
        if (!y) {
            y = new QValueAxis;
            y->setTitleText(name);
            y->setLabelsColor(colour);
            y->setTitleBrush(colour);
            // The axis is padded by 5 % of the span on each side. Low 10 and high 30 give 9..31; a
            // flat series at 20 uses span 20, so 19..21; a flat series at 0 uses span 1, so
            // -0.05..0.05.
            const double span = s.high > s.low ? double(s.high - s.low) : std::max(1.0, std::fabs(double(s.high)));
            y->setRange(double(s.low) - span * 0.05, double(s.high) + span * 0.05);
            // Own axes alternate left and right by series index.
            chart->addAxis(y, k % 2 ? Qt::AlignRight : Qt::AlignLeft);
        }
        const double low = s.low, range = s.high > s.low ? double(s.high - s.low) : 0;
        // Normalised level is (v - low) / range * 100, so low 10, high 30 and v 25 give 75; a flat
        // series sits at 50.
        auto level = [&](float v) { return !normalised ? double(v) : range > 0 ? (double(v) - low) / range * 100 : 50.0; };
        QList<QPointF> warnings, alarms;
        // Each run becomes its own line series, so no line is drawn across the gaps between runs.
        for (size_t r = 0; r < s.runs.size(); ++r) {
            QList<QPointF> line;
            line.reserve(qsizetype(s.runs[r].size()));
            for (const TrendPoint& p : s.runs[r]) {
                const QPointF at(double(Msecs(p.seconds)), level(p.value));
                line << at;
                // Warning and alarm points are gathered over all runs of this parameter for the
                // marker series below.
                if (p.zone == kTrendWarning) warnings << at;
                if (p.zone == kTrendAlarm) alarms << at;
            }
            auto* series = new QLineSeries;
            series->setName(name);
            series->setColor(colour);
            // A one-point run would draw nothing as a line, so its point is shown as a marker.
            series->setPointsVisible(line.size() == 1);
            series->replace(line);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
            // Only the first run of a parameter keeps a legend entry; later runs share its name
            // and colour.
            if (r > 0)
                for (QLegendMarker* m : chart->legend()->markers(series)) m->setVisible(false);
            // The handler captures the series index, not a reference, and checks it against
            // series_ when the hover happens.
            connect(series, &QLineSeries::hovered, this, [this, k, normalised](const QPointF& p, bool on) {
                if (on && k < series_.size()) ShowPoint(series_[k], p, normalised);
            });
        }
        // Zone 0 is the warnings in orange and zone 1 the alarms in red, drawn as dots over the
        // lines on this parameter's axes.
        for (int zone = 0; zone < 2; ++zone) {
            const QList<QPointF>& marked = zone ? alarms : warnings;
            if (marked.isEmpty()) continue;
            auto* dots = new QScatterSeries;
            dots->setName(zone ? QStringLiteral("зона АУ") : QStringLiteral("зона ПУ"));
            dots->setColor(zone ? Qt::red : QColor(0xff, 0xa5, 0x00));
            dots->setMarkerSize(7);
            dots->replace(marked);
            chart->addSeries(dots);
            dots->attachAxis(x);
            dots->attachAxis(y);
        }
        points += s.Points();
        leftOut += s.leftOut;
    }
    // The view gets the new chart before the old one is deleted, so it never holds a freed chart;
    // a chart replaced in a QChartView is not deleted by the view.
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
    // Status line: a prompt when nothing is checked, a no-values message when the chosen series
    // hold no point, otherwise the point count and the count left out.
    point_->setText(series_.empty() ? QStringLiteral("Выберите параметры")
                    : points == 0   ? QStringLiteral("Нет достоверных значений для графика")
                                    : QStringLiteral("Точек: %1, без значения: %2").arg(points).arg(leftOut));
}

// The distance is taken on the time axis only, and the strict comparison keeps the first of
// equally near points; the value is printed with the decimals of the series' own parameter.
void TFormTrend::ShowPoint(const TrendSeries& s, const QPointF& at, bool) {
    // The nearest point of the series in time: its own value, not the plotted level.
    const TrendPoint* best = nullptr;
    double distance = 0;
    for (const auto& run : s.runs)
        for (const TrendPoint& p : run) {
            const double d = std::fabs(double(Msecs(p.seconds)) - at.x());
            if (!best || d < distance) best = &p, distance = d;
        }
    if (!best) return;
    point_->setText(QString::fromStdString(MomentOfSeconds(best->seconds)) + "   " + QString::fromStdString(s.name) +
                    " = " + QString::fromStdString(FormatFixed(best->value, source_.decimals[size_t(s.param)])));
}

// The picture is built in memory first; the file write is reached only when the render succeeded,
// because of the && below.
bool TFormTrend::RenderTo(const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok;
    // A .pdf suffix in any letter case gives a landscape PDF page titled like the window; any
    // other name gets a PNG of the view as it is on screen.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(&buffer);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(windowTitle());
        QPainter painter(&pdf);
        ok = painter.isActive();
        if (ok) view_->render(&painter);
        // Ending the painter finishes the PDF in the buffer before the buffer is closed and its
        // bytes written.
        painter.end();
    } else {
        ok = view_->grab().save(&buffer, "PNG");
    }
    buffer.close();
    return ok && WriteFileAtomically(path.toStdString(), bytes.toStdString());
}

void TFormTrend::Save() {
    const QString folder = QString::fromStdString(WorkFolderPath(kFolderMomData));
    QFileDialog dialog(this, QStringLiteral("Введите имя файла для сохранения графика"), folder,
                       QStringLiteral("PNG (*.png);;PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog opens in the work folder with trend.png preselected.
    dialog.selectFile(folder + "/trend.png");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString path = dialog.selectedFiles().first();
    // A name typed without a suffix takes one from the chosen filter, and that suffix picks the
    // format RenderTo uses.
    if (QFileInfo(path).suffix().isEmpty())
        path += dialog.selectedNameFilter().startsWith(QStringLiteral("PDF")) ? ".pdf" : ".png";
    // errno is cleared so that the error line reports only what this save set.
    errno = 0;
    if (!RenderTo(path)) {
        ShowMessageBox(kMsgError, QStringLiteral("Ошибка открытия файла"),
                       QString::fromStdString(WriteFailureLine(path.toStdString(), errno)), this);
        return;
    }
    ShowMessageBox(kMsgPlain, QStringLiteral("График сохранён в файле %1.").arg(QFileInfo(path).fileName()), QString(),
                   this);
}

// The source is called on each click, so the dialog shows the data the view holds then; the dialog
// is modal and lives only for that click.
QPushButton* AddTrendButton(TArchiveView& view, std::function<TrendSource()> source) {
    QPushButton* b = view.AddButton(QStringLiteral("График"));
    // The view is the connection's context, so the connection ends with the view and the captured
    // reference is not used after it is gone.
    QObject::connect(b, &QPushButton::clicked, &view, [&view, source] {
        TFormTrend f(source(), &view);
        f.exec();
    });
    return b;
}

}  // namespace zul
