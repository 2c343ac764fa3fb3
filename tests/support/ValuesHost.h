#pragma once

#include "common/HeldDocument.h"
#include "common/Routine.h"
#include "labels/GenerationLines.h"
#include "labels/LabelSheet.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"

#include <QImage>
#include <QStringList>
#include <memory>

namespace vennamor {

// The run's side of the main window, with the values given as they are: what the
// run itself makes of them is under test, not what the boxes let in. It keeps the
// page picture and the document the run hands over.
class ValuesHost : public GenerationHost {
public:
    explicit ValuesHost(QStringList values) : mValues(std::move(values)) {}

    QString fieldText(int n) const override { return mValues[n - 1]; }
    void setPointer(MousePointer) override {}
    qreal pageRatio() override { return ratio; }
    void handOver(Routine& routine, const std::function<QImage()>& page, HeldDocument handed) override
    {
        routine.step(GenerationLines::kPreviewPicture, [&] { picture = page(); });
        document = handed.path();
        held = std::move(handed);
    }

    qreal ratio = 1.0;  // of the screen the page is for
    QImage picture;
    QString document;
    HeldDocument held;  // kept as the preview keeps it, let go with the host

private:
    QStringList mValues;
};

// Offices of the test's own for the runs, none kept ready for later: each run and
// each snapshot starts one and ends it.
inline std::unique_ptr<WordFactoryOverride> OwnOffices()
{
    return std::make_unique<WordFactoryOverride>(
        [] { return std::make_unique<WordApplication>(CreateWordBackend()); });
}

}  // namespace vennamor
