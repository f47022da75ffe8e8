/*
 * Opens an archive store on PostgreSQL or SQLite, chosen by the form of its location, and masks
 * that location's passwords in messages and in locations shown. The shared ArchiveStore part
 * caches one controller's decoding context (table image plus parameter sets), keyed by MAC.
 * PutController and DecodeEveryRecord drop that cache, and asking for another MAC replaces it.
 * PutRecords decodes incoming records against the context before the engine inserts them, and
 * Decide sorts each record against what is held at its key, assigning its pass and seq. Small
 * helpers turn keys, kinds and MACs into text.
 */
#include "store/ArchiveStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "measurements/Completeness.h"
#include "store/PostgresStore.h"
#include "store/SqliteStore.h"
#include "tables/Dtfun.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "scheme://user:PASSWORD@": the password ends at the '@' before the first '/', as libpq reads it.
// `strip`: the password goes with its ':' instead of becoming "***".
void MaskUriPasswords(std::string& text, bool strip = false) {
    // Each "://" is tried in turn. The search resumes just past it, so several URIs in one message
    // are all masked.
    for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
        const size_t from = at + 3;
        const size_t end = text.find_first_of("@/\n", from);
        // A '/' or line end before any '@' means this URI carries no user part, so there is
        // nothing to mask.
        if (end == std::string::npos || text[end] != '@') continue;
        const size_t colon = text.find(':', from);
        if (colon < end) text.replace(colon + size_t(!strip), end - colon - size_t(!strip), strip ? "" : "***");
    }
}

// "password=VALUE" of a connection string (VALUE bare or quoted, blanks around '=')
// or of a URI's parameters (up to the next '&'). `strip`: the whole "password=VALUE"
// goes, with the blanks after it (or the '&' of a URI's parameter).
void MaskKeywordPasswords(std::string& text, bool strip = false) {
    static const std::string kKey = "password";
    // The key matches case-insensitively: the text's character is lowered and compared with the
    // lowercase key.
    for (size_t i = 0; i + kKey.size() <= text.size(); ++i) {
        const bool query = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&');
        // Only a whole word counts, at the start or after a blank, '?' or '&', so "oldpassword="
        // is left alone.
        if ((i > 0 && !query && !IsBlank(text[i - 1])) ||
            !std::equal(kKey.begin(), kKey.end(), text.begin() + long(i),
                        [](char a, char b) { return std::tolower(uint8_t(b)) == a; }))
            continue;
        size_t v = i + kKey.size();
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        if (v == text.size() || text[v] != '=') continue;
        ++v;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        size_t end = v;
        // A quoted value runs to its closing quote, and a backslash skips the character after it.
        // The span keeps the quotes, so "password='a b'" becomes "password=***".
        if (end < text.size() && text[end] == '\'') {
            for (++end; end < text.size() && text[end] != '\''; ++end)
                if (text[end] == '\\') ++end;
            end = std::min(end + 1, text.size());
        } else {
            // A bare value stops at a blank. Inside URI parameters it also stops at '&' or '#', so
            // the parameters after it survive.
            for (; end < text.size() && !IsBlank(text[end]) && !(query && (text[end] == '&' || text[end] == '#'));
                 ++end)
                if (text[end] == '\\') ++end;
            end = std::min(end, text.size());
        }
        if (!strip) {
            text.replace(v, end - v, "***");
            // The loop's step lands right after the "***" just written.
            i = v + 2;
            continue;
        }
        size_t from = i;
        // Exactly one separator goes with the parameter, so the query stays well formed. If it was
        // the only parameter, the '?' is removed too.
        if (query && end < text.size() && text[end] == '&') ++end;           // "?password=x&a=b" -> "?a=b"
        else if (query) --from;                                               // "?a=b&password=x" -> "?a=b"
        else while (end < text.size() && IsBlank(text[end])) ++end;
        text.erase(from, end - from);
        // When `from` is 0 this wraps to the largest size_t, and the ++ brings it back to 0.
        i = from - 1;  // the loop's step comes back to `from` (wrapping at 0)
    }
}

std::unique_ptr<ArchiveStore> OpenEngine(const std::string& location, std::string& why, StoreAccess access) {
    return IsPostgresLocation(location) ? OpenPostgresStore(location, access, why)
                                        : OpenSqliteStore(location, access, why);
}

}  // namespace

std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& location, std::string& why, StoreAccess access) {
    std::unique_ptr<ArchiveStore> store = OpenEngine(location, why, access);
    // A store this user cannot write is refused for collection. The fuller reason replaces
    // whatever the engine reported.
    if (store && access == StoreAccess::kWrite && store->readOnly()) {
        why = "the store " + location +
              " is read-only for this user: it can be listed, checked and exported, not collected into";
        store.reset();
    }
    // Every failure text passes through StoreMessage, so an engine error echoing the location does
    // not show its password.
    if (!store) why = StoreMessage(why, location);
    return store;
}

