#pragma once

#include "labels/WordApplication.h"

namespace vennamor {

// The Find settings the program uses for a replace-all: literal, any letter case,
// inside words, over the whole document.
inline void PlainSearch(WordFindObject& find, const QString& text, const QString& replacement)
{
    find.ClearFormatting();
    find.Replacement.ClearFormatting();
    find.Text = text;
    find.Replacement.Text = replacement;
    find.Forward = true;
    find.Wrap = 1;
    find.Format = false;
    find.MatchCase = false;
    find.MatchWholeWord = false;
    find.MatchWildcards = false;
    find.MatchSoundsLike = false;
    find.MatchAllWordForms = false;
}

}  // namespace vennamor
