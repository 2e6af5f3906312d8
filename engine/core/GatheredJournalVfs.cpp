/*
 * Registers a SQLite VFS that wraps the default one. For main rollback journals only, it gathers
 * writes that follow one another into one buffer and passes them on as a single xWrite. Every
 * journal method that reads, truncates, syncs, sizes, controls or closes the file first hands the
 * gathered bytes on, so the default file looks complete to it, while locking and device queries
 * pass straight through. All other files and VFS calls go directly to the default VFS held in
 * gBase. gatheredJournalVfs registers the VFS once and returns its name, or null if registration
 * failed.
 */
#include "engine/core/GatheredJournalVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <new>
#include <utility>

namespace kelvra {

namespace {

// Under 128 KiB: the default VFS takes no larger write in one call. 31 journalled 4 KiB pages.
constexpr int kGatherBytes = 127 * 1024;

// The default VFS found at registration; every forwarding call goes through it.
sqlite3_vfs* gBase = nullptr;

// A journal: the default VFS's file follows this header in the same allocation.
struct JournalFile {
    // Kept as the first member, so SQLite's sqlite3_file pointer and the JournalFile pointer share
    // one address.
    sqlite3_file file;
    sqlite3_file* base;
    char* gathered;        // kGatherBytes once the first write came; freed on close
    sqlite3_int64 at = 0;  // file offset of gathered[0]
    int length = 0;        // bytes gathered
};

// The header size is rounded up to a multiple of 16 so the default file placed after it stays
// 16-byte aligned: a 40-byte header would give (40 + 15) / 16 * 16 = 48.
constexpr int kBaseOffset = static_cast<int>((sizeof(JournalFile) + 15) / 16 * 16);

JournalFile* journal(sqlite3_file* file) {
    return reinterpret_cast<JournalFile*>(file);
}

int handOn(JournalFile* file) {
    if (file->length == 0) return SQLITE_OK;
    // The length is cleared before the write, so gathered bytes are handed on once, whatever the
    // result.
    const int length = std::exchange(file->length, 0);
    return file->base->pMethods->xWrite(file->base, file->gathered, length, file->at);
}

int journalClose(sqlite3_file* file) {
    JournalFile* journalFile = journal(file);
    const int handed = handOn(journalFile);
    const int closed = journalFile->base->pMethods->xClose(journalFile->base);
    sqlite3_free(journalFile->gathered);
    journalFile->gathered = nullptr;
    // A failed hand-on is reported ahead of the close result; the buffer is freed either way.
    return handed != SQLITE_OK ? handed : closed;
}

int journalRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    JournalFile* journalFile = journal(file);
    // Hands on first so the read also sees the bytes still waiting in the buffer.
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    return journalFile->base->pMethods->xRead(journalFile->base, buffer, amount, offset);
}

int journalWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    JournalFile* journalFile = journal(file);
    // Appends only a write that starts exactly where the gathered bytes end and fits in the space
    // left: with at 0 and length 4096, a 4096-byte write at offset 4096 makes length 8192.
    if (journalFile->length > 0 && offset == journalFile->at + journalFile->length &&
        amount <= kGatherBytes - journalFile->length) {
        std::memcpy(journalFile->gathered + journalFile->length, data, static_cast<std::size_t>(amount));
        journalFile->length += amount;
        return SQLITE_OK;
    }
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    // The buffer is allocated lazily, on the first write small enough to be gathered.
    if (amount < kGatherBytes && !journalFile->gathered)
        journalFile->gathered = static_cast<char*>(sqlite3_malloc(kGatherBytes));
    // A write too large to gather, or a failed allocation, goes straight to the default file.
    if (amount >= kGatherBytes || !journalFile->gathered)
        return journalFile->base->pMethods->xWrite(journalFile->base, data, amount, offset);
    std::memcpy(journalFile->gathered, data, static_cast<std::size_t>(amount));
    // Otherwise this write starts a new run of gathered bytes at its own offset.
    journalFile->at = offset;
    journalFile->length = amount;
    return SQLITE_OK;
}

int journalTruncate(sqlite3_file* file, sqlite3_int64 size) {
    JournalFile* journalFile = journal(file);
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    return journalFile->base->pMethods->xTruncate(journalFile->base, size);
}

int journalSync(sqlite3_file* file, int flags) {
    JournalFile* journalFile = journal(file);
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    return journalFile->base->pMethods->xSync(journalFile->base, flags);
}

