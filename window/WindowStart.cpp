#include "WindowStart.h"

namespace FormCommands {

ClipboardRead::State StartWindow(FormHost& host) {
    host.Run().LoggedDigests().Clear();
    host.SetSha256On(host.StoredSha256On());
    // Read on the window's thread, once per change; the worker only looks its digests up.
    return ClipboardChanged(host);
}

}  // namespace FormCommands
