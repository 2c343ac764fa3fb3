/*
 * Looks up one print queue over a connection it owns, works out the paper that queue uses by
 * default, and sends it PDF files. The constructor fills State with the connection and the
 * destination, and the other calls work on these two. Paper names from the user's options or from
 * the printer go through one lookup that turns them into measures. Failures become AppError with
 * the library's last error text, which is kept per thread and so is read on the thread that made
 * the call.
 */
#include "preview/CupsPrinter.h"

#include "common/AppError.h"
#include "preview/CupsConnection.h"

#include <QFile>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <cmath>

namespace vennamor {

namespace {

// US Letter, 8.5 x 11 in, in hundredths of a millimetre.
constexpr int kLetterWidth = 21590;
constexpr int kLetterLength = 27940;

QString LastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The size the print system knows for a media name of any of its forms: the
// self-describing one ("na_letter_8.5x11in"), a PPD one ("Letter", "A4.Fullbleed")
// or a legacy one ("letter", "iso-a4").
const pwg_media_t* MediaNamed(const QByteArray& name)
{
    if (name.isEmpty())
        return nullptr;
    if (const pwg_media_t* m = pwgMediaForPWG(name.constData()))
        return m;
    if (const pwg_media_t* m = pwgMediaForPPD(name.constData()))
        return m;
    return pwgMediaForLegacy(name.constData());
}

CupsPrinter::Paper PaperNamed(const QByteArray& name)
{
    CupsPrinter::Paper paper;
    paper.name = QString::fromUtf8(name);
    if (const pwg_media_t* m = MediaNamed(name)) {
        // The PPD name is the shorter one to show: "na_letter_8.5x11in" becomes "Letter", 21590 x
        // 27940. A name the lookup does not know stays as given, with both measures 0.
        if (m->ppd)
            paper.name = QString::fromUtf8(m->ppd);
        paper.width = m->width;
        paper.length = m->length;
    }
    return paper;
}

}  // namespace

// Owns both handles. If the constructor throws half way, ~CupsPrinter does not run, but this
// member is already built and its destructor still frees what was obtained.
struct CupsPrinter::State {
    QString name;
    http_t* http = nullptr;
    cups_dest_t* dest = nullptr;

    ~State()
    {
        if (dest)
            cupsFreeDests(1, dest);
        if (http)
            httpClose(http);
    }

    // The printer as the messages name it.
    QString shownName() const { return name.isEmpty() ? QStringLiteral("(the default printer)") : name; }
};

CupsPrinter::CupsPrinter(const QString& name, CupsConnection& connection) : mState(std::make_unique<State>())
{
    mState->name = name;
    mState->http = connection.open();
    // If the deadline is what made open() give up, the connection's run() puts its own message in
    // place of this one.
    if (!mState->http) {
        throw AppError(QStringLiteral("The printer %1 cannot be reached: the print system (CUPS at %2) "
                                      "is not running or does not answer (%3).")
                           .arg(mState->shownName(), connection.server(), LastCupsError()));
    }
    const QByteArray wanted = name.toUtf8();
    mState->dest = cupsGetNamedDest(mState->http, name.isEmpty() ? nullptr : wanted.constData(), nullptr);
    if (!mState->dest) {
        if (name.isEmpty())
            throw AppError(QStringLiteral("There is no printer to print on: the print system has no default "
                                          "printer (%1).")
                               .arg(LastCupsError()));
        throw AppError(QStringLiteral("The printer %1 is not in the print system (any longer): %2")
                           .arg(name, LastCupsError()));
    }
    // An empty name is replaced by the default printer's real one here, so later messages and the
    // print job name an actual queue.
    mState->name = QString::fromUtf8(mState->dest->name);
}

// Defined here because unique_ptr needs the complete State to delete it.
CupsPrinter::~CupsPrinter() = default;

QString CupsPrinter::name() const
{
    return mState->name;
}

// 216 x 279 mm is 21600 x 27900, off by 10 and 40, and passes; A4 is 590 too narrow and does not.
// Letter turned on its side fails too, as width and length are not swapped.
bool CupsPrinter::Paper::isUsLetter() const
{
    // Within a millimetre, for sizes given in points or inches and rounded.
    return std::abs(width - kLetterWidth) <= 100 && std::abs(length - kLetterLength) <= 100;
}

QString CupsPrinter::Paper::description() const
{
    if (width <= 0 || length <= 0)
        return name.isEmpty() ? QStringLiteral("paper of a size it does not tell") : name;
    // Whole millimetres are enough to show: 21590 gives 216 and 27940 gives 279.
    const auto mm = [](int hundredths) { return QString::number(std::lround(hundredths / 100.0)); };
    return QStringLiteral("%1 (%2 x %3 mm)").arg(name, mm(width), mm(length));
}

CupsPrinter::Paper CupsPrinter::defaultPaper() const
{
    cups_dest_t* dest = mState->dest;
    // The user's own defaults (lpoptions) come with the destination's options.
    for (const char* option : {"media", "PageSize"}) {
        // "media" goes first; "PageSize" is looked at when "media" is unset or none of its parts
        // names a known size.
        if (const char* value = cupsGetOption(option, dest->num_options, dest->options)) {
            // "media" may list several keywords ("Letter,Tray1"): the size is one.
            for (const QByteArray& part : QByteArray(value).split(',')) {
                if (MediaNamed(part.trimmed()))
                    return PaperNamed(part.trimmed());
            }
        }
    }
    Paper paper;
    cups_dinfo_t* info = cupsCopyDestInfo(mState->http, dest);
    if (!info) {
        throw AppError(QStringLiteral("The printer %1 does not say which paper it uses: %2")
                           .arg(mState->name, LastCupsError()));
    }
    // Without a default from the printer, paper stays empty and description() says that the size
    // is not told.
    if (ipp_attribute_t* media = cupsFindDestDefault(mState->http, dest, info, "media"))
        paper = PaperNamed(QByteArray(ippGetString(media, 0, nullptr)));
    // The attribute belongs to info, so info is freed only after PaperNamed has copied the name
    // and measures.
    cupsFreeDestInfo(info);
    return paper;
}

int CupsPrinter::printPdf(const QString& pdf, const QString& title, int copies)
{
    if (copies < 1)
        throw AppError(QStringLiteral("Cannot print %1 copies.").arg(copies));
    const QByteArray copiesText = QByteArray::number(copies);
    int count = 0;
    cups_option_t* options = nullptr;
    // Each call may move the array and returns the new count, so both are handed on from one call
    // to the next.
    count = cupsAddOption("copies", copiesText.constData(), count, &options);
    // The sheet is made to the label stock's measure: any scaling moves the labels
    // off their places.
    count = cupsAddOption("print-scaling", "none", count, &options);
    count = cupsAddOption("fit-to-page", "false", count, &options);
    const QByteArray printer = mState->name.toUtf8();
    const QByteArray file = QFile::encodeName(pdf);
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsPrintFile2(mState->http, printer.constData(), file.constData(), jobTitle.constData(),
                                   count, options);
    // Freed before the check so that the throw below does not leak the options; this sends no
    // request, so the error text is still that of the print call.
    cupsFreeOptions(count, options);
    if (job <= 0) {
        throw AppError(
            QStringLiteral("The printer %1 did not take the sheet: %2").arg(mState->name, LastCupsError()));
    }
    return job;
}

}  // namespace vennamor
