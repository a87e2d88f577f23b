#pragma once
// Where the page's opening of the browser's storage stands, as fw_store_state_js() tells it.
// js/storage.js keeps it by the same names (fwStoreState); a test of the desktop build reads both
// files and fails when they differ.
namespace fw::web {

enum StoreState { READING = 0, READ = 1, OFF = 2 };

} // namespace fw::web
