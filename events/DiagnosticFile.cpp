/*
 * Holds a diagnostic archive as 300-byte text rows and derives everything a viewer needs from
 * them. Rows come either from raw records (DiagnosticViewFromRecords, which decodes each record
 * once) or from a saved .ala file (ReadDiagnosticFile, mode 2). The header's record count and the
 * rows actually present can differ, and RowCount, Row and DiagnosticFileBytes reconcile the two.
 * Caption, status, completeness, grid rows, file bytes, preset name and the plain-text dump are
 * all built from the same header and rows.
 */
#include "events/DiagnosticFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "measurements/Completeness.h"

namespace zul {

uint32_t DiagnosticView::RowCount() const {
    const uint32_t count = header.RecordCount();
    // Uses the header's count unless it is above kMaxRows and also above the rows present. A
    // claimed 2,000,000 with 500 present shows 500; a claimed 600 with 500 present shows 600, the
    // last 100 empty.
    return count <= kMaxRows || count <= present ? count : present;
}

DiagnosticRow DiagnosticView::Row(uint32_t i) const {
    // Rows past those present come back as default rows: empty and valid.
    if (i >= present) return {};
    return FromTextRow(textRows.data() + size_t(i) * kDiagnosticTextRowSize);
}

std::string DiagnosticView::Caption() const {
    char buf[200];
    if (mode == 0) {
        // Mode 0 names an index range: firstIndex 100 with 50 rows gives "от 100 до 149". Any
        // other mode names the header's period.
        std::snprintf(buf, sizeof buf, "Диагностические сообщения с индексами от %u до %u", firstIndex,
                      firstIndex + RowCount() - 1);
        return buf;
    }
    return "Диагностические сообщения за период с " + MomentText(header.PeriodStart()) + " по " +
           MomentText(header.PeriodEnd());
}

CompletenessReport DiagnosticView::Completeness() const {
    // A bad record's row holds only the mark in its date cell; a zero after it ends the text.
    const TextField date = kDiagnosticFields[0];
    const size_t mark = std::strlen(kBadRecordMark);
    uint32_t invalid = 0;
    for (uint32_t i = 0; i < present; ++i) {
        const uint8_t* cell = textRows.data() + size_t(i) * kDiagnosticTextRowSize + date.offset;
        // A row counts as bad only when its date cell is the mark followed by a zero, not merely
        // text that begins with the mark.
        invalid += std::memcmp(cell, kBadRecordMark, mark) == 0 && cell[mark] == 0;
    }
    // The header's own count, not the rows the grid can show: a count past what the
    // file holds is rows missing, however large.
    CompletenessReport r = CheckEventCompleteness(mode, firstIndex, requested, header.RecordCount(), present, invalid);
    r.endedEarly = header.EndedEarly();
    return r;
}

std::string DiagnosticView::StatusText() const {
    // The bad-check line takes precedence over the short-file text.
    if (anyBad) return kBadRecordStatus;
    return ShortFileText(present, header.RecordCount());
}

std::vector<EventRow> DiagnosticView::GridRows() const {
    std::vector<EventRow> rows(RowCount());
    for (uint32_t i = 0; i < RowCount(); ++i) {
        const DiagnosticRow r = Row(i);
        std::copy(r.cells.begin() + 1, r.cells.end(), rows[i].begin());
    }
    return rows;
}

DiagnosticView DiagnosticViewFromRecords(int mode, const ArchiveFileHeader& header, const uint8_t* records,
                                         uint32_t firstIndex, const TableImage& image) {
    DiagnosticView v;
    v.mode = mode;
    v.header = header;
    v.firstIndex = firstIndex;
    v.present = header.RecordCount();
    v.textRows.resize(size_t(v.present) * kDiagnosticTextRowSize);
    // The first record's three date bytes later feed the preset file name.
    if (v.present) std::memcpy(v.firstDate, records, 3);
    const DiagnosticContext ctx{header.ChromType(), header.MoistType(), &image};
    for (uint32_t i = 0; i < v.present; ++i) {
        // Records lie 22 bytes apart. Each is decoded and packed once here, so the grid only
        // unpacks text afterwards.
        const DiagnosticRow row = DecodeDiagnostic(records + size_t(i) * 22, ctx);
        if (!row.valid) v.anyBad = true;
        ToTextRow(row, v.textRows.data() + size_t(i) * kDiagnosticTextRowSize);
    }
    return v;
}

ArchiveFileStatus ReadDiagnosticFile(const std::string& path, const TableImage& image, DiagnosticView& out) {
    ArchiveFileData d;
    const ArchiveFileStatus s = ReadArchiveFile(path, kArchAla, image, kDiagnosticTextRowSize, d);
    // The view is cleared before the status check, so a failed read leaves it empty.
    out = DiagnosticView{};
    if (s != ArchiveFileStatus::kOk) return s;
    out.mode = 2;
    out.header = d.header;
    out.textRows = std::move(d.rows);
    out.present = d.present;
    // For a file, the first date comes from the header's period start.
    std::memcpy(out.firstDate, out.header.PeriodStart(), 3);
    return s;
}

std::string DiagnosticFileBytes(const DiagnosticView& v) {
    ArchiveFileHeader h = v.header;
    // The written header records RowCount, so its count matches the rows that follow.
    h.SetRecordCount(v.RowCount());
    std::string data(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size());
    data.append(reinterpret_cast<const char*>(v.textRows.data()), v.textRows.size());
    // The rows a short file lacked are written empty, as the grid shows them.
    data.append(size_t(v.RowCount() - v.present) * kDiagnosticTextRowSize, '\0');
    return data;
}

std::string DiagnosticPresetName(const std::string& folder, const DiagnosticView& v) {
    char buf[64];
    // A leading slash, a two-digit address, a three-digit designation and the three first-date
    // bytes in stored order, appended to the folder.
    std::snprintf(buf, sizeof buf, "/zul%02d_%03d_%02d%02d%02d.ala", v.header.Address(), kArchiveDesignation,
                  v.firstDate[0], v.firstDate[1], v.firstDate[2]);
    return folder + buf;
}

std::string DiagnosticShowText(const DiagnosticView& v) {
    // A caption line, then one line per row with cells 1..7 separated by tabs.
    std::string out = v.Caption() + "\n";
    for (uint32_t i = 0; i < v.RowCount(); ++i) {
        const DiagnosticRow r = v.Row(i);
        for (int c = 1; c < kDiagnosticColumns; ++c) {
            if (c > 1) out += '\t';
            out += r.cells[size_t(c)];
        }
        out += '\n';
    }
    return out;
}

}  // namespace zul