// Opens for writing when the user may write, and otherwise reopens for reading and sets readOnly.
// If that reopen fails, readOnly stays true while the result is null.
std::unique_ptr<ArchiveStore> OpenArchiveStoreToUse(const std::string& location, std::string& why, bool& readOnly) {
    std::unique_ptr<ArchiveStore> store = OpenEngine(location, why, StoreAccess::kWrite);
    readOnly = store && store->readOnly();
    if (readOnly) store = OpenEngine(location, why, StoreAccess::kRead);
    if (!store) why = StoreMessage(why, location);
    return store;
}

std::string StoreLocationWithoutPassword(const std::string& location) {
    std::string s = location;
    MaskUriPasswords(s, true);
    MaskKeywordPasswords(s, true);
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

std::string StoreMessage(const std::string& text, const std::string& location) {
    std::string s = text;
    // The literal password is replaced first, since an engine may echo it outside any URI or
    // keyword form. The search resumes after the "***" that was written.
    if (IsPostgresLocation(location)) {
        // Short ones are left to the patterns: they would blank words of the message.
        const std::string password = PostgresPassword(location);
        if (password.size() >= 4)
            for (size_t at = s.find(password); at != std::string::npos; at = s.find(password, at + 3))
                s.replace(at, password.size(), "***");
    }
    MaskUriPasswords(s);
    MaskKeywordPasswords(s);
    return OneLine(s);
}

// Drops the cached context, because the upserted controller may be the one it was built from.
bool ArchiveStore::PutController(const StoreController& c) {
    context_.reset();
    if (!UpsertController(c)) return false;
    // A controller without a full table image is stored, but no parameter sets are derived from
    // it.
    if (c.image.size() != size_t(TableImage::Size())) return true;
    TableImage image;
    std::memcpy(image.Bytes(), c.image.data(), c.image.size());
    std::vector<StoreParameterSet> held, changed;
    if (!ParameterSets(c.mac, held)) return false;
    for (StoreParameterSet& set : ParameterSetsOf(StoreContextOf(image), c.seen)) {
        const StoreParameterSet* newest = nullptr;
        // Each set is compared with the last held set for the same instrument. Only sets that
        // differ from it, or have no held set at all, are added, so rewriting an unchanged image
        // adds nothing.
        for (const StoreParameterSet& h : held)
            if (h.instrument == set.instrument) newest = &h;
        if (!newest || !(*newest == set)) changed.push_back(std::move(set));
    }
    return changed.empty() || AddParameterSets(c.mac, changed);
}

// Returns the cached context for the same MAC. On any failure the cache stays empty and null is
// returned, so the next call retries.
const StoreContext* ArchiveStore::Context(const std::string& mac) {
    if (context_ && contextMac_ == mac) return context_.get();
    context_.reset();
    StoreController c;
    if (!FindController(mac, c)) return nullptr;
    TableImage image;
    // A wrong-sized image leaves the default-constructed TableImage in place, and the parameter
    // sets are still loaded.
    if (c.image.size() == size_t(TableImage::Size())) std::memcpy(image.Bytes(), c.image.data(), c.image.size());
    auto ctx = std::make_unique<StoreContext>(StoreContextOf(image));
    if (!ParameterSets(mac, ctx->sets)) return nullptr;
    contextMac_ = mac;
    context_ = std::move(ctx);
    return context_.get();
}

bool ArchiveStore::PutRecords(const std::string& mac, ArchiveKind kind, const StoreRecord* records, size_t count,
                              int& added, StoreOrder* order) {
    added = 0;
    const StoreContext* ctx = Context(mac);
    if (!ctx) return false;
    // The caller's records are copied, so decoding leaves them unchanged. When no order is passed,
    // a throwaway one is used.
    std::vector<StoreRecord> put(records, records + count);
    for (StoreRecord& r : put) r.decoded = DecodeForStore(kind, r, *ctx);
    StoreOrder local;
    if (InsertRecords(mac, kind, put, added, order ? *order : local)) return true;
    added = 0;  // rolled back, whatever the engine had counted before the failure
    return false;
}

bool ArchiveStore::DecodeEveryRecord() {
    std::vector<StoreController> all;
    if (!QueryControllers(nullptr, all)) return false;
    for (StoreController& c : all) {
        // Table 1 as last seen, in force from the first record held.
        int64_t first = INT64_MAX;
        for (ArchiveKind kind : {kArchMch, kArchHch, kArchDch, kArchMwm, kArchHwm, kArchDwm}) {
            KindSummary s;
            if (!Summary(c.mac, kind, s)) return false;
            if (s.held) first = std::min(first, s.first);
        }
        c.seen = first == INT64_MAX ? 0 : first;
        std::vector<StoreParameterSet> held;
        if (!ParameterSets(c.mac, held)) return false;
        // Parameter sets are created from the table image only when the controller has none yet.
        if (held.empty() && !PutController(c)) return false;
        if (!SetZone(c.mac, ComputerZoneSeconds())) return false;
        // Forced reload, so the context includes the sets and the zone just written.
        context_.reset();
        const StoreContext* ctx = Context(c.mac);
        if (!ctx) return false;
        for (int k = 0; k < kArchiveKindCount; ++k) {
            const ArchiveKind kind = ArchiveKind(k);
            std::vector<StoreRecord> records;
            if (!Records(c.mac, kind, INT64_MIN, INT64_MAX, records)) return false;
            for (StoreRecord& r : records) {
                r.decoded = DecodeForStore(kind, r, *ctx);
                r.decoded.winter = WinterOf(*ctx, r.moment, r.pass);
            }
            if (!records.empty() && !WriteDecoded(c.mac, kind, records)) return false;
        }
    }
    context_.reset();
    return true;
}

void ArchiveStore::Decide(ArchiveKind kind, std::vector<StoreRecord>& put, std::vector<StoreRecord>& held,
                          StoreOrder& o) {
    const bool byIndex = KindInfo(kind).byIndex;
    // What is held at each key, the records of this call decided before included.
    std::map<int64_t, std::vector<StoreRecord*>> at;
    // Pointers into `put` are added as records are decided new. `put` is never resized here, so
    // they stay valid.
    for (StoreRecord& h : held) at[h.key].push_back(&h);
    for (StoreRecord& r : put) {
        std::vector<StoreRecord*>& there = at[r.key];
        StoreRecord* same = nullptr;
        StoreRecord* damaged = nullptr;
        int passes = 0;
        for (StoreRecord* h : there) {
            // `same` ends up as the last exact match, and `damaged` as the first damaged copy.
            if (h->bytes == r.bytes && h->intact == r.intact) same = h;
            if (!h->intact && !damaged) damaged = h;
            passes = std::max(passes, h->pass + 1);
        }
        // A damaged record meeting a damaged held copy is stored as another copy under that pass
        // and seq.
        if (damaged && !r.intact) {  // counted: a record that keeps coming damaged is not asked for again
            r.put = StoreRecord::Put::kCopy;
            r.pass = damaged->pass, r.seq = damaged->seq;
        } else if (same) {
            r.put = StoreRecord::Put::kHeld;
            r.pass = same->pass, r.seq = same->seq;
        } else if (damaged) {
            r.put = StoreRecord::Put::kMend;
            r.pass = damaged->pass, r.seq = damaged->seq;
            // The held copy is repaired in the map as well, so a later record at the same key in
            // this call matches it as intact.
            damaged->intact = true, damaged->bytes = r.bytes;
        } else if (!there.empty() && (byIndex || !r.intact)) {
            r.put = StoreRecord::Put::kHeld;  // a damaged copy of a held record, or an index held
            r.pass = there.front()->pass, r.seq = there.front()->seq;
        } else {
            r.put = StoreRecord::Put::kNew;
            // The new record takes the next pass at its key. For example, with passes 0 and 1 held
            // and different intact bytes, it becomes pass 2.
            r.pass = passes;
            if (!byIndex && r.back) ++o.run;
            // Time-keyed records pack the run above kRunShift and the key below it. A record
            // marked `back` starts a new run, and a negative run counts as 0.
            r.seq = byIndex ? r.key : (std::max<int64_t>(o.run, 0) << kRunShift) + r.key;
            there.push_back(&r);
        }
        // The run follows the last record decided, held ones included, so later new records
        // continue its run.
        if (!byIndex) o.run = r.seq >> kRunShift;
        if (context_) r.decoded.winter = WinterOf(*context_, r.moment, r.pass);
    }
}

std::string ArchiveStore::ForVersion1(const std::string& sql) {
    std::string s = sql;
    // Rewritten queries order and take maxima by key alone, and they read pass as the constant 0.
    for (auto [from, to] : {std::pair{"ORDER BY seq, pass", "ORDER BY key"}, std::pair{"max(seq)", "max(key)"},
                            std::pair{"bytes, pass FROM", "bytes, 0 FROM"}})
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at))
            s.replace(at, std::strlen(from), to);
    return s;
}

