#pragma once

#include "download/xiazai.h"
#include "tests/support/memory_window.h"

namespace korvel::test {

// What the window does when a download worker's pass ends: after a finished pass it opens the download
// root; either way the download buttons come back.
inline xiazai::OnPassEnd ReactAsTheWindow(MemoryWindow& window) {
    return [&window](xiazai::PassEnd end) {
        if (end == xiazai::PassEnd::kFinished) {
            window.OpenDownloadRoot();
        }
        window.EnableDownloadButtons();
    };
}

}  // namespace korvel::test
