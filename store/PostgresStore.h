// The archive store in a PostgreSQL database (the only place that speaks libpq).
#pragma once
#include <memory>
#include <string>

#include "store/ArchiveStore.h"

namespace zul {

// True for what names a PostgreSQL database rather than a file: a
// "postgresql://" (or "postgres://") URI or a key=value connection string
// ("host=/run/postgresql dbname=zul").
bool IsPostgresLocation(const std::string& location);

// Connects; for kWrite creates the schema when the database has none, and finds
// out whether this user may write (readOnly()); for kRead only checks the schema
// version, on a session that cannot write. Null with `why` when that fails or
// when the database's schema is newer than this program's.
std::unique_ptr<ArchiveStore> OpenPostgresStore(const std::string& location, StoreAccess access, std::string& why);
// The password that `location` gives ("" for none, or when it does not parse).
std::string PostgresPassword(const std::string& location);

}  // namespace zul
