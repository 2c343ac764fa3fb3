#pragma once

#include <QLatin1String>

namespace vennamor {

// The procedure paths the preview window's routines report under, as the user reads
// them in an error report (the numbered lines stay beside their steps). Kept as
// they always were, whatever the code's own names.
namespace PreviewWindowSites {
inline constexpr QLatin1String kBeforeClose{"Form2.Form_QueryUnload"};
inline constexpr QLatin1String kGoBack{"Form2.PushButton8_Click"};
inline constexpr QLatin1String kPageDragged{"Form2.picture1_MouseMove"};
inline constexpr QLatin1String kPagePressed{"Form2.picture1_MouseDown"};
inline constexpr QLatin1String kPageReleased{"Form2.Picture1_MouseUp"};
inline constexpr QLatin1String kPrepare{"Form2.Form_Load"};
inline constexpr QLatin1String kPrintSheet{"Form2.PrintSheet"};
inline constexpr QLatin1String kRedrawImage{"Form2.RedrawImage"};
inline constexpr QLatin1String kSaveToWordFile{"Form2.PushButton6_Click"};
inline constexpr QLatin1String kSetUpPage{"Form2.Form_Activate"};
inline constexpr QLatin1String kZoomIn{"Form2.PushButton1_Click"};
inline constexpr QLatin1String kZoomOut{"Form2.PushButton2_Click"};
}  // namespace PreviewWindowSites

}  // namespace vennamor
