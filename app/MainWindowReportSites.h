#pragma once

#include <QLatin1String>

namespace vennamor {

// The procedure paths the main window's routines report under, as the user reads
// them in an error report (the numbered lines stay beside their steps). Kept as
// they always were, whatever the code's own names.
namespace MainWindowSites {
inline constexpr QLatin1String kBoxChanged{"Form1.Text%1_Change"};
inline constexpr QLatin1String kFillSample{"Form1.PushButton2_Click"};
inline constexpr QLatin1String kSavePageBitmap{"Form1.SaveDocAsJPG"};
inline constexpr QLatin1String kShowHelp{"Form1.PushButton1_Click"};
inline constexpr QLatin1String kStartSheet{"Form1.PushButton6_Click"};
inline constexpr QLatin1String kStartUp{"Form1.Form_Load"};
}  // namespace MainWindowSites

}  // namespace vennamor
