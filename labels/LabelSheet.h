#pragma once

#include "common/Pointer.h"

#include <QImage>
#include <QString>

// What the label sheet generation needs of the main window and, through it, of the
// preview window. The main window implements it; labels/ never sees the preview.
class GenerationHost {
public:
    virtual ~GenerationHost() = default;

    // The text of box n (1 name, 2 address, 3 city, 4 state, 5 ZIP code), read at
    // the moment the step needs it.
    virtual QString fieldText(int n) const = 0;
    virtual void setPointer(MousePointer pointer) = 0;
    // Renders the document's page into the snapshot file.
    virtual void SaveDocAsJPG(const QString& inFile) = 0;

    // The hand-over, in this order: the page picture into the preview's canvas
    // (creating the preview window on first use), the document's path, the preview
    // shown, the main window hidden.
    virtual void assignPreviewPicture(const QImage& page) = 0;
    virtual void setPreviewWordFile(const QString& path) = 0;
    virtual void showPreview() = 0;
    virtual void hideMainWindow() = 0;
};

// The template copy's path: TempFilePath("template.dot").
QString TemplateCopyPath();

// The three label lines made from the five values: the name; the address; the
// city, ", ", the state, " ", the ZIP code.
QString CityStateZipLine(const QString& city, const QString& state, const QString& zip);

// Creates an empty file at `path` exclusively, never through a link. False when
// something is there already; throws AppError for any other failure.
bool CreateNewFile(const QString& path);

// One run of "Start Creating Template": reports as "Form1.PushButton6_Click".
// `busy` is the main window's busy flag: a run started while it is set does
// nothing.
void GenerateLabelSheet(GenerationHost& host, bool& busy);
