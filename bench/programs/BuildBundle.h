#pragma once

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"

// Bench programs live in the build's bench folder, outside the bundle: without this they find no
// Feature.plist and every driver scans nothing.
inline void useBuildBundleWhenOutside() {
    if (!platform::foundation::Bundle::main().resourcePath("Feature", "plist")) {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    }
}
