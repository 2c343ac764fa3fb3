#pragma once

// The seams of preview/ that only tests use. Included by tests and tests/support only.

#include "common/HeldDocument.h"
#include "preview/PreviewWindow.h"

#include <utility>

namespace vennamor {

// What tests set on the preview window.
class PreviewSeam {
public:
    // `document` in place as the window's own, as a hand-over puts it, without a page
    // or the window shown.
    static void PutDocument(PreviewWindow& form, HeldDocument document)
    {
        form.mDocument = std::move(document);
    }
};

}  // namespace vennamor
