#pragma once

namespace kelvra {

// The name of an SQLite VFS over the system's default one (registered on first use) that gathers
// the writes to a rollback journal in memory and hands them on as one write each time they stop
// following each other, and before the journal is read, synced, sized, truncated or closed. SQLite
// writes a journalled page as three small writes, and a large erase journals thousands of pages:
// the system calls cost more than the writing. Every other file, and every other call, goes
// straight to the default VFS. What reaches the disk, and when it is synced, stays the same: SQLite
// syncs the journal before it writes the database (unless synchronous is OFF, which the connections
// opened on this VFS must not set).
const char* gatheredJournalVfs();

}  // namespace kelvra
