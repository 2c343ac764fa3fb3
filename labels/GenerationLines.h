#pragma once

namespace vennamor {

// The numbered lines of the label sheet generation and of its page snapshot. A report
// names a routine and one of these lines, so the routines and their tests take them
// from here.

// "Start Creating Template".
namespace GenerationLines {
constexpr int kBusy = 100;  // a run already going: this one does nothing
constexpr int kSetBusy = 102;
constexpr int kHourglass = 104;
constexpr int kReadTemplate = 106;
constexpr int kCopyTemplate = 108;  // the test for the copy, and its writing
constexpr int kStartWord = 110;
constexpr int kNoWord = 112;  // the test of the started application
constexpr int kOpenTemplate = 116;
constexpr int kNotOpened = 118;  // the test of the opened document

// The three find-and-replace passes: the first line of each, and the offsets of its
// steps from there.
constexpr int kCompanyPass = 120;
constexpr int kAddressPass = 148;
constexpr int kCityPass = 176;
constexpr int kClearFormatting = 0;
constexpr int kClearReplacementFormatting = 2;
constexpr int kTakeFind = 4;
constexpr int kFindText = 6;
constexpr int kReplacementText = 8;
constexpr int kForward = 10;
constexpr int kWrap = 12;
constexpr int kFormat = 14;
constexpr int kMatchCase = 16;
constexpr int kMatchWholeWord = 18;
constexpr int kMatchWildcards = 20;
constexpr int kMatchSoundsLike = 22;
constexpr int kMatchAllWordForms = 24;
constexpr int kExecute = 26;

// The lines made smaller where they do not fit the label: between the third pass
// and the pointer, the one line the numbering has free there.
constexpr int kFitLines = 203;
constexpr int kPointerAfterPasses = 204;
constexpr int kNameStart = 206;
constexpr int kDigitLoop = 208;
constexpr int kRandomize = 210;
constexpr int kDrawDigit = 212;
constexpr int kAppendDigit = 214;
constexpr int kDigitLoopEnd = 216;
constexpr int kDocumentPath = 218;
constexpr int kNameTaken = 220;  // the file is there already: a new name is drawn
constexpr int kSaveAs = 222;
constexpr int kNoAlerts = 224;
constexpr int kCloseDocument = 226;
constexpr int kQuitWord = 228;
constexpr int kDropDocument = 230;
constexpr int kDropWord = 232;

// The two failure paths.
constexpr int kNotOpenedPointer = 234;
constexpr int kNotOpenedMessage = 236;
constexpr int kNoWordPointer = 238;
constexpr int kNoWordMessage = 240;

constexpr int kDeleteTemplate = 242;
constexpr int kSnapshot = 244;
constexpr int kPointerAfterSnapshot = 246;
// The hand-over to the preview.
constexpr int kPreviewPicture = 248;
constexpr int kPreviewWordFile = 250;
constexpr int kShowPreview = 252;
constexpr int kHideMainWindow = 254;
constexpr int kDeleteSnapshot = 256;
constexpr int kNotBusy = 258;

// A pass's steps end before the next pass begins.
static_assert(kCompanyPass + kExecute < kAddressPass && kAddressPass + kExecute < kCityPass &&
              kCityPass + kExecute < kFitLines && kFitLines < kPointerAfterPasses);
}  // namespace GenerationLines

// The page snapshot.
namespace SnapshotLines {
constexpr int kStartWord = 116;
constexpr int kOpen = 118;
constexpr int kCopyAsPicture = 120;
constexpr int kSavePicture = 122;
constexpr int kClose = 124;
constexpr int kQuit = 126;
}  // namespace SnapshotLines

}  // namespace vennamor
