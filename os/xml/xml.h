// String-level reading of the small documents of start-up: the text between
// an opening tag and the closing tag after it.
#pragma once
#include <cstddef>

// Copies the text between the first a_szOpen and the next a_szClose after it
// into a_szOut, cut to a_sizeOut - 1 characters and terminated. A value that
// is one CDATA section loses its markers. The output is empty when either tag
// is missing, the value is empty, or an argument is null.
void XmlGetTagText(const char* a_szText, const char* a_szOpen, const char* a_szClose, char* a_szOut,
                   size_t a_sizeOut);

// True when the needle occurs in the text; a negative limit searches the
// whole text, otherwise at most a_iLimit characters are looked at.
bool XmlContains(const char* a_szText, const char* a_szNeedle, int a_iLimit);
bool XmlContainsBoth(const char* a_szText, const char* a_szFirst, const char* a_szSecond, int a_iLimit);
