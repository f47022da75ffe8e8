/*
 * Reads an archive from the controller page by page. An ArchiveRequest builds each request body
 * and parses and judges each reply, while box_ carries the exchange. Every accepted record goes to
 * an unlinked scratch file and, when a sink is set, is handed on page by page. After the loop the
 * records are loaded back from the scratch file into the result, bounded by the number stored.
 * Retries, progress, the stop button and messages go through ui_, and errors are also shown on the
 * status bar when one is present.
 */
#include "events/ArchiveReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "link/Qrtbox.h"
#include "shell/UserInterface.h"

namespace zul {

namespace {

// Closes the stream when its owner leaves scope, so every return from Read closes the scratch
// file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Loads up to `limit` records of `size` bytes from the start of a stream (the
// number comes from its real length, never from a count alone).
bool LoadRecords(std::FILE* f, int size, uint32_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (!f || size <= 0) return false;
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
    // Only whole records count, and never more than `limit`, e.g. 100 bytes of 24-byte records
    // give 4, cut to 3 when the limit is 3. A short read shrinks the output to the records
    // actually read.
    uint64_t n = uint64_t(length) / uint64_t(size);
    if (n > limit) n = limit;
    out.resize(size_t(n) * size_t(size));
    const size_t got = std::fread(out.data(), size_t(size), size_t(n), f);
    out.resize(got * size_t(size));
    return true;
}

}  // namespace

std::FILE* OpenScratchFile(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // The random part goes before the extension, e.g. "dir/arch.tmp" becomes "dir/arch-XXXXXX.tmp"
    // with a 4-character suffix. A name without a dot, or with its last dot inside a folder name,
    // gets it at the end with an empty suffix.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    std::string path = name.substr(0, dot) + "-XXXXXX" + name.substr(dot);
    const int fd = ::mkstemps(path.data(), int(name.size() - dot));
    if (fd < 0) return nullptr;
    // Gone from the folder at once: no other read can meet it and no way out of
    // this one, a kill included, leaves it behind.
    ::unlink(path.c_str());
    std::FILE* f = ::fdopen(fd, "w+b");
    // The descriptor is closed when no stream could be made from it, and null is returned.
    if (!f) ::close(fd);
    return f;
}

ArchiveReadResult ArchiveReader::Read(ArchiveRequest& req, const ArchiveReadTexts& texts,
                                      const std::string& scratchName) {
    ArchiveReadResult result;
    // requests_ counts every exchange, retries included.
    requests_ = 0;
    const int size = req.RecordSize();
    File scratch(OpenScratchFile(scratchName));
    if (!scratch) {
        result.end = ReadEnd::kFileError;
        ui_.ShowMessageBox(kMsgPlain, "Ошибка открытия файла", "");
        return result;
    }
    ui_.BeginArchiveRead(req.ProgressMax());
    uint32_t total = 0;
    bool writeFailed = false;
    uint8_t body[256];
    // The records of the previous reply: a page equal to it answers the request
    // before this one (pages of a read never repeat), and taking it would shift the
    // read by one page from there on.
    std::vector<uint8_t> lastPage;
    for (bool again = true; again;) {
        const int n = req.NextRequest(body);
        ++requests_;
        bool ok = box_.Exchange(req.Command(), body, n, 0);
        ArchiveReply reply;
        if (ok) {
            // The count must fit both the limit and the frame's own length.
            const int frameLength = box_.reply[2];
            const int room = frameLength - 2 - req.RecordsOffset();
            reply.count = box_.reply[size_t(req.CountOffset())];
            if (room < 0 || reply.count > req.PerReplyLimit() || reply.count * size > room) {
                box_.errorCode = kErrReplyLength;
                ok = false;
            } else {
                const uint8_t* page = box_.reply.data() + req.RecordsOffset();
                const size_t bytes = size_t(reply.count) * size_t(size);
                // Only a non-empty page that matches byte for byte counts as a repeat.
                if (reply.count > 0 && bytes == lastPage.size() && std::equal(page, page + bytes, lastPage.begin())) {
                    box_.errorCode = kErrOutOfStep;
                    ok = false;
                } else {
                    lastPage.assign(page, page + bytes);
                }
            }
        }
        if (!ok) {
            result.errorCode = box_.errorCode;
            if (bar_) {
                bar_->SetPanelText(texts.errorPanel, box_.ErrorText());
                bar_->Repaint();
            }
            ui_.StartMessageTimer();
            // A retry leaves total and lastPage as they were. Otherwise the message depends on
            // whether any record was stored before the failure.
            if (texts.retryQuestion && ui_.ShowMessageBox(kMsgRetry, "Не выполнено чтение", "очередного блока данных")) {
                if (bar_) bar_->SetPanelText(texts.errorPanel, "");
                continue;  // the same request again: the request's state moves only in Continue()
            }
            if (total == 0)
                ui_.ShowMessageBox(texts.notReadKind, texts.title, texts.notReadLine);
            else
                ui_.ShowMessageBox(kMsgPlain, texts.title, texts.partialLine);
            result.end = ReadEnd::kFailed;
            break;
        }
        reply.records = box_.reply.data() + req.RecordsOffset();
        req.ParseExtras(box_.reply.data(), reply);
        // An empty page ends the read. The "no records" message appears only when nothing was
        // stored and the text is set.
        if (reply.count == 0) {
            if (total == 0 && !texts.noRecordsText.empty()) ui_.ShowMessageBox(kMsgPlain, texts.noRecordsText, "");
            result.end = ReadEnd::kEmpty;
            break;
        }
        // Bit 7 of the flags marks an archive error. It is reported in the result but does not
        // stop the read.
        if (reply.flags & 0x80) result.archiveError = true;
        int stored = 0;
        bool stop = false;
        // The record that asks to stop is still written and counted. A failed write is only
        // remembered, so the exchange with the controller goes on.
        for (; stored < reply.count && !stop; ++stored) {
            const uint8_t* rec = reply.records + size_t(stored) * size_t(size);
            stop = req.OnRecord(rec, ui_) == RecordVerdict::kStoreAndStop;
            if (std::fwrite(rec, size_t(size), 1, scratch.get()) != 1) writeFailed = true;
        }
        // A refused page still counts in total, so the records already written are loaded below
        // despite the file-error end.
        if (sink_ && !sink_->TakeReply(reply.records, stored, total)) {
            total += uint32_t(stored);
            result.end = ReadEnd::kFileError;
            break;
        }
        total += uint32_t(stored);
        ui_.SetProgress(req.ProgressAfter(int(total), reply), req.ProgressMax());
        ui_.ProcessEvents();
        // The stop request is checked after the progress is shown and events are processed, so a
        // click takes effect after the current page.
        if (stop || ui_.StopRequested()) {
            ui_.ClearStopRequest();
            result.end = ReadEnd::kStopped;
            break;
        }
        again = req.Continue(reply);
    }
    // Buffered writes must reach the file before LoadRecords reads it back.
    if (std::fflush(scratch.get()) != 0) writeFailed = true;
    if (bar_) bar_->SetPanelText(texts.errorPanel, "");
    if (texts.holdFullMs > 0 && total > 0 && result.end != ReadEnd::kFailed)
        ui_.HoldFullProgress(req.ProgressMax(), texts.holdFullMs);
    ui_.EndArchiveRead();
    // With nothing stored, the result keeps the end set in the loop and carries no records.
    if (total == 0) return result;
    if (writeFailed || !LoadRecords(scratch.get(), size, total, result.records)) {
        result.records.clear();
        result.end = ReadEnd::kFileError;
        ui_.ShowMessageBox(kMsgPlain, "Ошибка открытия файла", "");
        return result;
    }
    result.count = uint32_t(result.records.size() / size_t(size));
    return result;
}

}  // namespace zul