int journalFileSize(sqlite3_file* file, sqlite3_int64* size) {
    JournalFile* journalFile = journal(file);
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    return journalFile->base->pMethods->xFileSize(journalFile->base, size);
}

int journalLock(sqlite3_file* file, int level) {
    // Lock, unlock and the three queries below do not touch file contents, so they leave the
    // gathered bytes waiting.
    return journal(file)->base->pMethods->xLock(journal(file)->base, level);
}

int journalUnlock(sqlite3_file* file, int level) {
    return journal(file)->base->pMethods->xUnlock(journal(file)->base, level);
}

int journalCheckReservedLock(sqlite3_file* file, int* reserved) {
    return journal(file)->base->pMethods->xCheckReservedLock(journal(file)->base, reserved);
}

int journalFileControl(sqlite3_file* file, int op, void* argument) {
    JournalFile* journalFile = journal(file);
    if (const int rc = handOn(journalFile); rc != SQLITE_OK) return rc;
    return journalFile->base->pMethods->xFileControl(journalFile->base, op, argument);
}

int journalSectorSize(sqlite3_file* file) {
    return journal(file)->base->pMethods->xSectorSize(journal(file)->base);
}

int journalDeviceCharacteristics(sqlite3_file* file) {
    return journal(file)->base->pMethods->xDeviceCharacteristics(journal(file)->base);
}

// Version 1: a journal is never memory-mapped or shared.
const sqlite3_io_methods kJournalMethods = {
    1,
    journalClose,
    journalRead,
    journalWrite,
    journalTruncate,
    journalSync,
    journalFileSize,
    journalLock,
    journalUnlock,
    journalCheckReservedLock,
    journalFileControl,
    journalSectorSize,
    journalDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // Anything but a main journal is opened by the default VFS straight into SQLite's block, with
    // no header in front.
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) == 0) return gBase->xOpen(gBase, name, file, flags, outFlags);
    // Placement new zeroes the header; the default file is then opened at kBaseOffset inside the
    // same block SQLite allocated.
    auto* journalFile = new (file) JournalFile{};
    journalFile->base = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kBaseOffset);
    const int rc = gBase->xOpen(gBase, name, journalFile->base, flags, outFlags);
    // Without methods SQLite does not close a file that did not open.
    journalFile->file.pMethods = rc == SQLITE_OK && journalFile->base->pMethods ? &kJournalMethods : nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    return gBase->xDelete(gBase, name, syncDirectory);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return gBase->xAccess(gBase, name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return gBase->xFullPathname(gBase, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return gBase->xDlOpen(gBase, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* message) {
    gBase->xDlError(gBase, size, message);
}
void (*vfsDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return gBase->xDlSym(gBase, library, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* library) {
    gBase->xDlClose(gBase, library);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return gBase->xRandomness(gBase, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds) {
    return gBase->xSleep(gBase, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now) {
    return gBase->xCurrentTime(gBase, now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* message) {
    // Reports 0 when the default VFS has no xGetLastError.
    return gBase->xGetLastError ? gBase->xGetLastError(gBase, size, message) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return gBase->xCurrentTimeInt64(gBase, now);
}

const char* registerVfs() {
    // Static, because SQLite keeps using the registered structure after this call returns.
    static sqlite3_vfs vfs{};
    gBase = sqlite3_vfs_find(nullptr);
    if (gBase == nullptr) return nullptr;
    vfs.iVersion = 2;
    vfs.szOsFile = kBaseOffset + gBase->szOsFile;  // a journal's header, then the default file
    vfs.mxPathname = gBase->mxPathname;
    vfs.zName = "kelvra-gathered-journal";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    // Offered only when the default VFS has it; otherwise the VFS declares version 1, which has no
    // such member.
    vfs.xCurrentTimeInt64 = gBase->iVersion >= 2 && gBase->xCurrentTimeInt64 ? vfsCurrentTimeInt64 : nullptr;
    if (vfs.xCurrentTimeInt64 == nullptr) vfs.iVersion = 1;
    // Registered without becoming the default, so a connection uses it only when it names it.
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
}

}  // namespace

const char* gatheredJournalVfs() {
    // The function-local static runs registerVfs once, even with concurrent first callers; a
    // failure stays null for every later call.
    static const char* const name = registerVfs();
    return name;
}

}  // namespace kelvra
