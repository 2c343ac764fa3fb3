#pragma once

#include "common/HeldDocument.h"
#include "common/MousePointer.h"

#include <QImage>
#include <QString>

#include <functional>

namespace vennamor {

class Routine;

// What the label sheet generation needs of the main window and, through it, of the
// preview window. The main window implements it; labels/ never sees the preview.
class GenerationHost {
public:
    virtual ~GenerationHost() = default;

    // The text of box n (1 name, 2 address, 3 city, 4 state, 5 ZIP code), read at
    // the moment the step needs it.
    virtual QString fieldText(int n) const = 0;
    virtual void setPointer(MousePointer pointer) = 0;

    // The hand-over to the preview window (created on first use), each part a step of
    // `routine` under its line in GenerationLines.h, so that a part that fails is
    // reported and the next one still runs. In this order: the page picture, which
    // `page` gives inside its step; the document, held, which the preview owns from
    // then on; the preview shown; the main window hidden.
    virtual void handOver(Routine& routine, const std::function<QImage()>& page, HeldDocument document) = 0;

    // Device pixels to each logical pixel where the page will be shown; above 1, the
    // page is rendered for it as well (the snapshot file stays as it is).
    virtual qreal pageRatio() { return 1.0; }
};

// The procedure paths the generation's reports name. They are the main window's
// procedures, so the main window gives them.
struct GenerationPaths {
    QString generation;
    QString snapshot;
};

// The template copy's path: TempFilePath(RunFileNames::kTemplateCopy).
QString TemplateCopyPath();

// The three label lines made from the five values: the name; the address; the
// city, ", ", the state, " ", the ZIP code.
QString CityStateZipLine(const QString& city, const QString& state, const QString& zip);

// Whether a label can hold `c` as text. The Word 97 format gives the C0 control
// characters meanings of their own (a cell's end, a field's marks, a page break), and
// the office fails on some of them when it saves; of those, only the tab and the line
// break are text to it. DEL and the C1 controls (U+0080 to U+009F) are not text either.
bool IsLabelCharacter(QChar c);

// `value` without the characters that a label cannot hold. A line end CR LF becomes
// the line break alone.
QString LabelText(const QString& value);

// The label sheet's runs for one window, which keeps it: one at a time. What a run
// has for the user goes out through CurrentUserChannel(); what it needs of the
// window (the five values, the pointer, the hand-over) comes through its host.
class SheetEngine {
public:
    // One run of "Start Creating Template", reporting under paths.generation and its
    // snapshot under paths.snapshot. A run started while one is under way does
    // nothing.
    void run(GenerationHost& host, const GenerationPaths& paths);

    // True while a run is under way.
    bool running() const { return mRunning; }

private:
    friend class SheetEngineSeam;
    bool mRunning = false;
};

}  // namespace vennamor
