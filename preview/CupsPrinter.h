#pragma once

#include <QString>

#include <memory>

namespace vennamor {

class CupsConnection;

// One printer of the print system (CUPS: the server that CUPS_SERVER or the user's
// client.conf names, else the local one), looked up when the object is made. Every
// failure throws AppError that names the printer and gives the print system's own
// reason. Its calls block: run them inside the connection's run().
class CupsPrinter {
public:
    // Connects to the print system through `connection`, whose deadline then governs
    // every call of this object, and finds the printer `name` (empty: the default
    // printer).
    CupsPrinter(const QString& name, CupsConnection& connection);
    ~CupsPrinter();
    CupsPrinter(const CupsPrinter&) = delete;
    CupsPrinter& operator=(const CupsPrinter&) = delete;

    QString name() const;

    // A paper size; width and length in hundredths of a millimetre, 0 when unknown.
    struct Paper {
        QString name;  // as the print system calls it: "Letter", "A4", "iso_a5_148x210mm"
        int width = 0;
        int length = 0;
        bool isUsLetter() const;
        // "A4 (210 x 297 mm)".
        QString description() const;
    };
    // The paper the printer uses for a job that names none: the user's own default
    // for this printer where one is set, the printer's otherwise.
    Paper defaultPaper() const;

    // Sends the PDF file `pdf` as one job titled `title`, `copies` times, at the
    // size it has: no scaling (print-scaling=none) and no fitting to the page.
    // Returns the job's number.
    int printPdf(const QString& pdf, const QString& title, int copies);

private:
    struct State;
    std::unique_ptr<State> mState;
};

}  // namespace vennamor
