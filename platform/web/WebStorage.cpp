#include "platform/web/WebStorage.hpp"

#include "platform/Host.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/web/StoreState.hpp"

// The page side, in js/storage.js.
extern "C" {
void fw_store_open_js(const char* folder);
// A StoreState: reading, read, or saving off.
int fw_store_state_js();
// Copies the next message into the buffer; false when there is none.
int fw_store_message_js(char* buffer, int size);
// Copies the folder into the browser's storage; with `always` 0, only when the last copy was not
// confirmed.
void fw_store_save_js(int always);
}

namespace fw::web {

namespace {

bool opened = false;
bool ready = false;

bool nextMessage(std::string& text) {
    char buffer[1024];
    if (fw_store_message_js(buffer, sizeof buffer) == 0) return false;
    text = buffer;
    return true;
}

} // namespace

void openStore(const std::string& folder) {
    if (opened || folder.empty()) {
        ready = true;
        return;
    }
    opened = true;
    fw_store_open_js(folder.c_str());
}

bool storeReady() {
    if (ready) return true;
    const int state = fw_store_state_js();
    if (state == READING) return false;
    std::string text;
    if (state == OFF && nextMessage(text)) DataFolder::disable(text);
    traceStoreMessages();
    ready = true;
    return true;
}

void traceStoreMessages() {
    if (!opened) return;
    std::string text;
    while (nextMessage(text)) FW_TRACE(text);
}

void saveStore() {
    if (!opened || !ready) return;
    fw_store_save_js(1);
    traceStoreMessages();
}

void saveUnconfirmedStore() {
    if (!opened || !ready) return;
    fw_store_save_js(0);
    traceStoreMessages();
}

} // namespace fw::web

namespace fw::host {

void storeChanged() { web::saveStore(); }

} // namespace fw::host
