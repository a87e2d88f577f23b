#pragma once
// The data folder in a browser. The program sees an ordinary folder in memory, where stores are
// saved as on the desktop (temporary file, rename, backup); the page keeps a lasting copy of it in the
// browser's IndexedDB, one record per file, in the layout of Emscripten's IDBFS.
//
// - openStore(): the folder's lasting copy is read into memory first; ready() turns true once it is
//   there. When IndexedDB cannot be opened at all, saving is off (DataFolder::disable, one trace
//   line) and the program runs without it. Records that cannot be read are left in the browser
//   and named in one trace line; the files that could be read are used.
// - saveStore(): copies every file of the folder in one IndexedDB transaction, started before save()
//   returns, so that a page being closed still commits it; records of files the program removed
//   are deleted in the same transaction. The browser commits a transaction whole or not at all:
//   a save cut short by a kill leaves the previous copy. Records this page never saw (another
//   tab's, made since it opened) are left alone; two tabs saving the same store each replace it
//   whole, and the later save wins.
// - Failures of a save are traced once per reason; the store in memory is unaffected, and the next
//   save copies it whole again. The page hears of each save kept or refused ("cindergrid-store"
//   on the document) and shows a refused one until a later save is kept.
#include <string>

namespace fw::web {

// Starts reading the lasting copy of `folder` (DataFolder::path()); empty means saving is off.
void openStore(const std::string& folder);
// True once the folder holds what the browser kept (or reading it failed and was reported).
bool storeReady();
// Copies the folder into the browser's storage now (after every store change).
void saveStore();
// The same, when the last copy was not confirmed by the browser (when the page is hidden or
// closed). A copy that was confirmed is not made again: it could replace a newer one that
// another tab saved since.
void saveUnconfirmedStore();
// Traces what the browser's storage reported since the last call (failed saves arrive later).
void traceStoreMessages();

} // namespace fw::web
