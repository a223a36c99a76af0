#pragma once

#include <cstdint>

struct sqlite3;

namespace vo {

// The read and write side of encrypted local databases: an SQLite file layer over the
// system's default that encrypts the pages of a keyed database and of its rollback journal
// with a PageCodec. A file without a key passes through unchanged. Installed as SQLite's
// default once per loaded copy of the library, and removed when that copy unloads; a keyed file
// has no memory mapping and no write-ahead log.

// Installs the layer as the default; later calls do nothing. SQLITE_OK or SQLite's code.
int InstallCodecVfs();

// Keys the main database of a connection opened through the layer, before its first read;
// an empty key turns encryption off. SQLITE_OK, SQLITE_MISUSE for a null connection, or
// SQLITE_ERROR when the database is not a file of the layer or the key cannot be used.
int SetDatabaseKey(sqlite3* db, const void* key, int key_length);

}  // namespace vo