std::string ArchiveStore::errorText() const { return StoreMessage(error_, location_); }

bool ArchiveStore::FindController(const std::string& mac, StoreController& out) {
    std::vector<StoreController> all;
    if (!QueryControllers(&mac, all)) return false;
    if (all.empty()) {
        error_ = "no controller " + mac + " in the store";
        return false;
    }
    // With several matches, the first one returned by the query is used.
    out = all.front();
    return true;
}

// The folder is joined with no separator, so it must already end with one.
std::string DefaultStorePath(const std::string& programFolder) { return programFolder + "archive-store.sqlite"; }

std::string StoreKeyText(ArchiveKind kind, int64_t key) {
    if (KindInfo(kind).byIndex) return std::to_string(key);
    // Time keys are seconds: dividing by 86400 gives days for ToPacked, and the year field counts
    // from 2000.
    const PackedDateTime p = ToPacked(double(key) / 86400.0);
    return Sprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + p[0], p[1], p[2], p[3], p[4], p[5]);
}

std::string StoreKindName(ArchiveKind kind) {
    const ArchiveKindInfo& k = KindInfo(kind);
    // Names of kinds whose source is 1 lose their first character.
    return k.source == 1 ? std::string(k.name + 1) : std::string(k.name);
}

std::string MacText(const uint8_t* mac) {
    // Reads six bytes and prints them as uppercase hex pairs joined by colons, such as
    // "00:1A:2B:3C:4D:5E".
    return Sprintf("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace zul
